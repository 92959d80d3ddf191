#pragma once
// Position capture from received lines: NMEA sentences and GPS message lines.
#include <QString>

namespace gps {

// The tracker's position texts and callsign box after a GPS message line was captured.
struct GpsFix {
    QString latitude;   // frmgps.strlatitude
    QString longitude;  // frmgps.strlongitude
    QString callsign;   // text of frmgps.txtcallsign
};

// Decodes the $GPGGA sentence found in strGPSData; empties strGPSData before it returns.
void NmeaDecode(QString& strGPSData);
// The receive dispatcher's GPS-line step: captures the callsign and message of a raw line whose
// ninth character is "," (CRs still in it) and returns the values SaveGPS and SendGPStoMCS get next.
GpsFix GpsLineStep(const QString& line);
// Stores one position in the tracker (frmgps.SaveGPS).
void SaveGPS(const QString& strLat, const QString& strLong, const QString& strCall);
// Captures a GPS message line from the chat path (CRs removed) and stores/forwards its position.
void checkcallsign(const QString& strdatacall);

} // namespace gps
