/*
 * Counts ticks of a child QTimer up to an interval and then raises an event. Property puts and bag
 * reads store their fields first and then let armOrStop bring the tick into line with them. The
 * count and interval are held in ticks; the virtual conversions translate between these and the
 * host's units, which is how an hour timer runs on a minute tick.
 */
#include "EventTimer.h"

#include <cmath>

#include "Convert.h"
#include "VbError.h"

namespace Brisquel_Timers {

EventTimer::EventTimer(const QString& mark, int periodMs, bool enabledWhenNew, QWidget* parent)
    : TimerControl(mark, parent)
    , Timer1(new QTimer(this))
    , m_period(periodMs)
    , m_enabledWhenNew(enabledWhenNew)
{
    Timer1->setObjectName(QStringLiteral("Timer1"));
    connect(Timer1, &QTimer::timeout, this, &EventTimer::Timer1_Timer);
}

void EventTimer::setTick(int periodMs)
{
    if (periodMs == 0)
        Timer1->stop();
    else
        Timer1->start(periodMs); // (re)starts the period from now
}

// Arms the tick for a positive Interval while enabled, stops it for Interval 0, and stops it and
// clears Value while disabled.
void EventTimer::armOrStop()
{
    // Arming a tick that already runs restarts its period, so putting Interval or Enabled again
    // delays the next tick by up to one period.
    if (m_interval > 0 && m_enabled)
        setTick(m_period);
    if (m_interval == 0)
        setTick(0);
    if (!m_enabled) {
        setTick(0);
        m_value = 0;
    }
}

void EventTimer::putInterval(qint16 NewInterval)
{
    m_interval = fromHost(NewInterval);
    armOrStop();
    // Needed for an enabled timer, whose Value armOrStop leaves alone.
    if (m_interval == 0)
        m_value = 0;
    PropertyChanged(QStringLiteral("Interval"));
}

void EventTimer::putValue(qint16 NewValue)
{
    m_value = fromHost(NewValue);
    PropertyChanged(QStringLiteral("Value"));
}

void EventTimer::putEnabled(bool NewEnabled)
{
    m_enabled = NewEnabled;
    armOrStop(); // enabling keeps Value: counting resumes from it
    PropertyChanged(QStringLiteral("Enabled"));
}

void EventTimer::putTimerLoop(bool NewLoop)
{
    m_timerLoop = NewLoop;
    PropertyChanged(QStringLiteral("TimerLoop"));
}

void EventTimer::Timer1_Timer()
{
    if (!m_enabled) {
        m_timing = false;
        return;
    }
    m_timing = true;
    m_value += 1; // counted wide: 32767 + 1 reaches any Interval instead of overflowing
    // With Interval 3, ticks bring Value to 1 and 2, and the third fires. If Interval was lowered
    // below Value, the next tick fires.
    if (m_value < m_interval)
        return;
    m_value = 0;
    if (!m_timerLoop) {
        m_enabled = false; // the tick stays armed and finds the timer disabled from now on
        m_timing = false;
    }
    // Raised last, so a handler that sets Enabled or Value again is not overwritten by this tick.
    emit Timer();
}

void EventTimer::InitProperties()
{
    m_value = 0;
    m_interval = 0;
    setTick(0);
    // An enabled new instance still has no tick, because Interval is 0 until a put or a bag read.
    m_enabled = m_enabledWhenNew;
    m_timerLoop = false;
    m_timing = false;
}

double EventTimer::fromBag(const QVariant& saved) const
{
    return vb::CInt(saved);
}

void EventTimer::ReadProperties(const ax::PropertyBag& bag)
{
    m_interval = fromBag(bag.ReadProperty(QStringLiteral("Interval"), toBag(0)));
    m_value = fromBag(bag.ReadProperty(QStringLiteral("Value"), toBag(0)));
    m_enabled = vb::CBool(bag.ReadProperty(QStringLiteral("Enabled"), true));
    m_timerLoop = vb::CBool(bag.ReadProperty(QStringLiteral("TimerLoop"), true));
    // Runs after all fields are read, since it needs both Interval and Enabled; a disabled timer
    // loses its saved Value here.
    armOrStop();
}

void EventTimer::WriteProperties(ax::PropertyBag& bag) const
{
    bag.WriteProperty(QStringLiteral("Interval"), toBag(m_interval), toBag(0));
    bag.WriteProperty(QStringLiteral("Value"), toBag(m_value), toBag(0));
    bag.WriteProperty(QStringLiteral("Enabled"), m_enabled, true);
    bag.WriteProperty(QStringLiteral("TimerLoop"), m_timerLoop, true);
}

STimer::STimer(QWidget* parent)
    : EventTimer(QStringLiteral("S"), 1000, true, parent)
{
}

MTimer::MTimer(QWidget* parent)
    : MTimer(QStringLiteral("M"), parent)
{
}

MTimer::MTimer(const QString& mark, QWidget* parent)
    : EventTimer(mark, 60000, false, parent)
{
}

HTimer::HTimer(QWidget* parent)
    : MTimer(QStringLiteral("H"), parent)
{
}

double HTimer::fromHost(qint16 hours) const
{
    // 546 hours give 32760 minutes and pass; 547 give 32820 and throw.
    const int minutes = hours * 60; // a 16-bit product: beyond 546 hours it overflows
    if (minutes < -32768 || minutes > 32767)
        throw vb::VbError(vb::errOverflow);
    return static_cast<float>(minutes);
}

qint16 HTimer::toHost(double minutes) const
{
    // 90 minutes read as 1 hour, and -90 as -1. The negated range test below also rejects NaN.
    const double hours = std::trunc(minutes / 60);
    if (!(hours >= -32768 && hours <= 32767))
        throw vb::VbError(vb::errOverflow);
    return static_cast<qint16>(hours);
}

double HTimer::fromBag(const QVariant& saved) const
{
    return vb::CSng(saved);
}

} // namespace Brisquel_Timers
