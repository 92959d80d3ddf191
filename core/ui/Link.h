#pragma once
// The serial radio link of the main window: Connect, Disconnect, the port event and transmitting.
#include <QString>

#include <functional>

namespace core {

class Form1;

// The announcement lines (callsign = the text of txtcallsign at that moment).
QString ConnectLine(const QString& callsign);    // callsign + "> *** User connected using Kestrune version x.y.z ***" + CR
QString DisconnectLine(const QString& callsign); // callsign + "> *** User disconnected! *** " + CR

// Writes the text unchanged to the port when it is open and records the time in Form1.strtimesent;
// does nothing while the port is closed. The caller supplies the closing CR. Port errors go to the caller.
void TXSendData(const QString& strDataToBeSent);

void cmdConnect_Click();
void cmdDisconnect_Click();
// The port event of MSComm1.
void MSComm1_OnComm();
// Tools > Clear Comms Buffer: discards what the port received and nobody has read yet.
void mnuClearComms_Click();
// The radio went away: the port is closed already; tell the user and show Connect again.
void PortLost(const QString& description);

// Disconnect refuses while a beacon runs; the beacon windows install the test (true = a beacon runs).
void setBeaconRunningTest(std::function<bool()> test);

// Connects the main window's buttons, port and Tools menu entry to the routines above.
void bindRadioLink(Form1* form);

} // namespace core
