#pragma once
// Position reports heard on the channel: the $GPGGA sentence, the position texts the tracker shows,
// their conversion to decimal degrees and the GPS message line that names the sender.
// Plain functions: the tracker window assigns its boxes from what they return.
#include <QString>

#include <optional>

namespace gps {

// The 14 fields of a $GPGGA sentence in their NMEA 0183 order, each the text between its delimiters.
struct GGARecord {
    QString utcTime;         // hhmmss with optional decimals
    QString latitude;        // ddmm.mmmm
    QString northSouth;      // "N" or "S"
    QString longitude;       // dddmm.mmmm
    QString eastWest;        // "E" or "W"
    QString fixQuality;
    QString satellites;      // number of satellites in use
    QString hdop;            // horizontal dilution of precision
    QString altitude;        // antenna altitude
    QString altitudeUnit;
    QString geoidSeparation;
    QString geoidUnit;
    QString dgpsAge;         // age of the differential data
    QString dgpsStation;     // differential reference station ID

    bool operator==(const GGARecord&) const = default;
};

// Fills record from sentence when the sentence text begins with a $GPGGA line ended by CR; otherwise
// the record is unchanged. A sentence text that does not begin with "$" is emptied. Never fails.
void ParseGGA(QString& sentence, GGARecord& record);

enum class Axis { Latitude, Longitude };

// One coordinate of an NMEA field cut by character position: degrees (2 for latitude, 3 for
// longitude), ":", whole minutes, ".", two decimals, ":", two more decimals, ":", hemisphere.
// 3512.3456 and S give 35:12.34:56:S; an empty field gives ":.::" and the letter.
QString PositionText(const QString& field, const QString& hemisphere, Axis axis);

// The texts the tracker shows after a decode.
struct NmeaDisplay {
    QString utcTime;    // "UTC Time": hh:mm
    QString satellites; // "# of Sats used"
    QString latitude;   // "Latitude", also frmgps.strlatitude
    QString longitude;  // "Longitude", also frmgps.strlongitude
    QString altitude;   // "Altitude": value, blank, unit
};

// The decode of a receive buffer into the tracker's record: parses the buffer's $GPGGA sentence (only
// when the buffer begins with it), builds the shown texts from the record whether or not it was filled,
// then clears the record's latitude, longitude, satellites and altitude and empties strGPSData.
NmeaDisplay DecodeNmea(QString& strGPSData, GGARecord& record);

// A PositionText as signed decimal degrees, written as a double's default text (up to 15 significant
// digits, "." as the decimal point); "-" in front when the last character is "S" (latitude) or "W"
// (longitude). Throws vb::VbError: 9 with fewer than three ":"-separated pieces, 13 when a piece it
// reads is empty or no number.
QString PositionToDecimal(const QString& text, Axis axis);

// A double in its default text form: up to 15 significant digits, no trailing zeros, "." always.
QString DoubleText(double value);

// Callsign and message of a GPS message line.
struct GpsMessage {
    QString callsign; // characters 1-8 with every blank removed
    QString message;  // up to 20 characters from the 10th on, unchanged (a CR stays in it)
};

// The line is a GPS message line exactly when its 9th character is ","; otherwise no value.
std::optional<GpsMessage> ParseGpsMessageLine(const QString& line);

// What the chat path makes of a line (its CRs already removed): a GPS message line, and whether the
// last decoded position is stored and forwarded with it.
struct CallsignCheck {
    std::optional<GpsMessage> line;
    bool savePosition = false; // both position texts begin with a digit 0-9
};

CallsignCheck checkcallsign(const QString& strdatacall, const QString& strlatitude, const QString& strlongitude);

} // namespace gps
