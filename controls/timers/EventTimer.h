#pragma once
// The three event timers STimer, MTimer and HTimer: they raise Timer every Interval seconds,
// minutes or hours, counting on a tick of the host's event loop (the child timer Timer1).
//
// The tick: a disabled timer clears Timing; an enabled one sets Timing, counts one unit, and once
// Value reaches Interval sets Value 0, ends a one-shot timer (Enabled and Timing False, the tick
// stays armed) and raises Timer.
//
// Two choices of this library:
// - Showing the control (or its host window) leaves the tick alone: a host window that is hidden
//   and shown again while its timer runs keeps counting.
// - The tick counts past 32767 without overflowing: Value 32767 plus one unit reaches any
//   Interval, so that tick fires and sets Value 0.
#include <QTimer>
#include <QVariant>

#include "TimerControl.h"

namespace Brisquel_Timers {

class EventTimer : public TimerControl {
    Q_OBJECT
public:
    qint16 Interval() const { return toHost(m_interval); }
    void putInterval(qint16 NewInterval);
    qint16 Value() const { return toHost(m_value); }
    void putValue(qint16 NewValue);
    bool Enabled() const { return m_enabled; }
    void putEnabled(bool NewEnabled);
    bool TimerLoop() const { return m_timerLoop; }
    void putTimerLoop(bool NewLoop);
    bool Timing() const { return m_timing; }

    void InitProperties() override;
    void ReadProperties(const ax::PropertyBag& bag) override;
    void WriteProperties(ax::PropertyBag& bag) const override;

    // One tick of Timer1 (its handler; public so that a caller can drive the count).
    void Timer1_Timer();

signals:
    void Timer();

protected:
    // periodMs: the tick period while armed; enabledWhenNew: Enabled of a new instance.
    EventTimer(const QString& mark, int periodMs, bool enabledWhenNew, QWidget* parent);

    // A host's value (seconds, minutes or hours) as the count of ticks, and back. Errors reach the
    // caller before anything is stored.
    virtual double fromHost(qint16 value) const { return value; }
    virtual qint16 toHost(double count) const { return static_cast<qint16>(count); }
    // The count as saved in the property bag, and read back.
    virtual QVariant toBag(double count) const { return QVariant::fromValue(static_cast<qint16>(count)); }
    virtual double fromBag(const QVariant& saved) const;

private:
    void armOrStop();
    void setTick(int periodMs);

    QTimer* Timer1;
    const int m_period;
    const bool m_enabledWhenNew;
    double m_interval = 0;
    double m_value = 0;
    bool m_enabled = false;
    bool m_timerLoop = false;
    bool m_timing = false;
};

// Counts seconds: a tick every 1000 ms; a new instance is enabled.
class STimer : public EventTimer {
    Q_OBJECT
    Q_CLASSINFO("Interval", "Returns or sets the number of seconds between calls to a STimer control's Timer event.")
    Q_CLASSINFO("Value", "Returns or sets the number of seconds since the last STimer control's Timer event.")
    Q_CLASSINFO("Enabled", "Returns or sets a value that determines whether a form or control can respond to user-generated events.")
    Q_PROPERTY(qint16 Interval READ Interval WRITE putInterval)
    Q_PROPERTY(qint16 Value READ Value WRITE putValue)
    Q_PROPERTY(bool Enabled READ Enabled WRITE putEnabled)
    Q_PROPERTY(bool TimerLoop READ TimerLoop WRITE putTimerLoop)
    Q_PROPERTY(bool Timing READ Timing DESIGNABLE false)
public:
    explicit STimer(QWidget* parent = nullptr);
};

// Counts minutes: a tick every 60000 ms; a new instance is disabled.
class MTimer : public EventTimer {
    Q_OBJECT
    Q_CLASSINFO("Interval", "Returns or sets the number of minutes between calls to a MTimer control's Timer event.")
    Q_CLASSINFO("Value", "Returns or sets the number of minutes since the last MTimer control's Timer event.")
    Q_CLASSINFO("Enabled", "Returns or sets a value that determines whether a form or control can respond to user-generated events.")
    Q_PROPERTY(qint16 Interval READ Interval WRITE putInterval)
    Q_PROPERTY(qint16 Value READ Value WRITE putValue)
    Q_PROPERTY(bool Enabled READ Enabled WRITE putEnabled)
    Q_PROPERTY(bool Timing READ Timing DESIGNABLE false)
    Q_PROPERTY(bool TimerLoop READ TimerLoop WRITE putTimerLoop)
public:
    explicit MTimer(QWidget* parent = nullptr);

protected:
    MTimer(const QString& mark, QWidget* parent);
};

// Counts hours on a minute tick, with the members of MTimer: Interval and Value are held as
// single-precision minutes; puts take hours (hours x 60 must fit 16 bits, else Overflow and nothing
// changes) and gets return whole hours, truncated toward zero.
class HTimer : public MTimer {
    Q_OBJECT
    Q_CLASSINFO("Interval", "Returns or sets the number of hours between calls to a HTimer control's Timer event.")
    Q_CLASSINFO("Value", "Returns or sets the number of hours since the last HTimer control's Timer event.")
public:
    explicit HTimer(QWidget* parent = nullptr);

protected:
    double fromHost(qint16 hours) const override;
    qint16 toHost(double minutes) const override;
    QVariant toBag(double minutes) const override { return QVariant::fromValue(static_cast<float>(minutes)); }
    double fromBag(const QVariant& saved) const override;
};

} // namespace Brisquel_Timers
