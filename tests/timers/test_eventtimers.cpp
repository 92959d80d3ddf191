// The event timers STimer, MTimer and HTimer: counting driven tick by tick, the put rules, the hours
// of HTimer, the saved state and one real-time run.
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "Ax.h"
#include "Convert.h"
#include "EventTimer.h"
#include "VbError.h"

using namespace Brisquel_Timers;

namespace {

// Any kind other than STimer and MTimer gives an HTimer, a misspelt one too. The caller owns the
// timer even when it has a parent, so it must be destroyed before that parent.
std::unique_ptr<EventTimer> make(const QString& kind, QWidget* parent = nullptr)
{
    std::unique_ptr<EventTimer> t;
    if (kind == QLatin1String("STimer"))
        t = std::make_unique<STimer>(parent);
    else if (kind == QLatin1String("MTimer"))
        t = std::make_unique<MTimer>(parent);
    else
        t = std::make_unique<HTimer>(parent);
    t->InitProperties(); // a new instance, as a container creates it
    return t;
}

// The hosts' start: TimerLoop, then Interval, then Enabled True.
void start(EventTimer& t, bool loop, qint16 interval)
{
    t.putTimerLoop(loop);
    t.putInterval(interval);
    // MTimer and HTimer start disabled and arm their tick here; a new STimer is already enabled
    // and arms as soon as Interval is positive.
    t.putEnabled(true);
}

// Finds the inner QTimer by its object name. The tests use it to see whether the tick is armed and
// at what period, and they dereference the result unchecked, so the name Timer1 has to stay.
QTimer* tick(EventTimer& t)
{
    return t.findChild<QTimer*>(QStringLiteral("Timer1"));
}

// One character per flag, to be compared with one position of the timing and enabled strings in
// sequence_data().
QString flag(bool b)
{
    return b ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

// Except in realTimeOneShot(), the tests call Timer1_Timer() themselves, one call standing for one
// elapsed period. They do not wait in an event loop between calls, so the armed QTimer adds no
// ticks of its own and the counts are exact. Qt Test runs a slot once for each row of the _data
// slot of the same name.
class TestEventTimers : public QObject {
    Q_OBJECT
private slots:
    void sequence_data();
    void sequence();
    void timerHandlerRearmsOneShot();
    void tickPeriod_data();
    void tickPeriod();
    void intervalZeroStopsAndResetsValue();
    void enabledWithIntervalZeroWaitsForInterval();
    void enablingKeepsValueDisablingClearsIt();
    void valueAtOrAboveIntervalFiresNextTick_data();
    void valueAtOrAboveIntervalFiresNextTick();
    void smallerIntervalOnRunningTimerFiresNextTick();
    void putNotifiesAfterStoring_data();
    void putNotifiesAfterStoring();
    void hoursCountInMinutes();
    void hoursOverflow_data();
    void hoursOverflow();
    void newInstance_data();
    void newInstance();
    void loadedFromBagWithoutFlags();
    void loadingArmsOrStops_data();
    void loadingArmsOrStops();
    void savedStateRoundTrip();
    void showingHostKeepsCounting();
    void sizeIsFixed();
    void realTimeOneShot();
};

// Value, Timing, Enabled and the events after each tick, for loop and one-shot timers.
void TestEventTimers::sequence_data()
{
    // The lists hold one entry per tick and the two strings one character per tick, so all four
    // must be equally long within a row.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("loop");
    QTest::addColumn<int>("interval");
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<QList<int>>("events"); // events raised so far
    QTest::addColumn<QString>("timing");
    QTest::addColumn<QString>("enabled");

    // With Interval 3 the third tick reaches the limit: the event is raised and Value goes back to
    // 0 instead of showing 3. The seventh tick is the first of the third round.
    QTest::newRow("STimer loop 3") << "STimer" << true << 3 << QList<int>{1, 2, 0, 1, 2, 0, 1}
                                   << QList<int>{0, 0, 1, 1, 1, 2, 2} << "1111111" << "1111111";
    QTest::newRow("MTimer loop 1") << "MTimer" << true << 1 << QList<int>{0, 0, 0}
                                   << QList<int>{1, 2, 3} << "111" << "111";
    // The third tick raises the only event and clears Enabled and Timing; the fourth and fifth
    // change nothing.
    QTest::newRow("STimer one-shot 3") << "STimer" << false << 3 << QList<int>{1, 2, 0, 0, 0}
                                       << QList<int>{0, 0, 1, 1, 1} << "11000" << "11000";
    QTest::newRow("MTimer one-shot 2") << "MTimer" << false << 2 << QList<int>{1, 0, 0}
                                       << QList<int>{0, 1, 1} << "100" << "100";
    // Two ticks are two minutes of a 60-minute interval: no event yet, Value still shows 0 whole
    // hours and both flags stay set.
    QTest::newRow("HTimer one-shot 1") << "HTimer" << false << 1 << QList<int>{0, 0}
                                       << QList<int>{0, 0} << "11" << "11";
}

void TestEventTimers::sequence()
{
    QFETCH(QString, kind);
    QFETCH(bool, loop);
    QFETCH(int, interval);
    QFETCH(QList<int>, values);
    QFETCH(QList<int>, events);
    QFETCH(QString, timing);
    QFETCH(QString, enabled);

    auto t = make(kind);
    QSignalSpy fired(t.get(), &EventTimer::Timer);
    start(*t, loop, static_cast<qint16>(interval));
    QVERIFY(tick(*t)->isActive());
    for (int i = 0; i < values.size(); ++i) {
        t->Timer1_Timer();
        QCOMPARE(t->Value(), values[i]);
        QCOMPARE(fired.count(), events[i]);
        QCOMPARE(flag(t->Timing()), timing.mid(i, 1));
        QCOMPARE(flag(t->Enabled()), enabled.mid(i, 1));
    }
    QVERIFY(tick(*t)->isActive()); // a finished one-shot keeps its tick armed
}

void TestEventTimers::timerHandlerRearmsOneShot()
{
    auto t = make(QStringLiteral("STimer"));
    int events = 0;
    // The handler runs inside Timer1_Timer(), in the middle of the tick that fires. Its put of
    // Enabled must survive that tick: if the control cleared the flag after raising the event, the
    // second round would never start.
    connect(t.get(), &EventTimer::Timer, t.get(), [&] {
        ++events;
        if (events == 1)
            t->putEnabled(true); // the first event starts the next round
    });
    start(*t, false, 2);
    // With Interval 2 the events come at ticks 2 and 4. The second event does not enable the timer
    // again, so ticks 5 and 6 pass without effect.
    for (int i = 0; i < 6; ++i)
        t->Timer1_Timer();
    QCOMPARE(events, 2);
    QVERIFY(!t->Enabled());
    QVERIFY(!t->Timing());
}

void TestEventTimers::tickPeriod_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("period");
    QTest::newRow("STimer") << "STimer" << 1000;
    QTest::newRow("MTimer") << "MTimer" << 60000;
    // HTimer ticks once a minute like MTimer and counts 60 ticks to the hour.
    QTest::newRow("HTimer") << "HTimer" << 60000;
}

void TestEventTimers::tickPeriod()
{
    QFETCH(QString, kind);
    QFETCH(int, period);
    auto t = make(kind);
    // A new STimer is already enabled, but its Interval is 0, and the tick needs both.
    QVERIFY(!tick(*t)->isActive());
    start(*t, true, 1);
    QVERIFY(tick(*t)->isActive());
    QCOMPARE(tick(*t)->interval(), period);
    t->putEnabled(false);
    QVERIFY(!tick(*t)->isActive());
}

void TestEventTimers::intervalZeroStopsAndResetsValue()
{
    auto t = make(QStringLiteral("MTimer"));
    start(*t, true, 5);
    t->Timer1_Timer();
    t->Timer1_Timer();
    QCOMPARE(t->Value(), 2);

    // Interval 0 stops the tick and clears the count but leaves Enabled True. That is why the
    // positive Interval put below arms the timer again without another put of Enabled.
    t->putInterval(0);
    QVERIFY(!tick(*t)->isActive());
    QCOMPARE(t->Value(), 0);
    QVERIFY(t->Enabled());

    t->putInterval(3);
    QVERIFY(tick(*t)->isActive());
    QSignalSpy fired(t.get(), &EventTimer::Timer);
    for (int i = 0; i < 3; ++i)
        t->Timer1_Timer();
    QCOMPARE(fired.count(), 1);
}

// The reverse of the order in start(): Enabled comes first and the tick has to wait until Interval
// is positive.
void TestEventTimers::enabledWithIntervalZeroWaitsForInterval()
{
    auto t = make(QStringLiteral("STimer"));
    t->putTimerLoop(true);
    t->putEnabled(true);
    QVERIFY(!tick(*t)->isActive());
    t->putInterval(2);
    QVERIFY(tick(*t)->isActive());
}

void TestEventTimers::enablingKeepsValueDisablingClearsIt()
{
    auto t = make(QStringLiteral("MTimer"));
    t->putTimerLoop(true);
    t->putInterval(5);
    // MTimer starts disabled, so this Value is put on a stopped timer. Enabling must count on from
    // it: 3 goes to 4 at the first tick, and the second reaches 5 and fires.
    t->putValue(3);
    t->putEnabled(true);
    QCOMPARE(t->Value(), 3);
    QSignalSpy fired(t.get(), &EventTimer::Timer);
    t->Timer1_Timer();
    QCOMPARE(t->Value(), 4);
    t->Timer1_Timer();
    QCOMPARE(fired.count(), 1);

    // The event has set Value back to 0, so two ticks give 2, a count that disabling can visibly
    // clear.
    t->Timer1_Timer();
    t->Timer1_Timer();
    QCOMPARE(t->Value(), 2);
    t->putEnabled(false);
    QCOMPARE(t->Value(), 0);
    QVERIFY(!tick(*t)->isActive());
}

void TestEventTimers::valueAtOrAboveIntervalFiresNextTick_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("value");
    QTest::newRow("at Interval") << "STimer" << 5 << 5;
    QTest::newRow("above Interval") << "MTimer" << 5 << 9;
    // In minutes: 3 hours are 180, already past the 120 of Interval.
    QTest::newRow("hours above Interval") << "HTimer" << 2 << 3;
    // 32767 cannot count further in 16 bits: the tick fires instead of overflowing.
    QTest::newRow("32767") << "STimer" << 10 << 32767;
    QTest::newRow("32767 at Interval 32767") << "MTimer" << 32767 << 32767;
}

