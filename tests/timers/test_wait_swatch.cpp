// The Wait and SWatch controls: waits ended by time and by WaitStop, the processor left idle while
// waiting, and stopwatch readings on a clock the test sets.
#include <QDateTime>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>
#include <ctime>

#include "Ax.h"
#include "Convert.h"
#include "SWatch.h"
#include "VbError.h"
#include "Wait.h"

using namespace Brisquel_Timers;

namespace {

// Exercises the controls directly as C++ objects. Times are Date serials counted in days, so a
// second is 1/86400. The Wait tests run in real time: GoWait and DoWait block the caller but still
// deliver events, so handlers are queued on QTimers before the call and what they saw is checked
// after it returns. The SWatch readings instead come from a lambda over a local date, which the
// test moves forward without waiting.
constexpr double Second = 1.0 / 86400;

// Adds up processor time over the threads of the process, so the difference of two readings shows
// work done and not time passed: sleeping adds almost nothing, a busy loop about a second per
// second.
double processCpuSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

} // namespace

class TestWaitSWatch : public QObject {
    Q_OBJECT
private slots:
    void noWaitReturnsAtOnce_data();
    void noWaitReturnsAtOnce();
    void waitEndsByTimeAndIdles();
    void waitStopFromHandler();
    void innerWaitDuringWait();
    void waitTimeBeyondDatesOverflows();
    void waitTimeSaved();
    void newStopwatch();
    void stopwatchReadings();
    void stopwatchRestartAndWholeSeconds();
};

void TestWaitSWatch::noWaitReturnsAtOnce_data()
{
    QTest::addColumn<double>("waitTime");
    QTest::newRow("zero") << 0.0;
    // A negative time puts the end before the start, so the wait is already over when it begins.
    QTest::newRow("negative") << -5 * Second;
}

void TestWaitSWatch::noWaitReturnsAtOnce()
{
    QFETCH(double, waitTime);
    Wait w;
    w.InitProperties();
    bool sawWaiting = false;
    // Queued before the call: if GoWait delivered events with Waiting set, this handler would see
    // it. The test passes whether the handler runs with Waiting False or does not run at all.
    QTimer::singleShot(0, &w, [&] { sawWaiting = w.Waiting(); });
    QElapsedTimer clock;
    clock.start();
    w.GoWait(waitTime);
    QVERIFY(clock.elapsed() < 100);
    QVERIFY(!w.Waiting());
    QVERIFY(!sawWaiting);
    // The time is stored even when there is nothing to wait for, and a negative one is not clipped
    // to zero.
    QCOMPARE(w.WaitTime(), waitTime);
}

// A WaitStop before the wait changes nothing; a 2-second wait ends by time between one and two
// seconds later, handles events meanwhile and leaves the processor idle.
void TestWaitSWatch::waitEndsByTimeAndIdles()
{
    Wait w;
    w.InitProperties();
    w.WaitStop();
    QSignalSpy changed(&w, &ax::AxControl::propertyChanged);
    bool sawWaiting = false;
    int ticks = 0;
    QTimer other;
    connect(&other, &QTimer::timeout, &w, [&] {
        ++ticks;
        // Once true it stays true, so a later tick cannot erase the sighting.
        sawWaiting = sawWaiting || w.Waiting();
    });
    other.start(100);

    QElapsedTimer clock;
    clock.start();
    const double cpuBefore = processCpuSeconds();
    w.GoWait(2 * Second);
    const double cpu = processCpuSeconds() - cpuBefore;
    const qint64 elapsed = clock.elapsed();
    qInfo("2-second wait: %lld ms elapsed, %.3f s of processor time", elapsed, cpu);

    // The range fits an end counted from a whole second: a wait begun at 12:00:00.900 and ending
    // at 12:00:02 lasts 1.1 seconds. The limits add 10 ms of slack below and 100 ms above.
    QVERIFY2(elapsed >= 990 && elapsed <= 2100, qPrintable(QString::number(elapsed)));
    // A loop that polled without sleeping would use at least about a second here.
    QVERIFY2(cpu < 0.2, qPrintable(QString::number(cpu)));
    // The shortest accepted wait, 990 ms, has room for nine ticks of 100 ms, and one may be lost.
    QVERIFY(ticks >= 8);
    QVERIFY(sawWaiting);
    QVERIFY(!w.Waiting());
    // The single notification comes from GoWait storing its time; Waiting going on and off, and
    // the earlier WaitStop, announce nothing.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toString(), QStringLiteral("WaitTime"));
}

void TestWaitSWatch::waitStopFromHandler()
{
    Wait w;
    w.InitProperties();
    // DoWait takes no argument and uses this stored time. Thirty seconds is far beyond the
    // one-second limit below, so an early return can only come from WaitStop.
    w.putWaitTime(30 * Second);
    bool waitingInHandler = false;
    QTimer::singleShot(300, &w, [&] {
        waitingInHandler = w.Waiting();
        w.WaitStop();
    });
    QElapsedTimer clock;
    clock.start();
    w.DoWait();
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(waitingInHandler);
    QVERIFY(!w.Waiting());
}

