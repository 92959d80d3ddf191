// The frame budget the sliced workers share: what a frame leaves after each slice, and when the next
// frame's share comes, on a clock the test moves by hand.
#include <QtTest>

#include "program/FrameBudget.h"

class TestFrameBudget : public QObject {
    Q_OBJECT

private slots:
    void slicesShareOneFrame()
    {
        qint64 now = 0;
        const qint64 frame = 16000000;
        app::FrameBudget budget([&] { return now; }, frame);
        QCOMPARE(budget.shareNs(), frame / 2);
        QCOMPARE(budget.leftNs(), frame / 2);
        QCOMPARE(budget.msToNextFrame(), 0);

        // Two workers in the same frame: the second gets what the first left.
        budget.spend(3000000);
        now += 3000000;
        QCOMPARE(budget.leftNs(), frame / 2 - 3000000);
        budget.spend(5000000);
        now += 5000000;
        QCOMPARE(budget.leftNs(), 0);
        QCOMPARE(budget.msToNextFrame(), 8); // the frame began at 0 and lasts 16 ms

        // The next frame gives a whole share again.
        now = frame;
        QCOMPARE(budget.leftNs(), frame / 2);
    }

    void aLongSliceSpendsTheFrameItEndsIn()
    {
        qint64 now = 0;
        const qint64 frame = 16000000;
        app::FrameBudget budget([&] { return now; }, frame);
        QCOMPARE(budget.leftNs(), frame / 2);
        // A slice that ran past its frame (one item took long) counts in the frame it ended in, so
        // the window gets its part of that frame before the next slice.
        now = 20000000;
        budget.spend(20000000);
        QCOMPARE(budget.leftNs(), 0);
        QCOMPARE(budget.msToNextFrame(), 16);
        now = 36000000;
        QCOMPARE(budget.leftNs(), frame / 2);
    }

    void aStepThatNeedsAWholeShareWaitsForAFreshFrame()
    {
        qint64 now = 0;
        const qint64 frame = 16000000;
        app::FrameBudget budget([&] { return now; }, frame);
        QCOMPARE(budget.msToFreshFrame(), 0);
        budget.spend(1000000);
        now = 1000000;
        QVERIFY(budget.leftNs() > 0);
        QCOMPARE(budget.msToFreshFrame(), 15); // something of this frame is spent
        now = frame;
        QCOMPARE(budget.msToFreshFrame(), 0);
    }

    void idleTimeIsNoCredit()
    {
        qint64 now = 0;
        const qint64 frame = 16000000;
        app::FrameBudget budget([&] { return now; }, frame);
        budget.spend(1000000);
        now = 1000000000; // a second without work
        QCOMPARE(budget.leftNs(), frame / 2);
        budget.spend(frame / 2);
        QCOMPARE(budget.leftNs(), 0);
    }
};

QTEST_GUILESS_MAIN(TestFrameBudget)
#include "test_frame_budget.moc"
