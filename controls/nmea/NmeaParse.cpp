/*
 * Turns NMEA sentences into typed events and converts positions and dates between text and whole
 * numbers. NMEA_Parse strips the framing, parseSentence picks a branch by the three-letter type,
 * FieldList hands out the fields in order, and the converted values go to the caller's Events
 * object. Number reading is lenient, so a field without digits counts as 0, while a value too
 * large for its type throws vb::VbError. Nothing is remembered from one sentence to the next.
 */
#include "NmeaParse.h"

#include <QDate>
#include <QLocale>

#include <array>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>

#include "VbError.h"

namespace nmea {

namespace {

constexpr char16_t DegreeSign = u'\u00B0';

// The field list of a sentence: each read takes the text before the next ","; when no comma is
// left, the remaining text is the field and stays, so further reads return it again.
struct FieldList {
    QStringView rest;
    QStringView next()
    {
        const qsizetype comma = rest.indexOf(u',');
        if (comma < 0)
            return rest;
        const QStringView field = rest.left(comma);
        rest = rest.mid(comma + 1);
        return field;
    }
};

// A number as a single float; a value beyond the single range is an overflow.
float toSingle(double v)
{
    // Tested before the cast, which is undefined for a double beyond the float range. The infinity
    // that readNumber gives for a huge number ends here too.
    if (std::isnan(v) || std::fabs(v) > double(FLT_MAX))
        throw vb::VbError(vb::errOverflow);
    return static_cast<float>(v);
}

qint32 toLong(double v)
{
    const double r = std::nearbyint(v); // halves to even
    // Written as a negated range so that NaN, for which both comparisons are false, also
    // overflows.
    if (!(r >= -2147483648.0 && r <= 2147483647.0))
        throw vb::VbError(vb::errOverflow);
    return static_cast<qint32>(r);
}

float readSingle(QStringView field)
{
    return toSingle(readNumber(field));
}

// The value of the first pair whose value is not empty, in knots; 0 when every value is empty.
float firstSpeed(FieldList& fields, int pairs)
{
    // Pairs after the first filled one stay unread. In ",N,5,M,,K" the first value is empty, so 5
    // M is converted. A filled value with an unknown unit gives 0, and the next pair is not tried.
    for (int i = 0; i < pairs; ++i) {
        const QStringView value = fields.next();
        const QStringView unit = fields.next();
        if (!value.isEmpty())
            return SpeedToKnots(value, unit);
    }
    return 0;
}

QString typeText(QStringView type)
{
    // Share the common types instead of allocating a new text for each sentence.
    static const std::array<QString, 12> known = {
        QStringLiteral("GGA"), QStringLiteral("RMC"), QStringLiteral("GLL"), QStringLiteral("VTG"),
        QStringLiteral("GSV"), QStringLiteral("GSA"), QStringLiteral("WPL"), QStringLiteral("DBT"),
        QStringLiteral("HDT"), QStringLiteral("HDM"), QStringLiteral("VHW"), QStringLiteral("ZDA"),
    };
    for (const QString& k : known)
        if (type == k)
            return k;
    return type.toString();
}

// Latitude, N/S, longitude, E/W.
void readPosition(FieldList& fields, qint32& latitude, qint32& longitude)
{
    // Each read moves the list on, so the four reads are separate statements; as arguments of one
    // call their order would not be fixed.
    const QStringView lat = fields.next();
    const QStringView ns = fields.next();
    const QStringView lon = fields.next();
    const QStringView ew = fields.next();
    latitude = degTextToUnits(lat, ns);
    longitude = degTextToUnits(lon, ew);
}

void parsePosition(FieldList& fields, Events& events)
{
    qint32 latitude, longitude;
    readPosition(fields, latitude, longitude);
    events.Position(latitude, longitude);
}

void windEvent(FieldList& fields, Events& events, bool apparent)
{
    float angle = readSingle(fields.next());
    if (fields.next() == u"L")
        angle = -angle;
    float speed = firstSpeed(fields, 3);
    if (apparent)
        events.WindApparent(angle, speed);
    else
        events.WindTrue(angle, speed);
}

QString parseSentence(QStringView text, Events& events)
{
    // The type takes characters 0 to 2 and its comma is character 3, so the fields start at 4.
    // Without fields the reads give empty texts: "$GPHDT" still raises Heading, with course 0 and
    // an empty quality.
    const QStringView type = text.left(3);
    FieldList fields{text.size() > 4 ? text.mid(4) : QStringView()};

    if (type == u"GGA") {
        fields.next(); // time
        parsePosition(fields, events);
    } else if (type == u"RMC") {
        fields.next(); // time
        fields.next(); // status
        parsePosition(fields, events);
        fields.next(); // speed and course: read and ignored
        fields.next();
    } else if (type == u"GLL") {
        parsePosition(fields, events);
    } else if (type == u"WPL") {
        qint32 latitude, longitude;
        readPosition(fields, latitude, longitude);
        QString name = fields.next().toString();
        events.Waypoint(latitude, longitude, name);
    } else if (type == u"DBT") {
        // All three depths are read before one is chosen, in the order feet, metres, fathoms:
        // 3.048 metres with no feet gives 10 feet. When all are empty the fathoms branch gives 0.
        const QStringView feet = fields.next();
        fields.next();
        const QStringView metres = fields.next();
        fields.next();
        const QStringView fathoms = fields.next();
        float depth;
        if (!feet.isEmpty())
            depth = readSingle(feet);
        else if (!metres.isEmpty())
            depth = toSingle(readNumber(metres) / 0.3048);
        else
            depth = toSingle(readNumber(fathoms) * FeetPerFathom);
        events.Depth(depth);
    } else if (type == u"VPW") {
        float speed = firstSpeed(fields, 3);
        events.VMG(speed);
    } else if (type == u"HDT" || type == u"HDM") {
        float course = readSingle(fields.next());
        QString quality = fields.next().toString();
        events.Heading(course, quality);
    } else if (type == u"VHW") {
        const QStringView trueHeading = fields.next();
        const QStringView trueLetter = fields.next();
        const QStringView magHeading = fields.next();
        const QStringView magLetter = fields.next();
        float course;
        QString quality;
        if (!trueHeading.isEmpty()) {
            course = readSingle(trueHeading);
            quality = trueLetter.toString();
        } else {
            course = readSingle(magHeading);
            quality = magLetter.toString();
        }
        events.Heading(course, quality);
        float speed = firstSpeed(fields, 2);
        events.Velocity(speed);
    } else if (type == u"VWR") {
        windEvent(fields, events, true);
    } else if (type == u"VWT") {
        windEvent(fields, events, false);
    }
    // A type without a branch raises no event, but its name is still returned to the caller.
    return typeText(type);
}

// Writes v (0 <= v < 100) as "00.000": the value as 15 significant digits, then rounded half away
// from zero to three decimals, so 59.9995 gives 60.000.
QString minutesText(double v)
{
    char buf[40];
    // The layout is fixed: a digit, the point and 14 digits fill positions 0 to 15, "e" is at 16
    // and the exponent starts at 17. The loop skips the point, whatever character the C locale
    // uses. For 59.9995 digits is 599995000000000 and exponent is 1, so shift is 10; dividing by
    // 10^10 gives 59999 with a remainder of exactly half, which rounds up to 60000, written as 60
    // and 000.
    std::snprintf(buf, sizeof buf, "%.14e", v); // d.dddddddddddddde±XX
    qint64 digits = 0;
    for (int i = 0; i < 16; ++i)
        if (buf[i] >= '0' && buf[i] <= '9')
            digits = digits * 10 + (buf[i] - '0');
    const int exponent = std::atoi(buf + 17);
    // v = digits * 10^(exponent - 14); thousandths = digits * 10^(exponent - 11)
    qint64 thousandths;
    const int shift = 11 - exponent;
    if (shift <= 0) {
        thousandths = digits;
        for (int i = 0; i < -shift; ++i)
            thousandths *= 10;
    } else if (shift > 18) {
        thousandths = 0;
    } else {
        qint64 p = 1;
        for (int i = 0; i < shift; ++i)
            p *= 10;
        thousandths = digits / p + ((digits % p) * 2 >= p ? 1 : 0);
    }
    const QString whole = QString::number(thousandths / 1000).rightJustified(2, u'0');
    const QString frac = QString::number(thousandths % 1000).rightJustified(3, u'0');
    return whole + QLocale().decimalPoint() + frac;
}

// The system's time separator: the character in front of the minutes of its time format.
QString timeSeparator()
{
    const QString format = QLocale().timeFormat(QLocale::LongFormat);
    const qsizetype minutes = format.indexOf(u'm');
    if (minutes > 0 && !format[minutes - 1].isLetter() && format[minutes - 1] != u'\'')
        return format.at(minutes - 1);
    return QStringLiteral(":");
}

QString dateText(qint32 seconds)
{
    // Second 86400 is the start of 1990-01-01. qint64 keeps the subtraction from overflowing near
    // the lowest qint32. Division rounds toward zero, so a time before that date is moved back a
    // day: 82800 gives s = -3600, then day -1 and rest 82800, which is 1989-12-31 23:00.
    const qint64 s = qint64(seconds) - 86400;
    qint64 days = s / 86400;
    qint64 rest = s % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    const QDate date = QDate(1990, 1, 1).addDays(days);
    const int h = int(rest / 3600), m = int(rest / 60 % 60), sec = int(rest % 60);
    const QString sep = timeSeparator();
    const auto two = [](int v) { return QString::number(v).rightJustified(2, u'0'); };
    const int year = date.year() % 100;
    return two(year < 0 ? year + 100 : year) + u'-' + two(date.month()) + u'-' + two(date.day()) + u' ' + two(h)
        + sep + two(m) + sep + two(sec);
}

// The calendar date at the start of a date text: year-month-day with "-", "/" or "." between,
// a two-digit year meaning 1930-2029.
bool readDate(QStringView text, QDate& date)
{
    text = text.trimmed();
    const qsizetype blank = text.indexOf(u' ');
    if (blank >= 0)
        text = text.left(blank);
    int parts[3] = {0, 0, 0};
    int lengths[3] = {0, 0, 0};
    int n = 0;
    for (const QChar c : text) {
        if (c.isDigit() && c.unicode() < 128) {
            if (lengths[n] >= 4)
                return false;
            parts[n] = parts[n] * 10 + (c.unicode() - '0');
            ++lengths[n];
        } else if ((c == u'-' || c == u'/' || c == u'.') && n < 2 && lengths[n] > 0) {
            ++n;
        } else {
            return false;
        }
    }
    if (n != 2 || lengths[2] == 0 || lengths[1] > 2 || lengths[2] > 2)
        return false;
    int year = parts[0];
    // "95-3-7" becomes 1995-03-07 and "12/1/5" becomes 2012-01-05; three or four digits are taken
    // as the year itself.
    if (lengths[0] <= 2)
        year += year < 30 ? 2000 : 1900;
    date = QDate(year, parts[1], parts[2]);
    return date.isValid();
}

} // namespace

// Reads the number at the start of a text and ignores what follows, whatever the system's locale:
// "12.5abc" gives 12.5 and "1e5" gives 1. A text without a leading number gives 0.
double readNumber(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    const qsizetype numberStart = i;
    qsizetype intDigits = 0; // digits before the point, leading zeros not counted
    bool seenPoint = false, anyDigit = false;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c >= u'0' && c <= u'9') {
            anyDigit = true;
            if (!seenPoint && (intDigits > 0 || c != u'0'))
                ++intDigits;
        } else if (c == u'.' && !seenPoint) {
            seenPoint = true;
        } else {
            break;
        }
    }
    if (!anyDigit)
        return 0;
    const qsizetype len = i - numberStart;
    std::array<char, 64> small;
    std::string large;
    char* buf = small.data();
    if (len > qsizetype(small.size())) {
        large.resize(size_t(len));
        buf = large.data();
    }
    for (qsizetype k = 0; k < len; ++k)
        buf[k] = char(text[numberStart + k].unicode());
    double value = 0;
    const auto result = std::from_chars(buf, buf + len, value, std::chars_format::fixed);
    // from_chars reports too large and too small with the same error, so the count of digits
    // before the point tells them apart: a huge number becomes infinity and a tiny fraction
    // becomes 0.
    if (result.ec == std::errc::result_out_of_range)
        value = intDigits > 300 ? HUGE_VAL : 0.0;
    else if (result.ec != std::errc())
        value = 0;
    return negative ? -value : value;
}

