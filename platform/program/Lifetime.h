#pragma once
// The program's shutdown, for services of the base and for the windows alike: once it has begun,
// services stop their work (the handlers given to onShutdown run, once) and nothing new starts.
#include <functional>

namespace app {

bool shuttingDown();
// Begins the shutdown (once): runs the handlers given to onShutdown in the order they were given.
void beginShutdown();
void onShutdown(std::function<void()> handler);
// Ends the shutdown for a new start of the program in the same process (tests).
void resetShutdown();

} // namespace app