void TestEventTimers::valueAtOrAboveIntervalFiresNextTick()
{
    QFETCH(QString, kind);
    QFETCH(int, interval);
    QFETCH(int, value);
    auto t = make(kind);
    start(*t, true, static_cast<qint16>(interval));
    t->Timer1_Timer();
    t->putValue(static_cast<qint16>(value));
    QVERIFY(tick(*t)->isActive()); // a Value put leaves the tick alone
    QSignalSpy fired(t.get(), &EventTimer::Timer);
    t->Timer1_Timer();
    QCOMPARE(fired.count(), 1);
    QCOMPARE(t->Value(), 0);
}

// After four ticks Value is 4, already past the new Interval of 3. The tick must therefore test
// for at or above: a test for equality would see 5 next and count on without firing.
void TestEventTimers::smallerIntervalOnRunningTimerFiresNextTick()
{
    auto t = make(QStringLiteral("STimer"));
    start(*t, true, 10);
    for (int i = 0; i < 4; ++i)
        t->Timer1_Timer();
    t->putInterval(3);
    QCOMPARE(t->Value(), 4); // kept
    QSignalSpy fired(t.get(), &EventTimer::Timer);
    t->Timer1_Timer();
    QCOMPARE(fired.count(), 1);
}

void TestEventTimers::putNotifiesAfterStoring_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("value");
    // Each value differs from what a new instance of that kind holds, which is why Enabled True is
    // tried on an MTimer and Enabled False on an STimer. A notification sent before storing would
    // then show the old value.
    QTest::newRow("Interval") << "STimer" << "Interval" << QVariant::fromValue<qint16>(7);
    QTest::newRow("Value") << "MTimer" << "Value" << QVariant::fromValue<qint16>(3);
    QTest::newRow("Enabled") << "MTimer" << "Enabled" << QVariant(true);
    QTest::newRow("Enabled False") << "STimer" << "Enabled" << QVariant(false);
    QTest::newRow("TimerLoop") << "HTimer" << "TimerLoop" << QVariant(true);
    QTest::newRow("hours") << "HTimer" << "Interval" << QVariant::fromValue<qint16>(4);
}

