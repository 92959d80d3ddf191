/*
 * Keeps account of the time spent in the current frame, on which the waits and the remaining share
 * are based. Each public query or charge first rolls the account over if the frame has ended, so
 * callers need no reset. A slice that overruns its share simply leaves nothing until the next
 * frame.
 */
#include "FrameBudget.h"

#include <QGuiApplication>
#include <QScreen>

namespace app {

FrameBudget::FrameBudget(std::function<qint64()> clockNs, qint64 frameNs)
    : m_clockNs(std::move(clockNs))
    , m_frameNs(frameNs)
{
    m_clock.start();
}

qint64 FrameBudget::now() const
{
    return m_clockNs ? m_clockNs() : m_clock.nsecsElapsed();
}

qint64 FrameBudget::frameNs() const
{
    if (m_frameNs > 0)
        return m_frameNs;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal rate = screen ? screen->refreshRate() : 60;
    return rate > 0 ? qint64(1e9 / rate) : 16666667;
}

void FrameBudget::roll()
{
    const qint64 t = now();
    if (!m_started || t - m_frameStart >= frameNs()) {
        // A frame begins with the first slice after the last frame is over: idle time is no credit.
        m_started = true;
        m_frameStart = t;
        m_spent = 0;
    }
}

qint64 FrameBudget::leftNs()
{
    roll();
    return qMax<qint64>(0, shareNs() - m_spent);
}

void FrameBudget::spend(qint64 ns)
{
    roll();
    m_spent += qMax<qint64>(0, ns);
}

int FrameBudget::msToNextFrame()
{
    return leftNs() > 0 ? 0 : msToFrameEnd();
}

int FrameBudget::msToFreshFrame()
{
    roll();
    return m_spent == 0 ? 0 : msToFrameEnd();
}

int FrameBudget::msToFrameEnd() const
{
    const qint64 rest = m_frameStart + frameNs() - now();
    // Rounds up so that a timer doesn't fire before the frame ends: 4,200,000 ns left gives 5 ms,
    // and an ended frame still gives 1.
    return int(qMax<qint64>(1, (rest + 999999) / 1000000));
}

FrameBudget& frameBudget()
{
    static FrameBudget budget;
    return budget;
}

} // namespace app
