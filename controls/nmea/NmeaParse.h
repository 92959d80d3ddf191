#pragma once
// NMEA 0183 sentence parsing and the control's unit conversions, as plain functions.
//
// Angles are 32-bit integers in which a full circle is 2^32 units; times are 32-bit counts of
// seconds in which 86400 is 1990-01-01 00:00:00 (local calendar, no time zone). Speeds in the
// events are knots, depths feet, headings and wind angles degrees.
//
// Errors are thrown as vb::VbError (6 Overflow for an angle or value that does not fit, 13 Type
// mismatch for a date text that cannot be read); nothing here catches them.
#include <QString>
#include <QStringView>

namespace nmea {

// Units per degree: 2^32 / 360.
constexpr double UnitsPerDegree = 11930464.7111111;
// One fathom is six feet.
constexpr double FeetPerFathom = 6.0;
constexpr double FeetPerMetre = 1.0 / 0.3048;
constexpr double KnotsPerMetrePerSecond = 1.943844492441;

// Receiver of the typed events raised while a sentence is parsed. Parameters are passed by
// reference, as the control's events pass them.
class Events {
public:
    virtual ~Events() = default;
    virtual void Position(qint32& latitude, qint32& longitude) { Q_UNUSED(latitude); Q_UNUSED(longitude); }
    virtual void Waypoint(qint32& latitude, qint32& longitude, QString& name)
    {
        Q_UNUSED(latitude); Q_UNUSED(longitude); Q_UNUSED(name);
    }
    virtual void Depth(float& feet) { Q_UNUSED(feet); }
    virtual void VMG(float& knots) { Q_UNUSED(knots); }
    virtual void Heading(float& course, QString& quality) { Q_UNUSED(course); Q_UNUSED(quality); }
    virtual void WindApparent(float& angle, float& knots) { Q_UNUSED(angle); Q_UNUSED(knots); }
    virtual void WindTrue(float& angle, float& knots) { Q_UNUSED(angle); Q_UNUSED(knots); }
    virtual void Velocity(float& knots) { Q_UNUSED(knots); }
};

// The leading number of a text: leading blanks skipped, an optional sign, digits with "." as the
// decimal point whatever the locale; reading stops at the first character that does not fit.
// Empty text (or no digits) reads as 0.
double readNumber(QStringView text);

// Parses one sentence ("$GPGGA,...*hh"). Returns its three-letter type, or empty text when the
// text does not begin with "$". stString is left without "$" and checksum (talker included).
// Raises the typed events of the sentence's type on `events`.
QString NMEA_Parse(QString& stString, Events& events);

// A speed value and its unit ("K" km/h, "N" knots, "M" metres per second) in knots; 0 for any
// other unit text (exact, case-sensitive).
float SpeedToKnots(QStringView value, QStringView unit);

// Angle text to units. Degree form "51°30'S", or NMEA form "4807.038" with the hemisphere in
// stSign. The first "," is taken as a decimal point. stInString is changed in place: the comma
// replaced and the parts read taken off. Throws Overflow for +180 degrees or more.
qint32 kTextToDegLong(QString& stInString, const QString& stSign);
// The same on a text that is left alone (no comma replacement).
qint32 degTextToUnits(QStringView text, QStringView sign);

// Units to "ddd°mm.mmm'H": H is the first character of stDirection for zero or positive angles,
// the second for negative ones.
QString kLongToDegText(qint32 lLong, const QString& stDirection);

// Seconds to "YY-MM-DD HH:MM:SS".
QString kLongToDateTimeText(qint32 lTemp);
QString kLongToDateText(qint32 lTemp);
// "YY-MM-DD HH:MM:SS" to seconds. Throws Type mismatch when no date can be read, Overflow when
// the result does not fit in 32 bits.
qint32 kTextToDateLong(const QString& stInText);

} // namespace nmea
