#pragma once
// One budget per screen frame for the work the program does in slices between the event loop's other
// work (a burst of messages from the MCS server shown, the chat view taking lines in and trimming its
// oldest). Every such worker takes its slices from the same budget, so that together they hold the
// event loop for at most part of each frame, however many of them are busy: the windows still paint
// and take input at the screen's pace. Main thread only.
//
//   app::FrameBudget& budget = app::frameBudget();
//   const qint64 left = budget.leftNs();
//   if (left <= 0) { timer.start(budget.msToNextFrame()); return; }
//   QElapsedTimer t; t.start();
//   while (more() && t.nsecsElapsed() < left) doOne();
//   budget.spend(t.nsecsElapsed());
//   if (more()) timer.start(0);
#include <QElapsedTimer>
#include <QtGlobal>

#include <functional>

namespace app {

class FrameBudget {
public:
    // clockNs gives the time in nanoseconds (a monotonic clock when empty); frameNs the frame's
    // length (the primary screen's when 0).
    explicit FrameBudget(std::function<qint64()> clockNs = {}, qint64 frameNs = 0);

    // What is left of the current frame's share for a slice starting now; 0 when it is spent.
    qint64 leftNs();
    // Counts a slice's time against the current frame's share.
    void spend(qint64 ns);
    // Milliseconds until the next frame's share can be taken; 0 when some is left now.
    int msToNextFrame();
    // Milliseconds until a frame begins of which nothing is spent; 0 when nothing of this one is. For
    // a step that cannot be cut smaller and needs a frame's share alone.
    int msToFreshFrame();

    // The length of a frame, and the part of it the slices may take in all: the rest is the
    // window's, to paint and to take input.
    qint64 frameNs() const;
    qint64 shareNs() const { return frameNs() / 2; }

private:
    qint64 now() const;
    void roll(); // starts a new frame when the current one is over
    int msToFrameEnd() const;

    std::function<qint64()> m_clockNs;
    qint64 m_frameNs;
    QElapsedTimer m_clock;
    qint64 m_frameStart = 0;
    qint64 m_spent = 0; // in the current frame
    bool m_started = false;
};

// The program's budget, shared by every sliced worker.
FrameBudget& frameBudget();

} // namespace app
