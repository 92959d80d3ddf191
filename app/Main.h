#pragma once

namespace app {

// The start procedure: wires the services to the windows, shows the splash window and returns.
void Main();

} // namespace app
