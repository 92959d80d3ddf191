#include "Wait.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QTimer>
#include <climits>

#include "Convert.h"
#include "VbError.h"

namespace Brisquel_Timers {

namespace {

constexpr qint64 MsPerDay = 86400000;
// The range of an automation date: 1 January 100 to 31 December 9999.
constexpr double FirstDate = -657434.0;
constexpr double LastDate = 2958465.999988426;

qint64 wholeSeconds(qint64 ms)
{
    return ms - ((ms % 1000) + 1000) % 1000;
}

} // namespace

Wait::Wait(QWidget* parent)
    : TimerControl(QStringLiteral("W"), parent)
{
}

void Wait::putWaitTime(double NewWaitTime)
{
    m_waitTime = NewWaitTime;
    PropertyChanged(QStringLiteral("WaitTime"));
}

void Wait::DoWait()
{
    m_stop = false;

    const QDateTime start = QDateTime::currentDateTime();
    const double endDate = vb::DateToSerial(start) + m_waitTime;
    if (!(endDate >= FirstDate && endDate <= LastDate))
        throw vb::VbError(vb::errOverflow); // End lies outside the dates
    const qint64 startMs = start.toMSecsSinceEpoch();
    const qint64 end = wholeSeconds(startMs) + qRound64(m_waitTime * MsPerDay);
    // The clock's second count reaches End at this moment.
    const qint64 endReached = wholeSeconds(end + 999);

    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    for (;;) {
        const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
        if (wholeSeconds(nowMs) >= end)
            break;
        m_waiting = true;
        // Handle what is pending, then sleep until the next event or the end of the wait.
        wake.start(static_cast<int>(qMin<qint64>(endReached - nowMs, INT_MAX)));
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (m_stop)
            break;
    }
    m_waiting = false;
}

void Wait::GoWait(double NewWaitTime)
{
    putWaitTime(NewWaitTime);
    DoWait();
}

void Wait::WaitStop()
{
    m_stop = true;
}

void Wait::InitProperties()
{
    m_waitTime = 0;
}

void Wait::ReadProperties(const ax::PropertyBag& bag)
{
    m_waitTime = vb::CDbl(bag.ReadProperty(QStringLiteral("WaitTime"), 0.0));
}

void Wait::WriteProperties(ax::PropertyBag& bag) const
{
    bag.WriteProperty(QStringLiteral("WaitTime"), m_waitTime, 0.0);
}

} // namespace Brisquel_Timers
