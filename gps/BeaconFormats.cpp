/*
 * Turns coordinates, times and messages into the text lines of the beacon, and sorts received
 * sentences by type. BuildFixedSentences splits both positions, puts them into two sentence bodies
 * and has NmeaSentence add the frame and checksum. The functions keep no state, so they can be
 * called in any order.
 */
#include "BeaconFormats.h"

#include "serial/Cp1252.h"

namespace gps {

namespace {

// A position text in the NMEA form: its ":" removed and its last character (the letter) dropped.
struct NmeaCoordinate {
    QString value;
    QString hemisphere;
};

// For example, "35:12.34:56:S" becomes "3512.3456S" without its colons, then value "3512.3456" and
// hemisphere "S". An empty text gives two empty parts.
NmeaCoordinate nmeaCoordinate(const QString& positionText)
{
    QString value = positionText;
    value.remove(u':');
    value.chop(1);
    return {value, positionText.right(1)};
}

} // namespace

QString Rpad(const QString& value, QChar pad, qsizetype length)
{
    return value.size() >= length ? value : value + QString(length - value.size(), pad);
}

quint8 CheckSum(QStringView body)
{
    quint8 sum = 0;
    for (const char byte : toCp1252(body))
        sum ^= quint8(byte);
    return sum;
}

QString NmeaSentence(const QString& body)
{
    // The checksum covers the body alone, without "$" and "*". For the body "AB" it is 41 xor 42 =
    // 03 in hexadecimal, giving "$AB*03"; the leading zero is kept.
    return u'$' + body + u'*' + QStringLiteral("%1").arg(CheckSum(body), 2, 16, QChar(u'0')).toUpper();
}

FixedSentences BuildFixedSentences(const QString& txtLat, const QString& txtLong, const QDateTime& now)
{
    // Converted once, so that time and date belong to the same instant even around midnight.
    const QDateTime utc = now.toUTC();
    const QString time = utc.toString(QStringLiteral("HHmmss"));
    const NmeaCoordinate lat = nmeaCoordinate(txtLat);
    const NmeaCoordinate lon = nmeaCoordinate(txtLong);
    const QString position = lat.value + u',' + lat.hemisphere + u',' + lon.value + u',' + lon.hemisphere;

    FixedSentences out;
    out.rmc = NmeaSentence(QStringLiteral("GPRMC,") + time + QStringLiteral(".000,A,") + position
                           + QStringLiteral(",0.00,0,") + utc.toString(QStringLiteral("ddMMyy"))
                           + QStringLiteral(",,,A"));
    out.gga = NmeaSentence(QStringLiteral("GPGGA,") + time + QStringLiteral(".000,") + position
                           + QStringLiteral(",1,5,1.5,100.0,M,100.0,M,,"));
    return out;
}

QString GPSMessageLine(const QString& callsign, const QString& message)
{
    // The line has 31 characters with its CR LF, and more when a part exceeds its width.
    return Rpad(callsign, u' ', 8) + u',' + Rpad(message, u' ', 20) + QStringLiteral("\r\n");
}

namespace {

struct IntervalItem {
    const char* text;
    int seconds;
};

constexpr IntervalItem kIntervals[] = {
    {"5 Sec", 5},    {"10 Sec", 10},   {"30 Sec", 30},    {"1 Min", 60},    {"3 Min", 180},
    {"5 Min", 300},  {"10 Min", 600},  {"30 Min", 1800},  {"60 Min", 3600},
};

} // namespace

QStringList IntervalItems()
{
    QStringList items;
    for (const IntervalItem& i : kIntervals)
        items << QString::fromLatin1(i.text);
    return items;
}

std::optional<int> IntervalSeconds(const QString& item)
{
    for (const IntervalItem& i : kIntervals) {
        // The match is exact: "1 Min" gives 60, "1 min" gives nullopt.
        if (item == QLatin1String(i.text))
            return i.seconds;
    }
    return std::nullopt;
}

LiveSentence RouteLiveSentence(const QString& raw)
{
    LiveSentence out;
    out.text = raw;
    // Removed before the prefix test, so that a leading LF does not hide the "$".
    out.text.remove(u'\r');
    out.text.remove(u'\n');
    if (out.text.startsWith(QLatin1String("$GPGGA")))
        out.target = LiveSentence::GGA;
    else if (out.text.startsWith(QLatin1String("$GPRMC")))
        out.target = LiveSentence::RMC;
    return out;
}

} // namespace gps