void TestEventTimers::putNotifiesAfterStoring()
{
    QFETCH(QString, kind);
    QFETCH(QString, property);
    QFETCH(QVariant, value);
    auto t = make(kind);
    QStringList names;
    QVariantList seen;
    // The property is read back inside the signal, so seen holds what a listener would find at
    // that moment, not the state after the put has returned.
    connect(t.get(), &ax::AxControl::propertyChanged, t.get(), [&](const QString& name) {
        names << name;
        seen << t->property(name.toLatin1().constData());
    });
    QVERIFY(t->setProperty(property.toLatin1().constData(), value));
    // Exactly one notification, under the name of the property that was put.
    QCOMPARE(names, QStringList{property});
    QCOMPARE(seen.value(0), value);
}

void TestEventTimers::hoursCountInMinutes()
{
    HTimer t;
    t.InitProperties();
    QSignalSpy fired(&t, &EventTimer::Timer);
    start(t, true, 2);
    QCOMPARE(t.Interval(), 2);
    // Value shows whole hours only: 0 for minutes 1 to 59, 1 for minutes 60 to 119. Minute 120
    // completes the two hours, raises the event and sets the count back to 0.
    for (int minute = 1; minute <= 120; ++minute) {
        t.Timer1_Timer();
        if (minute < 60)
            QCOMPARE(t.Value(), 0);
        else if (minute < 120)
            QCOMPARE(t.Value(), 1);
        QCOMPARE(fired.count(), minute == 120 ? 1 : 0);
    }
    QCOMPARE(t.Value(), 0);

    t.putValue(1); // one hour counted: 60 more minutes to the event
    for (int minute = 1; minute <= 60; ++minute)
        t.Timer1_Timer();
    QCOMPARE(fired.count(), 2);
}

