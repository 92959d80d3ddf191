/*
 * Records start and stop as date serials from a replaceable clock.
 */
#include "SWatch.h"

#include "Convert.h"

namespace Brisquel_Timers {

SWatch::SWatch(QWidget* parent)
    : TimerControl(QStringLiteral("SW"), parent)
    , m_clock([] { return QDateTime::currentDateTime(); })
{
}

double SWatch::Now() const
{
    QDateTime now = m_clock();
    // Drops the milliseconds: 10:00:05.900 becomes 10:00:05.
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    return vb::DateToSerial(now);
}

void SWatch::StartMe()
{
    m_startTime = Now();
    m_stopTime = m_startTime;
    m_timing = true;
}

void SWatch::StopMe()
{
    m_stopTime = Now();
    m_timing = false;
}

double SWatch::StopTime()
{
    if (m_timing)
        m_stopTime = Now();
    return m_stopTime;
}

double SWatch::TimeDiff()
{
    // Goes through StopTime() and not the field, so that a running watch is measured up to the
    // present.
    return m_startTime - StopTime();
}

} // namespace Brisquel_Timers
