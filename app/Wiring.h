#pragma once
// The one place that connects the services of the base to the windows: what a service reports
// reaches the window that shows it.

namespace services {
class Services;
}

namespace app {

// Connects every service of the owner to its windows; the connections go with the owner.
void WireServices(services::Services& services);

} // namespace app
