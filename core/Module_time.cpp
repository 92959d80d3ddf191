/*
 * Computes the time between two moments by parsing the four texts, subtracting field by field and
 * borrowing from seconds up to hours. Days are folded into the hours, so the hours can pass 23.
 */
#include "Module_time.h"

#include <QDate>
#include <QRegularExpression>

namespace core {

namespace {

// "h:mm:ss" with an optional AM/PM; false when the text is no time of day.
bool readTime(const QString& text, int& h, int& m, int& s)
{
    // Seconds and the AM/PM mark are optional; missing seconds count as 0.
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?\\s*([AaPp][Mm])?\\s*$"));
    const QRegularExpressionMatch match = re.match(text);
    if (!match.hasMatch())
        return false;
    h = match.captured(1).toInt();
    m = match.captured(2).toInt();
    s = match.captured(3).isEmpty() ? 0 : match.captured(3).toInt();
    const QString ampm = match.captured(4).toUpper();
    if (!ampm.isEmpty()) {
        if (h < 1 || h > 12)
            return false;
        // 12 wraps to 0 first, so 12 AM becomes 0 and 12 PM becomes 12.
        h = (h % 12) + (ampm == QLatin1String("PM") ? 12 : 0);
    }
    return h < 24 && m < 60 && s < 60;
}

QDate readDate(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,2})[/.-](\\d{1,2})[/.-](\\d{4})\\s*$"));
    const QRegularExpressionMatch match = re.match(text);
    if (!match.hasMatch())
        return QDate();
    // The text is day first while QDate takes year, month, day. An impossible date such as
    // 31/2/2001 gives an invalid QDate, which the caller tests.
    return QDate(match.captured(3).toInt(), match.captured(2).toInt(), match.captured(1).toInt());
}

} // namespace

QString TimeDifference(const QString& startTime, const QString& startDate, const QString& endTime,
                       const QString& endDate)
{
    static const QString error = QStringLiteral("ERROR");
    int h1 = 0, m1 = 0, s1 = 0, h2 = 0, m2 = 0, s2 = 0;
    const QDate d1 = readDate(startDate);
    const QDate d2 = readDate(endDate);
    if (!d1.isValid() || !d2.isValid() || !readTime(startTime, h1, m1, s1) || !readTime(endTime, h2, m2, s2))
        return error;
    const qint64 days = d1.daysTo(d2);
    // From 23:59:50 to 00:00:05 the next day: 1 hour, -59 minutes, -45 seconds, which the borrows
    // below turn into 0:0:15.
    qint64 hours = h2 + 24 * days - h1;
    int minutes = m2 - m1;
    int seconds = s2 - s1;
    if (seconds < 0) {
        seconds += 60;
        --minutes;
    }
    if (minutes < 0) {
        minutes += 60;
        --hours;
    }
    // Tested after the borrows, since an end one second early on the same day shows only then, as
    // -1 hours.
    if (days < 0 || hours < 0)
        return error;
    return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes).arg(seconds);
}

} // namespace core
