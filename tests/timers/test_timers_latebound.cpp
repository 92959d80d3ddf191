// The timers as the program's windows reach them: created by ProgID from the registry beside the
// program, configured and read by name, their event handled by name, and their dispatch identifiers.
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "Ax.h"
#include "Convert.h"
#include "EventTimer.h"
#include "VbError.h"

using namespace Brisquel_Timers;

namespace {

// Creates controls by ProgID and drives them through ax::Get, ax::Put, ax::Call and ax::On, so
// names, values and events pass through the late-bound layer as text and QVariant. The tests share
// no state: create hands over ownership in a unique_ptr, and the control dies with its test.
// errorOf turns a raised VbError into a number, which lets a failed put be compared like a value.
// beaconTimer steps below this layer, casting to EventTimer to deliver ticks by hand.
std::unique_ptr<ax::AxControl> create(const QString& progId, const QString& bagFile = QString(),
                                      const QString& bagName = QString())
{
    return std::unique_ptr<ax::AxControl>(ax::CreateObject(progId, nullptr, bagFile, bagName));
}

// Gives 0 when f raises nothing, so a row that expects 13 also fails if the put succeeds.
// Exceptions of other types are not caught here.
int errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const vb::VbError& e) {
        return e.number();
    }
    return 0;
}

} // namespace

// Qt Test finds the tests through these private slots and runs them in declaration order. A slot
// ending in _data is not a test itself; it supplies the rows for the slot it is named after, which
// then runs once per row.
class TestTimersLateBound : public QObject {
    Q_OBJECT
private slots:
    void beaconTimer();
    void putErrors_data();
    void putErrors();
    void savedStateFromFile();
    void waitAndStopwatch();
    void dispatchIdentifiers_data();
    void dispatchIdentifiers();
};

// A beacon window's MTimer: started by TimerLoop, Interval, Enabled; Timer handled by name.
void TestTimersLateBound::beaconTimer()
{
    auto timer = create(QStringLiteral("Brisquel_Timers.MTimer"));
    QCOMPARE(timer->size(), QSize(28, 28));
    QCOMPARE(ax::Get(timer.get(), QStringLiteral("Enabled")).toBool(), false);
    QCOMPARE(ax::Get(timer.get(), QStringLiteral("TimerLoop")).toBool(), false);

    QStringList changed;
    connect(timer.get(), &ax::AxControl::propertyChanged, this, [&](const QString& n) { changed << n; });
    int events = 0;
    // Subscribed before Enabled is put, so an event raised merely by starting the timer would be
    // counted too and break the total of 2 below.
    ax::On(timer.get(), QStringLiteral("Timer"), [&](const QVariantList&) { ++events; });
    ax::Put(timer.get(), QStringLiteral("TimerLoop"), true);
    // Interval goes in as text and must read back as the number 2, which shows that the put
    // converts. Enabled comes last, so counting starts with the loop and the interval already in
    // place.
    ax::Put(timer.get(), QStringLiteral("Interval"), QStringLiteral("2"));
    ax::Put(timer.get(), QStringLiteral("Enabled"), vb::vbTrue);
    // One notification per put, in the order of the puts; a repeated or extra name would break the
    // comparison.
    QCOMPARE(changed, (QStringList{"TimerLoop", "Interval", "Enabled"}));
    QCOMPARE(ax::Get(timer.get(), QStringLiteral("Interval")).toInt(), 2);

    // Ticks are called directly because real ones would take minutes. No event loop runs in this
    // test, so the timer's own QTimer cannot slip in extra ones.
    auto* ticking = qobject_cast<EventTimer*>(timer.get());
    QVERIFY(ticking);
    // With Interval 2, ticks 2 and 4 raise Timer and start the count again, and tick 5 leaves
    // Value at 1. Timing is still true afterwards because TimerLoop keeps the timer going past an
    // event.
    for (int minute = 0; minute < 5; ++minute)
        ticking->Timer1_Timer();
    QCOMPARE(events, 2);
    QCOMPARE(ax::Get(timer.get(), QStringLiteral("Value")).toInt(), 1);
    QCOMPARE(ax::Get(timer.get(), QStringLiteral("Timing")).toBool(), true);

    // Value stands at 1 here, so reading 0 afterwards shows that switching off discards a partly
    // counted interval.
    ax::Put(timer.get(), QStringLiteral("Enabled"), false); // the window's Stop
    QCOMPARE(ax::Get(timer.get(), QStringLiteral("Value")).toInt(), 0);
}

