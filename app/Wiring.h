#pragma once
// The one place that connects the services of the base to the windows: what a service reports
// reaches the window that shows it, and the receive dispatcher's steps reach their handlers.

namespace app {

// Connects every service to its windows. Safe to call more than once; the connections are made once.
void WireServices();

} // namespace app