void TestEventTimers::hoursOverflow_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<int>("hours");
    QTest::addColumn<bool>("overflows");
    // Hours are turned into minutes that must fit in 16 bits: 546 * 60 = 32760 fits, 547 * 60 =
    // 32820 is above 32767, and -547 * 60 = -32820 is below -32768.
    for (const char* p : {"Interval", "Value"}) {
        QTest::addRow("%s 546", p) << p << 546 << false;
        QTest::addRow("%s -546", p) << p << -546 << false;
        QTest::addRow("%s 547", p) << p << 547 << true;
        QTest::addRow("%s -547", p) << p << -547 << true;
        QTest::addRow("%s 32767", p) << p << 32767 << true;
    }
}

void TestEventTimers::hoursOverflow()
{
    QFETCH(QString, property);
    QFETCH(int, hours);
    QFETCH(bool, overflows);
    HTimer t;
    t.InitProperties();
    t.putTimerLoop(true);
    // Starting values other than 0, so that a failed put which cleared or half stored something
    // would show in the checks at the end.
    t.putInterval(9);
    t.putValue(5);
    // Created after the puts above, so it counts only notifications from the put under test.
    QSignalSpy changed(&t, &ax::AxControl::propertyChanged);
    auto put = [&] {
        if (property == QLatin1String("Interval"))
            t.putInterval(static_cast<qint16>(hours));
        else
            t.putValue(static_cast<qint16>(hours));
    };
    if (!overflows) {
        put();
        QCOMPARE(property == QLatin1String("Interval") ? t.Interval() : t.Value(), hours);
        return;
    }
    try {
        put();
        // QFAIL returns from the test, so the checks after the catch block are reached only when
        // the error was thrown.
        QFAIL("no error");
    } catch (const vb::VbError& e) {
        QCOMPARE(e.number(), 6);
        QCOMPARE(e.description(), QStringLiteral("Overflow"));
    }
    QCOMPARE(t.Interval(), 9); // nothing changed, nothing notified
    QCOMPARE(t.Value(), 5);
    QCOMPARE(changed.count(), 0);
}

