/*
 * Splits each reading into a whole second, whose local form is cached, and the milliseconds left
 * over, added on return.
 */
#include "LocalClock.h"

#include <QDateTime>

namespace app {

LocalClock::LocalClock(std::function<qint64()> utcMs)
    : m_utcMs(std::move(utcMs))
{
}

LocalDateTime LocalClock::now()
{
    const qint64 ms = m_utcMs ? m_utcMs() : QDateTime::currentMSecsSinceEpoch();
    // Rounds down before 1970 too: -1 gives second -1 and remainder 999, never a negative one.
    const qint64 second = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    if (!m_valid || second != m_second) {
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(second * 1000, Qt::LocalTime);
        m_atSecond = {local.date(), local.time()};
        m_second = second;
        m_valid = true;
    }
    return {m_atSecond.date, m_atSecond.time.addMSecs(int(ms - second * 1000))};
}

LocalDateTime localNow()
{
    thread_local LocalClock clock; // each thread its own, so no lock is taken
    return clock.now();
}

} // namespace app
