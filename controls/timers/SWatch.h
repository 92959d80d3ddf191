#pragma once
// SWatch: a stopwatch recording the start and stop times (automation dates, whole seconds).
// TimeDiff is StartTime minus StopTime: zero or negative, its magnitude the time measured.
#include <QDateTime>
#include <functional>

#include "TimerControl.h"

namespace Brisquel_Timers {

class SWatch : public TimerControl {
    Q_OBJECT
    Q_PROPERTY(double StartTime READ StartTime DESIGNABLE false)
    Q_PROPERTY(double StopTime READ StopTime DESIGNABLE false)
    Q_PROPERTY(double TimeDiff READ TimeDiff DESIGNABLE false)
    Q_PROPERTY(bool Timing READ Timing DESIGNABLE false)
public:
    explicit SWatch(QWidget* parent = nullptr);

    double StartTime() const { return m_startTime; }
    // While running, the reading first moves StopTime to Now.
    double StopTime();
    double TimeDiff();
    bool Timing() const { return m_timing; }

    Q_INVOKABLE void StartMe();
    Q_INVOKABLE void StopMe();

    // The local clock the stopwatch reads (the system clock unless replaced).
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

private:
    double Now() const;

    std::function<QDateTime()> m_clock;
    double m_startTime = 0;
    double m_stopTime = 0;
    bool m_timing = false;
};

} // namespace Brisquel_Timers