void TestEventTimers::newInstance_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("enabled");
    // STimer is the only kind that starts enabled.
    QTest::newRow("STimer") << "STimer" << true;
    QTest::newRow("MTimer") << "MTimer" << false;
    QTest::newRow("HTimer") << "HTimer" << false;
}

void TestEventTimers::newInstance()
{
    QFETCH(QString, kind);
    QFETCH(bool, enabled);
    auto t = make(kind);
    QCOMPARE(t->Enabled(), enabled);
    QVERIFY(!t->TimerLoop());
    QVERIFY(!t->Timing());
    QCOMPARE(t->Interval(), 0);
    QCOMPARE(t->Value(), 0);
    QVERIFY(!tick(*t)->isActive());

    // Saved, a new timer names TimerLoop (False is not its default) and Enabled only when False.
    ax::PropertyBag bag;
    t->WriteProperties(bag);
    QVERIFY(bag.contains(QStringLiteral("TimerLoop")));
    // The fallback given here is True, so only a False really stored in the bag passes.
    QVERIFY(!vb::CBool(bag.ReadProperty(QStringLiteral("TimerLoop"), true)));
    QCOMPARE(bag.contains(QStringLiteral("Enabled")), !enabled);
    QVERIFY(!bag.contains(QStringLiteral("Interval")));
    QVERIFY(!bag.contains(QStringLiteral("Value")));
}

// An empty bag and a new instance differ: a missing Enabled or TimerLoop reads as True, while
// InitProperties() gives an MTimer False for both. WriteProperties() must therefore write a False
// explicitly, or it would come back as True.
void TestEventTimers::loadedFromBagWithoutFlags()
{
    MTimer fresh;
    fresh.InitProperties();
    MTimer loaded;
    ax::PropertyBag bag;
    loaded.ReadProperties(bag);
    QVERIFY(!fresh.Enabled());
    QVERIFY(!fresh.TimerLoop());
    QVERIFY(loaded.Enabled());
    QVERIFY(loaded.TimerLoop());
    QVERIFY(!tick(loaded)->isActive()); // Interval 0
}

void TestEventTimers::loadingArmsOrStops_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QVariant>("interval");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("armed");
    QTest::addColumn<int>("value");
    QTest::newRow("enabled, positive Interval") << "STimer" << QVariant::fromValue<qint16>(4) << true << true << 2;
    // Loading with Interval 0 keeps the saved Value of 2, unlike putInterval(0), which clears it.
    // Loading a disabled timer, as in the next row, does clear it.
    QTest::newRow("enabled, Interval 0") << "MTimer" << QVariant::fromValue<qint16>(0) << true << false << 2;
    QTest::newRow("disabled") << "MTimer" << QVariant::fromValue<qint16>(4) << false << false << 0;
    // The bag holds minutes for HTimer: 240 loads as an Interval of 4 hours, and the 30 written
    // for Value shows as 0 whole hours.
    QTest::newRow("hours as minutes") << "HTimer" << QVariant::fromValue(240.0f) << true << true << 0;
}

void TestEventTimers::loadingArmsOrStops()
{
    QFETCH(QString, kind);
    QFETCH(QVariant, interval);
    QFETCH(bool, enabled);
    QFETCH(bool, armed);
    QFETCH(int, value);
    std::unique_ptr<EventTimer> t = make(kind);
    ax::PropertyBag bag;
    bag.WriteProperty(QStringLiteral("Interval"), interval);
    bag.WriteProperty(QStringLiteral("Value"), kind == QLatin1String("HTimer") ? QVariant::fromValue(30.0f)
                                                                                : QVariant::fromValue<qint16>(2));
    bag.WriteProperty(QStringLiteral("Enabled"), enabled);
    t->ReadProperties(bag);
    QCOMPARE(tick(*t)->isActive(), armed);
    QCOMPARE(t->Value(), value);
    if (kind == QLatin1String("HTimer"))
        QCOMPARE(t->Interval(), 4);
}

