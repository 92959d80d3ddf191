#pragma once
// The main window's side of the radio link: its Connect and Disconnect buttons and Tools > Clear Comms
// Buffer call the link; what the link reports (connected or not, a failed Connect, a refused
// Disconnect) shows in the window.
#include "core/RadioLink.h"

namespace core {

class Form1;

void cmdConnect_Click();
void cmdDisconnect_Click();
// Tools > Clear Comms Buffer: discards what the port received and nobody has read yet.
void mnuClearComms_Click();

// Connects the main window's buttons and Tools menu entry to the link, and the link's reports to the window.
void bindRadioLink(Form1* form);

} // namespace core