void TestTimersLateBound::putErrors_data()
{
    QTest::addColumn<QString>("progId");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("error");
    // Error 13 is a type mismatch. Empty text counts as one too and is not read as 0.
    QTest::newRow("text Interval") << "Brisquel_Timers.MTimer" << "Interval" << QVariant("ten") << 13;
    QTest::newRow("empty text Interval") << "Brisquel_Timers.STimer" << "Interval" << QVariant("") << 13;
    QTest::newRow("text Enabled") << "Brisquel_Timers.STimer" << "Enabled" << QVariant("yes") << 13;
    // Error 6 is an overflow: 40000 is a valid number but exceeds 32767, the largest signed 16-bit
    // value.
    QTest::newRow("Interval beyond 16 bits") << "Brisquel_Timers.STimer" << "Interval" << QVariant(40000) << 6;
    // 547 itself fits 16 bits, so this limit is tighter than the one above: 547 hours are 32820
    // minutes, past 32767, while 546 hours are 32760.
    QTest::newRow("HTimer 547 hours") << "Brisquel_Timers.HTimer" << "Interval" << QVariant(547) << 6;
    // The text is a proper number, so the expected failure is overflow and not a type mismatch;
    // 600 hours are 36000 minutes.
    QTest::newRow("HTimer Value 600 hours") << "Brisquel_Timers.HTimer" << "Value" << QVariant("600") << 6;
    // Error 383 means the property cannot be set. The value has the right type, so the type cannot
    // be the cause.
    QTest::newRow("Timing is read-only") << "Brisquel_Timers.MTimer" << "Timing" << QVariant(true) << 383;
    QTest::newRow("text WaitTime") << "Brisquel_Timers.Wait" << "WaitTime" << QVariant("soon") << 13;
}

// A refused put must leave no trace: the property reads the same before and after, and
// propertyChanged stays silent. Each row gets a new control, so one failure cannot affect the
// next.
void TestTimersLateBound::putErrors()
{
    QFETCH(QString, progId);
    QFETCH(QString, property);
    QFETCH(QVariant, value);
    QFETCH(int, error);
    auto control = create(progId);
    const QVariant before = ax::Get(control.get(), property);
    QStringList changed;
    connect(control.get(), &ax::AxControl::propertyChanged, this, [&](const QString& n) { changed << n; });
    QCOMPARE(errorOf([&] { ax::Put(control.get(), property, value); }), error);
    QCOMPARE(ax::Get(control.get(), property), before);
    QVERIFY(changed.isEmpty());
}

// The program's timers are saved with Enabled and TimerLoop False; a file-backed bag holds text.
void TestTimersLateBound::savedStateFromFile()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("frmBeacon.bags"));
    {
        // The enclosing block destroys this timer and its bag before loading, so the Interval of 3
        // can reach the second timer only through the file.
        auto timer = create(QStringLiteral("Brisquel_Timers.HTimer"));
        ax::Put(timer.get(), QStringLiteral("Interval"), 3);
        ax::PropertyBag bag;
        timer->WriteProperties(bag);
        // The name is a key within the file and need not match the kind of control, here an
        // HTimer; loading has to use the same one.
        bag.save(file, QStringLiteral("MTimer1"));
    }
    auto loaded = create(QStringLiteral("Brisquel_Timers.HTimer"), file, QStringLiteral("MTimer1"));
    QCOMPARE(ax::Get(loaded.get(), QStringLiteral("Interval")).toInt(), 3);
    QCOMPARE(ax::Get(loaded.get(), QStringLiteral("Enabled")).toBool(), false);
    QCOMPARE(ax::Get(loaded.get(), QStringLiteral("TimerLoop")).toBool(), false);
    // Enabled reading False is not enough, since the inner QTimer could still be running. It is
    // found by its object name, so renaming Timer1 breaks this check.
    QVERIFY(!loaded->findChild<QTimer*>(QStringLiteral("Timer1"))->isActive());
}

