/*
 * Converts GPS text between its forms, without keeping any state of its own. DecodeNmea lets
 * ParseGGA fill the caller's record from a sentence and makes display texts of it, such as
 * 35:12.34:56:S. PositionToDecimal turns such a text into signed decimal degrees, so it relies on
 * the layout PositionText writes. GPS message lines take a separate path through
 * ParseGpsMessageLine and checkcallsign, which also judges whether the position texts at hand can
 * be saved.
 */
#include "PositionFormats.h"

#include <cmath>

#include "Convert.h"
#include "VbError.h"

namespace gps {

namespace {

// The splitter holds this many fields; a non-empty field past them rejects the sentence.
constexpr qsizetype MaxGgaFields = 25;

bool startsWithDigit(const QString& text)
{
    return !text.isEmpty() && text.front() >= u'0' && text.front() <= u'9';
}

// A piece of a position text read as a number; "inf" and "nan" are no numbers.
double readNumber(const QString& text)
{
    const double value = vb::textToDouble(text);
    if (!std::isfinite(value))
        throw vb::VbError(vb::errTypeMismatch);
    return value;
}

} // namespace

void ParseGGA(QString& sentence, GGARecord& record)
{
    if (!sentence.startsWith(u'$')) {
        sentence.clear();
        return;
    }
    const qsizetype cr = sentence.indexOf(u'\r');
    // Without a CR the sentence is incomplete: the record keeps its values.
    if (cr < 0)
        return;
    const QStringView line = QStringView(sentence).left(cr);
    const qsizetype commas = line.count(u',');

    // Fields start at the 8th character, after the sentence name and its comma, for every sentence.
    QString fields[14];
    // "$GPGGA," is seven characters long, so index 7 is the first character of the time.
    qsizetype pos = 7;
    for (qsizetype i = 0; i < commas && pos < line.size(); ++i) {
        qsizetype end = pos;
        // The "*" before the checksum ends a field as a comma does, which keeps the checksum out
        // of the last field.
        while (end < line.size() && line[end] != u',' && line[end] != u'*')
            ++end;
        if (i < qsizetype(std::size(fields)))
            fields[i] = line.mid(pos, end - pos).toString();
        else if (i >= MaxGgaFields && end > pos)
            return;
        pos = end + 1;
    }

    // The record is replaced as a whole or not at all; fields the sentence lacks become empty.
    if (!line.startsWith(u"$GPGGA"))
        return;
    record = GGARecord{fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6],
                       fields[7], fields[8], fields[9], fields[10], fields[11], fields[12], fields[13]};
}

QString PositionText(const QString& field, const QString& hemisphere, Axis axis)
{
    // Degrees take two digits in a latitude and three in a longitude: 3512.3456 with S gives
    // 35:12.34:56:S, and 13842.1234 with E gives 138:42.12:34:E.
    const qsizetype deg = axis == Axis::Latitude ? 2 : 3;
    // Cut by position: the character after the whole minutes is the field's decimal point.
    return field.left(deg) + u':' + field.mid(deg, 2) + u'.' + field.mid(deg + 3, 2) + u':'
        + field.mid(deg + 5, 2) + u':' + hemisphere;
}

NmeaDisplay DecodeNmea(QString& strGPSData, GGARecord& record)
{
    ParseGGA(strGPSData, record);
    NmeaDisplay shown;
    shown.utcTime = record.utcTime.left(2) + u':' + record.utcTime.mid(2, 2);
    shown.satellites = record.satellites;
    shown.latitude = PositionText(record.latitude, record.northSouth, Axis::Latitude);
    shown.longitude = PositionText(record.longitude, record.eastWest, Axis::Longitude);
    shown.altitude = record.altitude + u' ' + record.altitudeUnit;

    strGPSData.clear();
    // Cleared so that a later sentence which does not fill the record cannot show an old position
    // as new. Its latitude then comes out as ":.::N", which checkcallsign refuses because it
    // starts with no digit. Time, hemispheres and altitude unit stay.
    record.altitude.clear();
    record.latitude.clear();
    record.longitude.clear();
    record.satellites.clear();
    return shown;
}

QString DoubleText(double value)
{
    if (value == 0)
        return QStringLiteral("0"); // never "-0"
    QString text = QString::number(value, 'g', 15); // locale-independent
    const qsizetype e = text.indexOf(u'e');
    if (e >= 0)
        text[e] = u'E';
    return text;
}

QString PositionToDecimal(const QString& text, Axis axis)
{
    const QStringList pieces = text.split(u':');
    if (pieces.size() < 3)
        throw vb::VbError(vb::errSubscript);
    // Pieces 1 and 2 are the minutes cut in two: 35:12.34:56:S gives 35 + 12.3456 / 60 = 35.20576,
    // returned as "-35.20576".
    const double value = readNumber(pieces[0]) + readNumber(pieces[1] + pieces[2]) / 60;
    if (!std::isfinite(value))
        throw vb::VbError(vb::errOverflow);
    const QChar negative = axis == Axis::Latitude ? u'S' : u'W';
    // Only the last character sets the sign; a text without a hemisphere counts as positive.
    const bool minus = !text.isEmpty() && text.back() == negative;
    return (minus ? QStringLiteral("-") : QString()) + DoubleText(value);
}

std::optional<GpsMessage> ParseGpsMessageLine(const QString& line)
{
    if (line.size() < 9 || line[8] != u',')
        return std::nullopt;
    // Callsigns are padded to eight characters: "N0CALL  ,Hello" gives "N0CALL" and "Hello". Inner
    // spaces go too, and the message is cut at 20 characters.
    return GpsMessage{line.left(8).remove(u' '), line.mid(9, 20)};
}

CallsignCheck checkcallsign(const QString& strdatacall, const QString& strlatitude, const QString& strlongitude)
{
    CallsignCheck check;
    check.line = ParseGpsMessageLine(strdatacall);
    // Before the first decode the position texts are empty, which fails the digit test as well.
    check.savePosition = check.line && startsWithDigit(strlatitude) && startsWithDigit(strlongitude);
    return check;
}

} // namespace gps
