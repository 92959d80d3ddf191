#pragma once

namespace services {
class Services;
}

namespace app {

// The start procedure: wires the program's services to the windows, shows the splash window and
// returns.
void Main(services::Services& services);

} // namespace app
