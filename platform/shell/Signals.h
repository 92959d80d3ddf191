#pragma once
// Termination requests from the system (SIGTERM, SIGINT, SIGHUP at a desktop logout) delivered to
// the event loop, so the program closes as if the user had chosen Exit.
#include <functional>

namespace shell {

// Runs handler on the event loop when one of the three signals arrives (once per signal). Call once,
// after the application object exists.
void onTerminationSignal(std::function<void()> handler);

} // namespace shell