void TestEventTimers::savedStateRoundTrip()
{
    HTimer h;
    h.InitProperties();
    start(h, true, 3);
    // 90 ticks are an hour and a half, a count that whole hours cannot express.
    for (int i = 0; i < 90; ++i)
        h.Timer1_Timer();
    ax::PropertyBag bag;
    h.WriteProperties(bag);
    const QVariant minutes = bag.ReadProperty(QStringLiteral("Interval"));
    QCOMPARE(minutes.metaType().id(), QMetaType::Float);
    QCOMPARE(minutes.toFloat(), 180.0f);
    QCOMPARE(bag.ReadProperty(QStringLiteral("Value")).toFloat(), 90.0f);
    QVERIFY(!bag.contains(QStringLiteral("Enabled"))); // True is the default
    QVERIFY(!bag.contains(QStringLiteral("TimerLoop")));

    HTimer again;
    again.ReadProperties(bag);
    QCOMPARE(again.Interval(), 3);
    QCOMPARE(again.Value(), 1);
    QSignalSpy fired(&again, &EventTimer::Timer);
    // The saved 90 minutes plus 90 ticks make the 180 of Interval, so the event comes at the last
    // tick. Had only the whole hour been kept, the count would end at 150 with no event.
    for (int i = 0; i < 90; ++i)
        again.Timer1_Timer();
    QCOMPARE(fired.count(), 1);

    STimer s;
    s.InitProperties();
    // A one-shot, so TimerLoop False has to pass through the bag; left out, it would load as True.
    start(s, false, 12);
    ax::PropertyBag sbag;
    s.WriteProperties(sbag);
    QCOMPARE(sbag.ReadProperty(QStringLiteral("Interval")).metaType().id(), QMetaType::Short);
    STimer sAgain;
    sAgain.ReadProperties(sbag);
    QCOMPARE(sAgain.Interval(), 12);
    QVERIFY(!sAgain.TimerLoop());
    QVERIFY(sAgain.Enabled());
}

// A beacon window shown again while its beacon runs keeps counting.
void TestEventTimers::showingHostKeepsCounting()
{
    // Declared before the timer, so the timer is destroyed first and leaves its parent's child
    // list; otherwise both the host and the unique_ptr would delete it.
    QWidget host;
    auto t = make(QStringLiteral("MTimer"), &host);
    host.show();
    start(*t, true, 10);
    t->Timer1_Timer();
    host.hide();
    host.show();
    QVERIFY(t->isVisible());
    QVERIFY(tick(*t)->isActive());
    QCOMPARE(t->Value(), 1);
    QVERIFY(t->Enabled());
}

void TestEventTimers::sizeIsFixed()
{
    STimer t;
    // The control must hold its size against an explicit resize; the MTimer below has it without
    // one.
    t.resize(200, 90);
    QCOMPARE(t.size(), QSize(28, 28));
    MTimer m;
    QCOMPARE(m.size(), QSize(28, 28));
}

// A one-shot STimer of two seconds, on the real clock.
void TestEventTimers::realTimeOneShot()
{
    auto t = make(QStringLiteral("STimer"));
    QSignalSpy fired(t.get(), &EventTimer::Timer);
    QElapsedTimer clock;
    clock.start();
    start(*t, false, 2);
    QVERIFY(fired.wait(5000));
    const qint64 at = clock.elapsed();
    // Two ticks of 1000 ms should fire at about 2000. The bounds rule out an event at the first
    // tick, near 1000, or at the third, near 3000, and allow for timer inaccuracy.
    QVERIFY2(at >= 1800 && at < 3000, qPrintable(QString::number(at)));
    QVERIFY(!t->Enabled());
    QVERIFY(!t->Timing());
    QCOMPARE(t->Value(), 0);
    // The tick stays armed after a one-shot has finished, so at least one more falls within these
    // 1.5 seconds and must raise nothing.
    QVERIFY(!fired.wait(1500)); // once only
    QCOMPARE(fired.count(), 1);
}

// The timers are widgets, so the test needs the application object that this macro creates.
QTEST_MAIN(TestEventTimers)
#include "test_eventtimers.moc"