// A handler that runs during a wait starts a second wait on the same control: the inner wait ends
// with Waiting False and the outer one goes on with its own end, until WaitStop.
void TestWaitSWatch::innerWaitDuringWait()
{
    Wait w;
    w.InitProperties();
    // Both flags start with the value that fails, so a handler that never ran cannot pass the
    // test.
    bool waitingAfterInner = true;
    bool waitingAgain = false;
    QTimer::singleShot(100, &w, [&] {
        // GoWait also stores 0 in WaitTime, so the outer wait must keep the end it worked out at
        // its start. Reading WaitTime again would finish it before the handler at 250 ms could see
        // Waiting True.
        w.GoWait(0);
        waitingAfterInner = w.Waiting();
    });
    QTimer::singleShot(250, &w, [&] {
        waitingAgain = w.Waiting();
        w.WaitStop();
    });
    QElapsedTimer clock;
    clock.start();
    w.GoWait(30 * Second);
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!waitingAfterInner);
    QVERIFY(waitingAgain);
    QVERIFY(!w.Waiting());
}

void TestWaitSWatch::waitTimeBeyondDatesOverflows()
{
    Wait w;
    w.InitProperties();
    // Storing the value must succeed, as this call is outside the try; the error is due only when
    // DoWait works out the end. Date serials stop at the year 9999, below three million days.
    w.putWaitTime(1e12);
    try {
        w.DoWait();
        QFAIL("no error");
    } catch (const vb::VbError& e) {
        QCOMPARE(e.number(), 6);
    }
    // The failed start must not leave Waiting set.
    QVERIFY(!w.Waiting());
}

void TestWaitSWatch::waitTimeSaved()
{
    Wait w;
    w.InitProperties();
    ax::PropertyBag bag;
    w.WriteProperties(bag);
    QVERIFY(!bag.contains(QStringLiteral("WaitTime"))); // time zero is the default

    w.putWaitTime(90 * Second);
    w.WriteProperties(bag);
    Wait again;
    // ReadProperties takes the place of InitProperties on a loaded control, and with an empty bag
    // it must supply the default itself.
    again.ReadProperties(bag);
    QCOMPARE(again.WaitTime(), 90 * Second);

    Wait missing;
    missing.ReadProperties(ax::PropertyBag());
    QCOMPARE(missing.WaitTime(), 0.0);
}

void TestWaitSWatch::newStopwatch()
{
    SWatch s;
    // Before the first StartMe the readings are plain zeros and do not follow the clock.
    QCOMPARE(s.StartTime(), 0.0);
    QCOMPARE(s.StopTime(), 0.0);
    QCOMPARE(s.TimeDiff(), 0.0);
    QVERIFY(!s.Timing());
}

void TestWaitSWatch::stopwatchReadings()
{
    QDateTime now(QDate(2026, 3, 14), QTime(21, 15, 0));
    SWatch s;
    // The lambda holds now by reference, so assigning to now moves the stopwatch's time.
    s.setClock([&] { return now; });
    const double start = vb::DateToSerial(now);

    s.StartMe();
    QVERIFY(s.Timing());
    QCOMPARE(s.StartTime(), start);
    QCOMPARE(s.StopTime(), start);

    now = now.addSecs(90);
    // Serials near 46000 lose digits when subtracted, hence a tolerance of 1e-9 days, about 0.09
    // ms. While timing, StopTime follows the clock.
    QVERIFY(qAbs(s.TimeDiff() - (-90 * Second)) < 1e-9);
    QCOMPARE(s.StopTime(), vb::DateToSerial(now));

    now = now.addSecs(5);
    s.StopMe();
    QVERIFY(!s.Timing());
    // Time passing after StopMe must not count: the stop stays at 21:16:35, which is 90 + 5
    // seconds after the start.
    now = now.addSecs(600);
    QCOMPARE(s.StopTime(), vb::DateToSerial(QDateTime(QDate(2026, 3, 14), QTime(21, 16, 35))));
    QVERIFY(qAbs(s.TimeDiff() - (-95 * Second)) < 1e-9);
    QCOMPARE(s.StartTime(), start);
}

void TestWaitSWatch::stopwatchRestartAndWholeSeconds()
{
    QDateTime now(QDate(2026, 3, 14), QTime(23, 59, 59, 900));
    SWatch s;
    s.setClock([&] { return now; });
    s.StartMe();
    QCOMPARE(s.StartTime(), vb::DateToSerial(QDateTime(QDate(2026, 3, 14), QTime(23, 59, 59))));

    now = QDateTime(QDate(2026, 3, 15), QTime(0, 1, 0, 200)); // over midnight
    // Fractions are dropped from both readings: 23:59:59 to 00:01:00 is 61 seconds, although 60.3
    // really passed. The serial includes the date, so midnight needs no special handling.
    QVERIFY(qAbs(s.TimeDiff() - (-61 * Second)) < 1e-9);

    s.StartMe(); // restarts
    QCOMPARE(s.TimeDiff(), 0.0);
    QCOMPARE(s.StartTime(), vb::DateToSerial(QDateTime(QDate(2026, 3, 15), QTime(0, 1, 0))));
}

QTEST_MAIN(TestWaitSWatch)
#include "test_wait_swatch.moc"
