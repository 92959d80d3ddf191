#include "McsBridge.h"

#include "gps/ui/frmMcs.h"

namespace gps {

// Both load the bridge window hidden when it is not loaded; it sends only while connected.

void SendGPStoMCS(const QString& strMCSGPSLA, const QString& strMCSGPSLO, const QString& strMCSCallsign)
{
    forms::get<frmMcs>().SendGPStoMCS(strMCSGPSLA, strMCSGPSLO, strMCSCallsign);
}

void SendMessageToMCS(const QString& text)
{
    forms::get<frmMcs>().SendMessageToMCS(text);
}

} // namespace gps
