#include "McsBridge.h"


namespace gps {

void SendGPStoMCS(const QString& strMCSGPSLA, const QString& strMCSGPSLO, const QString& strMCSCallsign)
{
    Q_UNUSED(strMCSGPSLA);
    Q_UNUSED(strMCSGPSLO);
    Q_UNUSED(strMCSCallsign);
}

void SendMessageToMCS(const QString& text)
{
    Q_UNUSED(text);
}

} // namespace gps
