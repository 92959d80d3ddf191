#pragma once
// The main window's menu entries of the station services: Status > Online and Away, Tools > Query
// Stations. They ask the user what a service needs and show its failures in a message box.

namespace station {

void mnuOnline_Menu();
void mnuAway_Menu();
// Tools > Query Stations: connected first, confirmation, then the query.
void mnuQuery_Click();

} // namespace station
