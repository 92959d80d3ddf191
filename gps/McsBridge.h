#pragma once
// Forwarding to the MCS bridge.
#include <QString>

namespace gps {

// Sends a position with its callsign while the bridge is connected (frmMcs.SendGPStoMCS).
void SendGPStoMCS(const QString& strMCSGPSLA, const QString& strMCSGPSLO, const QString& strMCSCallsign);
// Sends a chat line while the bridge is connected.
void SendMessageToMCS(const QString& text);

} // namespace gps
