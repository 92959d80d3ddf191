#pragma once
// Wait: blocks its caller for WaitTime while the host's event loop keeps running. WaitStop, from a
// handler that runs during the wait, ends the wait at its next pass.
//
// Dates are automation dates: days since 1899-12-30, the fraction being the time of day. Now counts
// whole seconds, so a wait of n seconds ends between n - 1 and n seconds after the call.
#include "TimerControl.h"

namespace Brisquel_Timers {

class Wait : public TimerControl {
    Q_OBJECT
    Q_CLASSINFO("WaitTime", "Wait period in Hours, Minutes, Seconds.")
    Q_PROPERTY(double WaitTime READ WaitTime WRITE putWaitTime)
    Q_PROPERTY(bool Waiting READ Waiting DESIGNABLE false)
public:
    explicit Wait(QWidget* parent = nullptr);

    double WaitTime() const { return m_waitTime; }
    void putWaitTime(double NewWaitTime);
    bool Waiting() const { return m_waiting; }

    // Waits until Now reaches Now + WaitTime or WaitStop is called. While it waits it handles the
    // host's events and sleeps until the next event or the end of the wait, whichever comes first.
    Q_INVOKABLE void DoWait();
    Q_INVOKABLE void GoWait(double NewWaitTime);
    Q_INVOKABLE void WaitStop();

    void InitProperties() override;
    void ReadProperties(const ax::PropertyBag& bag) override;
    void WriteProperties(ax::PropertyBag& bag) const override;

private:
    double m_waitTime = 0;
    bool m_waiting = false;
    bool m_stop = false;
};

} // namespace Brisquel_Timers
