/*
 * Keeps the last decoded position and the last GPS message line, and stores positions in the table
 * gpstracking. The two halves arrive separately: NmeaDecode sets the position texts, and a later
 * GPS message line supplies the callsign they are stored under. On the chat path checkcallsign
 * joins them and hands the result to the store and the MCS bridge; GpsLineStep only returns them
 * for its caller to pass on. The free functions at the end act on the shared object from
 * tracker().
 */
#include "PositionCapture.h"

#include <QDate>
#include <QLocale>

#include "VbError.h"
#include "core/Logs.h"
#include "core/Notices.h"
#include "gps/McsBridge.h"

namespace gps {

PositionCapture::PositionCapture(QObject* parent)
    : QObject(parent)
{
    Adodc2.setObjectName(QStringLiteral("Adodc2"));
}

void PositionCapture::clear()
{
    // Emits no signal, so a view that shows these values has to be refreshed by the caller.
    m_record = GGARecord();
    strlatitude.clear();
    strlongitude.clear();
    shown = NmeaDisplay();
    txtcallsign.clear();
    txtMessage.clear();
    saveToTracker = false;
    Adodc2.Close();
}

void PositionCapture::NmeaDecode(QString& strGPSData)
{
    try {
        shown = DecodeNmea(strGPSData, m_record);
        strlatitude = shown.latitude;
        strlongitude = shown.longitude;
        emit decoded(shown);
    } catch (const vb::VbError& e) {
        emit statusText(QStringLiteral("NMEA Decode Error: ") + e.description());
    }
    // Emptied after a failure too, so the caller does not offer the same sentence again.
    strGPSData.clear();
}

GpsFix PositionCapture::GpsLineStep(const QString& line)
{
    if (const std::optional<GpsMessage> message = ParseGpsMessageLine(line)) {
        txtcallsign = message->callsign;
        txtMessage = message->message;
        emit messageLine(txtcallsign, txtMessage);
    }
    // A line that is no GPS message line changes nothing, and the callsign returned is then the
    // one captured earlier.
    return {strlatitude, strlongitude, txtcallsign};
}

void PositionCapture::checkcallsign(const QString& strdatacall)
{
    // Only a GPS message line touches the tracker; any other chat line leaves it as it is.
    const CallsignCheck check = gps::checkcallsign(strdatacall, strlatitude, strlongitude);
    // The new callsign and message are kept and reported even when the position is not fit to be
    // saved.
    if (!check.line)
        return;
    txtcallsign = check.line->callsign;
    txtMessage = check.line->message;
    emit messageLine(txtcallsign, txtMessage);
    if (!check.savePosition)
        return;
    // Copies: the store and the bridge are handed the same values, whatever the store reports to.
    const QString lat = strlatitude;
    const QString lon = strlongitude;
    const QString call = txtcallsign;
    gps::SaveGPS(lat, lon, call);
    // Does not depend on SaveGPS: the position is forwarded even with saveToTracker off or after a
    // failed store.
    gps::SendGPStoMCS(lat, lon, call);
}

void PositionCapture::SaveGPS(const QString& strLat, const QString& strLong, const QString& strCall)
{
    if (strLat.isEmpty() || strLong.isEmpty() || strCall.isEmpty())
        return;
    if (!strLat.endsWith(QLatin1Char('N')) && !strLat.endsWith(QLatin1Char('S')))
        return;
    // A callsign is the first eight characters of a line with a comma in ninth place, which an
    // NMEA sentence can also have: "$GPGSA,A,3" would give the callsign "$GPGSA,A".
    if ((!strLong.endsWith(QLatin1Char('E')) && !strLong.endsWith(QLatin1Char('W')))
        || strCall.contains(QLatin1String("$G")))
        return;
    if (saveToTracker) {
        // Local time and the system's short date, stored as display text; its form follows the
        // regional settings.
        const QString heard = core::TimeText() + QLatin1Char(' ')
            + QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
        const QString failure = data::storeRow(
            [this]() -> data::Adodc& {
                Adodc2.ConnectionString = data::ConnectionText();
                Adodc2.setRecordSource(
                    QStringLiteral("select Latitude,Longitude,Callsign,LastHeard from gpstracking"));
                Adodc2.Refresh();
                return Adodc2;
            },
            {{QStringLiteral("Latitude"), strLat},
             {QStringLiteral("Longitude"), strLong},
             {QStringLiteral("Callsign"), strCall},
             {QStringLiteral("LastHeard"), heard}});
        // Closed on success and failure alike, and before any signal goes out, so a receiver that
        // uses Adodc2 finds it closed.
        Adodc2.Close();
        if (!failure.isEmpty()) {
            emit statusText(QStringLiteral("Save GPS Error: ") + failure);
            core::ReportNotStored(QStringLiteral("Save GPS Error: "), QStringLiteral("Position of ") + strCall, failure);
            return;
        }
        emit stored();
    }
}

void NmeaDecode(QString& strGPSData)
{
    tracker().NmeaDecode(strGPSData);
}

GpsFix GpsLineStep(const QString& line)
{
    return tracker().GpsLineStep(line);
}

void SaveGPS(const QString& strLat, const QString& strLong, const QString& strCall)
{
    tracker().SaveGPS(strLat, strLong, strCall);
}

void checkcallsign(const QString& strdatacall)
{
    tracker().checkcallsign(strdatacall);
}

} // namespace gps
