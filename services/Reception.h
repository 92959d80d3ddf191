#pragma once
// The top of the base: it knows the services of every subsystem. Reception routes each step of a
// received line to the service that handles it, with no window behind them; the services' owner
// (Services.h) installs it when it makes them.

namespace services {

// Fills the dispatcher's handlers (core::ReceiveHandlers) with the services' routines.
void RouteReception();

} // namespace services