QString NMEA_Parse(QString& stString, Events& events)
{
    // Without "$" there is no event and the result is empty. Otherwise the caller's text is cut in
    // place: "$GPHDT,90.0,T*hh" becomes "GPHDT,90.0,T". parseSentence gets "HDT,90.0,T", without
    // the first two letters, raises Heading(90, "T") and returns "HDT".
    if (!stString.startsWith(u'$'))
        return QString();
    const qsizetype star = stString.indexOf(u'*');
    if (star >= 0)
        stString.truncate(star); // the checksum is set aside unchecked
    stString.remove(0, 1);
    return parseSentence(QStringView(stString).mid(qMin<qsizetype>(2, stString.size())), events);
}

float SpeedToKnots(QStringView value, QStringView unit)
{
    const float v = readSingle(value);
    if (unit == u"K")
        return toSingle(double(v) / 3.6 * KnotsPerMetrePerSecond);
    if (unit == u"N")
        return v;
    if (unit == u"M")
        return toSingle(double(v) * KnotsPerMetrePerSecond);
    return 0;
}

qint32 degTextToUnits(QStringView text, QStringView sign)
{
    double angle;
    // A text with a degree sign carries its own direction letter after the minutes. The angle
    // turns negative when that letter equals the last one of sign, so "NS" makes "S" negative.
    const qsizetype degree = text.indexOf(DegreeSign);
    if (degree >= 0) {
        angle = readNumber(text.left(degree));
        const QStringView rest = text.mid(degree + 1);
        const qsizetype minute = rest.indexOf(u'\'');
        if (minute >= 0) {
            angle += readNumber(rest.left(minute)) / 60.0;
            if (rest.mid(minute + 1, 1) == sign.right(1))
                angle = -angle;
        }
    } else {
        const qsizetype point = text.indexOf(u'.');
        if (point < 0) {
            angle = 0;
        } else {
            // The two digits before the point belong to the minutes: "4916.45" is 49 degrees and
            // 16.45 minutes, about 49.274167 degrees. In "5.5" the start is held at 0, which
            // leaves no degrees and 5.5 minutes.
            const qsizetype minutesStart = qMax<qsizetype>(0, point - 2);
            angle = readNumber(text.left(minutesStart)) + readNumber(text.mid(minutesStart)) / 60.0;
            if (sign == u"S" || sign == u"W")
                angle = -angle;
        }
    }
    return toLong(angle * UnitsPerDegree);
}

