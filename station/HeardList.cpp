/*
 * Turns received lines into rows of the heard list. HeardList() filters out lines that cannot
 * begin with a callsign, splits the rest at ">" and passes the parts to SaveHeardList(), which
 * gives the first one to the store. The parts stay in a static list shared through strHeardList(),
 * and a line refused by its first character leaves the previous parts there.
 */
#include "HeardList.h"

#include <QDateTime>

#include "VbError.h"
#include "core/FrameChars.h"
#include "core/Logs.h"
#include "core/Notices.h"
#include "core/SettingsStore.h"
#include "program/LocalClock.h"

using namespace core;

namespace station {

HeardListStore::HeardListStore()
    : m_table(QStringLiteral("HeardList"), {QStringLiteral("Callsign"), QStringLiteral("Time"), QStringLiteral("Date")})
{
}

QString HeardListStore::store(const QString& callsign)
{
    // Emitted before the insert, so directly connected slots finish their work before the new row
    // exists.
    emit storing();
    // One look at the clock for both: a row stored at midnight has the date of its time.
    const app::LocalDateTime now = app::localNow();
    // The values must stay in the column order given to the constructor: Callsign, Time, Date.
    const QString failure = m_table.insert({callsign, now.time, now.date});
    if (!failure.isEmpty())
        core::ReportNotStored(QStringLiteral("Save Heard List: "), QStringLiteral("Heard station ") + callsign, failure);
    return failure;
}

QStringList& strHeardList()
{
    static QStringList parts;
    return parts;
}

void HeardList(const QString& line)
{
    try {
        // NMEA sentences, e-mail relay lines and control frames are no callsigns.
        if (line.startsWith(QLatin1Char('$')) || line.startsWith(ESC) || line.startsWith(ENQ))
            return;
        // An empty text has no parts at all.
        strHeardList() = line.isEmpty() ? QStringList() : line.split(QLatin1Char('>'));
        // An empty line ends up here and is treated as a subscript error, which the catch below
        // logs when the error log is on.
        if (strHeardList().isEmpty())
            throw vb::VbError(vb::errSubscript);
        const QString& first = strHeardList().front();
        // "AB1CDE>hello" gives a first part of six characters and goes on; a first part of eight
        // or more is refused.
        if (first.size() > 7)
            return;
        if (first.contains(QLatin1Char('\n')) || first.contains(QLatin1Char('\r')))
            return;
        SaveHeardList(strHeardList());
    } catch (const vb::VbError& e) {
        if (SettingIs1(keys::ErrorLog)) {
            SaveLog(TimeText(), QStringLiteral("HeardList Error"), e.description());
            SaveLog(TimeText(), QStringLiteral("HeardList Response Buffer"), line);
            SaveLog(TimeText(), QStringLiteral("HeardList Response strHeardList"), QString());
        }
    }
}

// HeardList() never passes an empty list; the check protects front() for other callers.
void SaveHeardList(const QStringList& parts)
{
    if (parts.isEmpty()) {
        SaveLogIfEnabled(QStringLiteral("Save Heard List: "), vb::VbError(vb::errSubscript).description());
        return;
    }
    heardListStore().store(parts.front());
}

} // namespace station
