#pragma once

namespace station {

// Status > Online and Status > Away of the main window: the mailbox and the automatic reply switch
// together, the other stations hear a status line and the menu's check mark moves.

// The entries themselves; a failure (settings file, port) goes to the caller, as the main window's
// load expects.
void mnuOnline_Click();
void mnuAway_Click();

// The menu's handlers: run the entry and show a failure in a message box.
void mnuOnline_Menu();
void mnuAway_Menu();

} // namespace station
