#pragma once
// The main window's menu entries and beacon boxes, routed to the windows and routines of every
// subsystem once the main window is loaded.

namespace core {
class Form1;
}

namespace app {

// Routes the main window's View, Email, PM, Beacon, Tools and Help entries to their windows, the
// Status entries and Query Stations to the station's routines, and the beacon boxes to the beacons.
void RouteMenus(core::Form1& f);

} // namespace app