qint32 kTextToDegLong(QString& stInString, const QString& stSign)
{
    // kLongToDegText writes the locale's decimal point, which may be a comma, while readNumber
    // accepts just the dot.
    const qsizetype comma = stInString.indexOf(u',');
    if (comma >= 0)
        stInString[comma] = u'.';
    const qint32 units = degTextToUnits(stInString, stSign);
    // Take off the parts that were read.
    const qsizetype degree = stInString.indexOf(DegreeSign);
    if (degree >= 0) {
        stInString.remove(0, degree + 1);
        const qsizetype minute = stInString.indexOf(u'\'');
        if (minute >= 0)
            stInString.remove(0, minute + 1);
    } else {
        const qsizetype point = stInString.indexOf(u'.');
        if (point >= 0)
            stInString.remove(0, qMax<qsizetype>(0, point - 2));
    }
    return units;
}

QString kLongToDegText(qint32 lLong, const QString& stDirection)
{
    const double a = double(lLong) / UnitsPerDegree;
    // Degrees and minutes come from the magnitude; the sign just chooses the letter. For -49.5
    // degrees and "NS" the result is 049°30.000'S, and 0 takes the first letter.
    const double magnitude = std::fabs(a);
    const double d = std::floor(magnitude);
    const double m = (magnitude - d) * 60.0;
    return QString::number(qint64(d)).rightJustified(3, u'0') + QChar(DegreeSign) + minutesText(m)
        + QLatin1Char('\'') + stDirection.mid(a >= 0 ? 0 : 1, 1);
}

QString kLongToDateTimeText(qint32 lTemp)
{
    return dateText(lTemp);
}

QString kLongToDateText(qint32 lTemp)
{
    return dateText(lTemp);
}

qint32 kTextToDateLong(const QString& stInText)
{
    QDate date;
    if (!readDate(stInText, date))
        throw vb::VbError(vb::errTypeMismatch);
    // The inverse of dateText: "90-01-02 01:00:00" is 86400 + 86400 + 3600 = 176400. The time is
    // found by position, so year, month and day must have two digits each; the separators within
    // the time are not looked at. A missing time counts as 0.
    double seconds = double(QDate(1990, 1, 1).daysTo(date)) * 86400.0 + 86400.0;
    seconds += readNumber(QStringView(stInText).mid(9, 2)) * 3600.0;
    seconds += readNumber(QStringView(stInText).mid(12, 2)) * 60.0;
    if (stInText.size() > 16)
        seconds += readNumber(QStringView(stInText).mid(15, 2));
    return toLong(seconds);
}

} // namespace nmea
