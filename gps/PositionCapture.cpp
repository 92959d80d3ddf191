#include "PositionCapture.h"

#include <QLineEdit>

#include "gps/McsBridge.h"
#include "gps/PositionFormats.h"
#include "gps/ui/frmgps.h"

namespace gps {

namespace {
// Callsign and message into the tracker's boxes (loads the tracker hidden when it is not loaded).
frmgps& showMessageLine(const GpsMessage& line)
{
    frmgps& f = forms::get<frmgps>();
    f.txtcallsign->setText(line.callsign);
    f.txtMessage->setText(line.message);
    return f;
}
} // namespace

void NmeaDecode(QString& strGPSData)
{
    forms::get<frmgps>().NmeaDecode(strGPSData);
}

GpsFix GpsLineStep(const QString& line)
{
    frmgps& f = forms::get<frmgps>();
    if (const std::optional<GpsMessage> message = ParseGpsMessageLine(line))
        showMessageLine(*message);
    return {f.strlatitude, f.strlongitude, f.txtcallsign->text()};
}

void SaveGPS(const QString& strLat, const QString& strLong, const QString& strCall)
{
    forms::get<frmgps>().SaveGPS(strLat, strLong, strCall);
}

void checkcallsign(const QString& strdatacall)
{
    // Only a GPS message line touches the tracker; any other chat line leaves it unloaded.
    if (!ParseGpsMessageLine(strdatacall))
        return;
    frmgps& f = forms::get<frmgps>();
    const CallsignCheck check = checkcallsign(strdatacall, f.strlatitude, f.strlongitude);
    showMessageLine(*check.line);
    if (!check.savePosition)
        return;
    // Copies: the store yields, and the window may be closed meanwhile.
    const QString lat = f.strlatitude;
    const QString lon = f.strlongitude;
    const QString call = f.txtcallsign->text();
    SaveGPS(lat, lon, call);
    SendGPStoMCS(lat, lon, call);
}

} // namespace gps
