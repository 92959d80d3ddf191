#pragma once
// Position capture from received lines (NMEA sentences and GPS message lines) and the tracker's store:
// the last decoded position, the last GPS message line and the table gpstracking. The tracker window
// shows what it reports.
#include <QObject>
#include <QString>

#include "data/Data.h"
#include "gps/PositionFormats.h"

namespace gps {

// The tracker's position texts and callsign after a GPS message line was captured.
struct GpsFix {
    QString latitude;  // strlatitude
    QString longitude; // strlongitude
    QString callsign;  // the tracker's callsign
};

class PositionCapture : public QObject {
    Q_OBJECT
public:
    explicit PositionCapture(QObject* parent = nullptr);

    // The position texts of the last decode (empty before the first one).
    QString strlatitude;
    QString strlongitude;
    // What the tracker shows: the last decode, the callsign and message of the last GPS message line.
    NmeaDisplay shown;
    QString txtcallsign;
    QString txtMessage;
    // "Save to Tracker": positions are stored only while it is on.
    bool saveToTracker = false;
    data::Adodc Adodc2; // stores, purges and looks up rows of gpstracking

    // Decodes the $GPGGA sentence the buffer begins with; empties strGPSData.
    void NmeaDecode(QString& strGPSData);
    // The receive dispatcher's GPS-line step: captures the callsign and message of a raw line whose
    // ninth character is "," (CRs still in it) and returns the values SaveGPS and SendGPStoMCS get next.
    GpsFix GpsLineStep(const QString& line);
    // Stores one position when it passes the tests and saveToTracker is on.
    void SaveGPS(const QString& strLat, const QString& strLong, const QString& strCall);
    // Captures a GPS message line from the chat path (CRs removed) and stores/forwards its position.
    void checkcallsign(const QString& strdatacall);

    // Forgets everything captured: the tracker as a freshly loaded window shows it.
    void clear();

signals:
    // A decode, whether or not it filled the record: the boxes show `shown`.
    void decoded(const gps::NmeaDisplay& shown);
    // A GPS message line: its callsign and message.
    void messageLine(const QString& callsign, const QString& message);
    // A status text ("NMEA Decode Error: ..." or "Save GPS Error: ...").
    void statusText(const QString& text);
    // A position was stored: the list shows it once it is reloaded.
    void stored();

private:
    GGARecord m_record;
};

// The program's position capture and tracker store, owned by the program's services
// (services::Services); it outlives the windows.
PositionCapture& tracker();

void NmeaDecode(QString& strGPSData);
GpsFix GpsLineStep(const QString& line);
void SaveGPS(const QString& strLat, const QString& strLong, const QString& strCall);
void checkcallsign(const QString& strdatacall);

} // namespace gps
