#pragma once
// What the GPS beacon emulator transmits: NMEA sentences built from fixed coordinates and the
// GPS message line with the station's callsign.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace gps {

// value followed by pad up to length characters; a longer value is returned whole, never cut.
QString Rpad(const QString& value, QChar pad, qsizetype length);

// The NMEA 0183 checksum of a sentence body: the XOR of all its bytes in Windows-1252 (0 when empty).
quint8 CheckSum(QStringView body);

// "$", the body, "*" and its checksum as two upper-case hexadecimal digits.
QString NmeaSentence(const QString& body);

struct FixedSentences {
    QString gga; // $GPGGA
    QString rmc; // $GPRMC
};

// The sentences for the fixed co-ordinates txtLat and txtLong (position texts such as 35:12.34:56:S):
// each loses its ":" and its last character, which becomes the hemisphere letter. Both carry the UTC
// time of now, and RMC its UTC date, as NMEA 0183 defines them.
FixedSentences BuildFixedSentences(const QString& txtLat, const QString& txtLong, const QDateTime& now);

// The GPS message line: callsign padded to 8, ",", message padded to 20, CR LF.
QString GPSMessageLine(const QString& callsign, const QString& message);

// The emulator's interval list in its order ("5 Sec" ... "60 Min"), and the seconds of an item;
// nullopt for a text that is no item of the list.
QStringList IntervalItems();
std::optional<int> IntervalSeconds(const QString& item);

// A raw sentence from the GPS receiver, without its CR and LF, and the box it belongs in.
struct LiveSentence {
    enum Target { None, GGA, RMC };
    QString text;
    Target target = None;
};
// "$GPGGA..." goes to the GGA box, "$GPRMC..." to the RMC box, anything else nowhere.
LiveSentence RouteLiveSentence(const QString& raw);

} // namespace gps
