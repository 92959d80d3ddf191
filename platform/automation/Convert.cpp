/*
 * Converts loosely typed values to numbers, booleans, text and dates under the automation rules.
 * The numeric conversions CInt, CLng, CSng, CDbl and CBool go through toNumber, which picks a
 * reading by the variant's stored type and hands text to textToDouble. The two narrowing integer
 * conversions round first and check the range afterwards. Dates pass through DateToSerial and
 * SerialToDate, which must keep the same sign convention before the epoch to stay inverses.
 * Failures are thrown as VbError, except in Val, which falls back to 0.
 */
#include "Convert.h"

#include <cmath>
#include <limits>

#include "VbError.h"

namespace vb {

// 2.5 gives 2 and 3.5 gives 4. The result stays a double so that callers can check the range
// before narrowing it.
double roundHalfEven(double x)
{
    return std::nearbyint(x); // default rounding mode is round-to-nearest-even
}

double textToDouble(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        throw VbError(errTypeMismatch);
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return -1;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return 0;
    bool ok = false;
    if (t.startsWith(QLatin1String("&H"), Qt::CaseInsensitive)) {
        const qlonglong v = t.mid(2).toLongLong(&ok, 16);
        // The length includes the two prefix characters, so 6 means at most four hex digits.
        if (ok && t.size() <= 6) // &HFFFF is a 16-bit value: -1
            return static_cast<qint16>(v);
        // Longer literals are read as 32-bit: &H10000 gives 65536 and &HFFFFFFFF gives -1.
        if (ok)
            return static_cast<qint32>(v);
        throw VbError(errTypeMismatch);
    }
    if (t.startsWith(QLatin1String("&O"), Qt::CaseInsensitive)) {
        const qlonglong v = t.mid(2).toLongLong(&ok, 8);
        if (ok)
            return static_cast<double>(v);
        throw VbError(errTypeMismatch);
    }
    const double d = t.toDouble(&ok); // C locale: "." is the decimal point
    if (!ok || std::isnan(d))
        throw VbError(errTypeMismatch);
    return d;
}

// An empty variant gives 0, but a blank string reaches textToDouble and is a type mismatch.
static double toNumber(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return 0; // an empty value counts as 0
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return v.toBool() ? -1 : 0;
    case QMetaType::QString:
        return textToDouble(v.toString());
    case QMetaType::QDateTime:
        return DateToSerial(v.toDateTime());
    case QMetaType::QDate:
        return DateToSerial(v.toDate().startOfDay());
    default: {
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok)
            throw VbError(errTypeMismatch);
        return d;
    }
    }
}

qint16 CInt(const QVariant& v)
{
    const double r = roundHalfEven(toNumber(v));
    // Testing the rounded value lets 32767.4 through as 32767 and rejects 32767.5, which rounds to
    // 32768. The negated form also rejects NaN, for which both comparisons are false.
    if (!(r >= -32768.0 && r <= 32767.0))
        throw VbError(errOverflow);
    return static_cast<qint16>(r);
}

qint32 CLng(const QVariant& v)
{
    const double r = roundHalfEven(toNumber(v));
    if (!(r >= -2147483648.0 && r <= 2147483647.0))
        throw VbError(errOverflow);
    return static_cast<qint32>(r);
}

float CSng(const QVariant& v)
{
    const double d = toNumber(v);
    if (std::fabs(d) > std::numeric_limits<float>::max())
        throw VbError(errOverflow);
    return static_cast<float>(d);
}

double CDbl(const QVariant& v)
{
    return toNumber(v);
}

// Nothing is rounded here, so 0.4 is true although CInt would make it 0.
bool CBool(const QVariant& v)
{
    return toNumber(v) != 0;
}

QString CStr(const QVariant& v)
{
    if (v.metaType().id() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return v.toString();
}

qint16 BoolToInt(bool b)
{
    return b ? vbTrue : vbFalse;
}

static const QDateTime& epoch()
{
    static const QDateTime e(QDate(1899, 12, 30), QTime(0, 0));
    return e;
}

double DateToSerial(const QDateTime& dt)
{
    // Takes the clock reading as it stands, without converting between time zones.
    const QDateTime local(dt.date(), dt.time());
    const qint64 days = epoch().date().daysTo(local.date());
    const double frac = local.time().msecsSinceStartOfDay() / 86400000.0;
    // Before the epoch the fraction counts forwards from the negative day, as on the original platform.
    return days >= 0 ? days + frac : days - frac;
}

// Truncating towards zero and taking the fraction as positive mirrors DateToSerial: -1.25 is day
// -1 at a quarter of the day, 1899-12-29 06:00.
QDateTime SerialToDate(double serial)
{
    const double whole = std::trunc(serial);
    const double frac = std::fabs(serial - whole);
    const QDate d = epoch().date().addDays(static_cast<qint64>(whole));
    // A fraction just below 1 can round to a full 86400000 ms; addMSecs then carries into the next
    // day.
    const int ms = static_cast<int>(std::llround(frac * 86400000.0));
    return QDateTime(d, QTime(0, 0)).addMSecs(ms);
}

QDateTime CDate(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::QDateTime:
        return v.toDateTime();
    case QMetaType::QDate:
        return v.toDate().startOfDay();
    case QMetaType::QString: {
        const QString t = v.toString().trimmed();
        // The first matching format wins, and slashed dates are day first: 03/04/2024 is 3 April.
        for (const char* f : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd", "dd/MM/yyyy HH:mm:ss", "dd/MM/yyyy"}) {
            const QDateTime dt = QDateTime::fromString(t, QLatin1String(f));
            if (dt.isValid())
                return dt;
        }
        // A time alone is that time on day 0.
        for (const char* f : {"H:mm:ss", "H:mm"}) {
            const QTime tm = QTime::fromString(t, QLatin1String(f));
            if (tm.isValid())
                return QDateTime(epoch().date(), tm);
        }
        // Plain numeric text is taken as a serial, so "1.5" is 1899-12-31 12:00. The prefixes and
        // True/False that textToDouble knows are not accepted here.
        bool ok = false;
        const double d = t.toDouble(&ok);
        if (ok)
            return SerialToDate(d);
        throw VbError(errTypeMismatch);
    }
    default:
        return SerialToDate(toNumber(v));
    }
}

// Collects an optional sign, digits and one point, skipping spaces between them, and stops at the
// first other character: "1 2.5kg" gives 12.5, and "1e5" gives 1.
double Val(const QString& text)
{
    QString digits;
    int i = 0;
    const QString t = text;
    while (i < t.size() && (t[i] == QLatin1Char(' ') || t[i] == QLatin1Char('\t')))
        ++i;
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+')))
        digits += t[i++];
    bool dot = false;
    while (i < t.size()) {
        const QChar c = t[i];
        if (c.isDigit() && c.unicode() < 128)
            digits += c;
        else if (c == QLatin1Char('.') && !dot) {
            dot = true;
            digits += c;
        } else if (c != QLatin1Char(' '))
            break;
        ++i;
    }
    bool ok = false;
    const double d = digits.toDouble(&ok);
    // A lone sign or point, or no digits at all, fails to parse and yields 0.
    return ok ? d : 0;
}

} // namespace vb