void TestTimersLateBound::waitAndStopwatch()
{
    auto wait = create(QStringLiteral("Brisquel_Timers.Wait"));
    ax::Call(wait.get(), QStringLiteral("WaitStop"));
    // GoWait blocks until its wait ends, so a time of zero keeps the test short while still
    // passing an argument by name.
    ax::Call(wait.get(), QStringLiteral("GoWait"), {0});
    QCOMPARE(ax::Get(wait.get(), QStringLiteral("WaitTime")).toDouble(), 0.0);
    QCOMPARE(ax::Get(wait.get(), QStringLiteral("Waiting")).toBool(), false);

    auto watch = create(QStringLiteral("Brisquel_Timers.SWatch"));
    ax::Call(watch.get(), QStringLiteral("StartMe"));
    QCOMPARE(ax::Get(watch.get(), QStringLiteral("Timing")).toBool(), true);
    // TimeDiff is start minus stop, hence zero or negative. This stopwatch runs on the real clock,
    // so no exact value can be expected.
    QVERIFY(ax::Get(watch.get(), QStringLiteral("TimeDiff")).toDouble() <= 0);
    ax::Call(watch.get(), QStringLiteral("StopMe"));
    QCOMPARE(ax::Get(watch.get(), QStringLiteral("Timing")).toBool(), false);
}

void TestTimersLateBound::dispatchIdentifiers_data()
{
    QTest::addColumn<QString>("progId");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("dispid");
    const QString s = QStringLiteral("Brisquel_Timers.STimer");
    const QString m = QStringLiteral("Brisquel_Timers.MTimer");
    const QString h = QStringLiteral("Brisquel_Timers.HTimer");
    const QString w = QStringLiteral("Brisquel_Timers.Wait");
    const QString sw = QStringLiteral("Brisquel_Timers.SWatch");
    // Identifiers belong to a ProgID and cannot be shared between controls: 0x68030003 is
    // TimerLoop on STimer, Timing on MTimer and HTimer, WaitTime on Wait and TimeDiff on SWatch.
    // In this table properties start with 0x6803 and methods with 0x6003, while the Timer event is
    // 1.
    QTest::newRow("STimer Interval") << s << "Interval" << 0x68030006;
    QTest::newRow("STimer Value") << s << "Value" << 0x68030005;
    QTest::newRow("STimer Enabled") << s << "Enabled" << 0x68030004;
    QTest::newRow("STimer TimerLoop") << s << "TimerLoop" << 0x68030003;
    QTest::newRow("STimer Timing") << s << "Timing" << 0x68030002;
    QTest::newRow("STimer Timer") << s << "Timer" << 1;
    QTest::newRow("MTimer Timing") << m << "Timing" << 0x68030003;
    QTest::newRow("MTimer TimerLoop") << m << "TimerLoop" << 0x68030002;
    QTest::newRow("HTimer Interval") << h << "Interval" << 0x68030006;
    QTest::newRow("HTimer Timing") << h << "Timing" << 0x68030003;
    QTest::newRow("HTimer TimerLoop") << h << "TimerLoop" << 0x68030002;
    QTest::newRow("HTimer Timer") << h << "Timer" << 1;
    QTest::newRow("Wait WaitTime") << w << "WaitTime" << 0x68030003;
    QTest::newRow("Wait Waiting") << w << "Waiting" << 0x68030002;
    QTest::newRow("Wait DoWait") << w << "DoWait" << 0x60030004;
    QTest::newRow("Wait GoWait") << w << "GoWait" << 0x60030005;
    QTest::newRow("Wait WaitStop") << w << "WaitStop" << 0x6003000A;
    QTest::newRow("SWatch StartTime") << sw << "StartTime" << 0x68030005;
    QTest::newRow("SWatch StopTime") << sw << "StopTime" << 0x68030004;
    QTest::newRow("SWatch TimeDiff") << sw << "TimeDiff" << 0x68030003;
    QTest::newRow("SWatch Timing") << sw << "Timing" << 0x68030002;
    QTest::newRow("SWatch StartMe") << sw << "StartMe" << 0x60030008;
    QTest::newRow("SWatch StopMe") << sw << "StopMe" << 0x60030009;
}

// Checks the mapping both ways from the ProgID alone, before an instance exists; a single
// direction would miss two names sharing one identifier.
void TestTimersLateBound::dispatchIdentifiers()
{
    QFETCH(QString, progId);
    QFETCH(QString, name);
    QFETCH(int, dispid);
    QCOMPARE(ax::GetIDOfName(progId, name), dispid);
    QCOMPARE(ax::GetNameOfID(progId, dispid), name);
    // Every identified member is reachable by name on an instance.
    auto control = create(progId);
    QVERIFY(ax::HasMember(control.get(), name));
}

QTEST_MAIN(TestTimersLateBound)
#include "test_timers_latebound.moc"
