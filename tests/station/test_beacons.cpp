// The beacon windows: the beacon line on the air, the echo, the count in the status bar, timed sends,
// Start's checks and its failures, Stop, Close, load and activation, and the main window's boxes.
#include <QCheckBox>
#include <QPalette>
#include <cmath>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "Ax.h"
#include "EventTimer.h"
#include "Pty.h"
#include "StationFixture.h"
#include "TestSupport.h"
#include "core/ui/Form1.h"
#include "core/ui/Link.h"
#include "core/Logs.h"
#include "core/SettingsStore.h"
#include "data/Data.h"
#include "program/App.h"
#include "forms/RichTextBox.h"
#include "serial/MSComm.h"
#include "station/ui/Beacons.h"
#include "station/ui/frmBeacon.h"
#include "station/ui/frmBeacon2.h"

using namespace core;
using namespace station;

namespace {

// The callsign given to the station. The expected bytes in the tests spell it out as "Q0ABC> ", so
// a change here means changing those strings too.
const QString kCall = QStringLiteral("Q0ABC");

// The relative luminance of a colour, for contrast as readability guidelines measure it.
double luminance(const QColor& c)
{
    // Undoes the gamma curve of one colour channel, which redF() and its siblings give as 0 to 1.
    // Very dark values take the straight part, the others the power curve: 0.5 becomes about
    // 0.214.
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    // The three weights add up to 1, so black gives 0 and white gives 1, the range the contrast
    // formula needs.
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// A running beacon's text cannot be changed but is read as easily as any text: read-only, not
// disabled, and its text colour on its ground at a contrast of at least 4.5 to 1.
bool runningTextReadable(const BeaconWindow& w)
{
    // The viewport is the part of the edit that paints the text, so its palette is the one to
    // measure. The Active group is named outright so that the result does not depend on which
    // window has the focus.
    const QPalette p = w.Text1->viewport()->palette();
    const double a = luminance(p.color(QPalette::Active, QPalette::Text));
    const double b = luminance(p.color(QPalette::Active, QPalette::Base));
    // Taking the larger value over the smaller gives the same ratio for dark on light as for light
    // on dark. The 0.05 keeps the divisor above zero: black on white is 1.05 / 0.05 = 21.
    const double contrast = (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
    return w.Text1->isEnabled() && w.Text1->isReadOnly() && contrast >= 4.5;
}

// Gets the window through forms::get, which loads it if it is not loaded yet. A test that cares
// whether the window exists must use loadedBeacon() instead, since calling this one changes the
// answer. Any number but 1 means the second beacon.
BeaconWindow& beacon(int which)
{
    if (which == 1)
        return forms::get<frmBeacon>();
    return forms::get<frmBeacon2>();
}

// Looks without loading: the result is null while the window is not loaded, and a window that is
// loaded but hidden is still returned.
BeaconWindow* loadedBeacon(int which)
{
    if (which == 1)
        return forms::loaded<frmBeacon>();
    return forms::loaded<frmBeacon2>();
}

// The main window's check box for the beacon. Ticking it starts the beacon and clearing it stops
// it, so setChecked() on it in a test is an action and not mere preparation.
QCheckBox* box(int which)
{
    Form1& main = forms::get<Form1>();
    return which == 1 ? main.Check1 : main.Check2;
}

// The first beacon's settings carry the bare name and the second's end in 2: "bInterval" gives
// "bInterval" for beacon 1 and "bInterval2" for beacon 2.
QString key(const char* name, int which)
{
    return QString::fromLatin1(name) + (which == 2 ? QStringLiteral("2") : QString());
}

// One minute passing for the beacon's timer: the control counts it through its own tick, which it
// arms only for a positive Interval (read by name, as the window reads it).
void tickTimer(BeaconWindow& w)
{
    auto* timer = qobject_cast<Brisquel_Timers::EventTimer*>(w.MTimer1.data());
    // On failure QVERIFY returns from this helper alone; the test that called it is marked as
    // failed but runs on.
    QVERIFY(timer);
    // Enabled is not looked at here, so after a Stop the tick is still delivered as long as
    // Interval is positive. The silence the tests then expect has to come from the control or the
    // window.
    if (ax::Get(timer, QStringLiteral("Interval")).toInt() > 0)
        timer->Timer1_Timer();
}

// Puts a text in the beacon's table as if an earlier run had stored it. Table and field both carry
// the number: Beacon2 and Beacon2text for beacon 2. Call it before the window is first loaded,
// because loading is what reads the text.
void storeBeaconText(int which, const QString& text)
{
    data::Adodc a;
    a.ConnectionString = data::ConnectionText();
    a.setRecordSource(QStringLiteral("select * from Beacon%1").arg(which));
    a.Refresh();
    data::Recordset& rs = a.Recordset();
    // A row is added to an empty table only; otherwise the current row is overwritten, so repeated
    // calls do not pile up rows.
    if (rs.RecordCount() == 0)
        rs.AddNew();
    rs.setField(QStringLiteral("Beacon%1text").arg(which), text);
    rs.Update();
}

// Returns the text of every row, not just the first, so that a Start which added a second row
// instead of updating the first would show up as a longer list.
QStringList storedBeaconTexts(int which)
{
    data::Adodc a;
    a.ConnectionString = data::ConnectionText();
    a.setRecordSource(QStringLiteral("select * from Beacon%1").arg(which));
    a.Refresh();
    QStringList texts;
    for (data::Recordset& rs = a.Recordset(); !rs.eof(); rs.MoveNext())
        texts << rs.Fields(QStringLiteral("Beacon%1text").arg(which)).toString();
    return texts;
}

// The beacon tests' station: echoes in red, the port opened without the connect line (so the
// main window has sent nothing).
Station::Setup beaconStation(bool connected = true)
{
    Station::Setup setup;
    // The colour is written as a decimal number, here 255. Red sits in the lowest byte, so
    // echoInChatView expects QColor(255, 0, 0) for it.
    setup.settings = "TXcolour=" + QByteArray::number(0x0000ff) + "\r\n";
    setup.port = connected ? Station::Port::OpenedDirectly : Station::Port::Closed;
    setup.callsign = kCall;
    return setup;
}

// A beacon window shown (so activated) with a text and an interval, ready to start.
BeaconWindow& ready(int which, const QString& text, const QString& interval = QStringLiteral("5"))
{
    // The order matters: activation puts stored values back over the fields, so text and interval
    // are filled in after it. For the same reason tests set the header and the echo box after this
    // call. Without a stored echo key, activation leaves the echo box ticked.
    BeaconWindow& w = beacon(which);
    w.Show();
    w.Form_Activate();
    w.Text1->setText(text);
    w.txtInterval->setText(interval);
    return w;
}

} // namespace

// Qt Test runs each private slot as a test, once per row of the slot with the same name and _data
// at its end. Each test builds its own Station as a local, so program folder, recorded boxes and
// pseudo-terminal start afresh for every row.
class TestBeacons : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void beaconLineOnTheAir_data();
    void beaconLineOnTheAir();
    void echoInChatView_data();
    void echoInChatView();
    void countAndTimedSends_data();
    void countAndTimedSends();
    void timerCountsTheInterval();
    void startStoresFieldsAndText_data();
    void startStoresFieldsAndText();
    void startChecks_data();
    void startChecks();
    void intervalThatNeverFires_data();
    void intervalThatNeverFires();
    void intervalOfLetters_data();
    void intervalOfLetters();
    void headerChangedWhileRunning();
    void tickingBoxWhileDisconnected_data();
    void tickingBoxWhileDisconnected();
    void tickingBoxBeforeWindowWasShown();
    void startInWindowTicksBoxAndSendsOnce_data();
    void startInWindowTicksBoxAndSendsOnce();
    void stopFromWindowOrBox_data();
    void stopFromWindowOrBox();
    void closeWhileRunning();
    void closeWhenStoppedWritesIntervalAndEcho();
    void loadAndActivation();
    void unloadEndsBeacon();
    void timedSendWhileRadioIsGone();
    void disconnectRefusedWhileBeaconRuns_data();
    void disconnectRefusedWhileBeaconRuns();
};

void TestBeacons::initTestCase()
{
    // The timer library must be registered beside the program.
    QWidget host;
    // The host is declared first and so destroyed last: the scoped pointer deletes the control
    // while its parent still exists, and the parent does not delete it a second time. If the check
    // below fails, Qt Test skips the remaining tests.
    QScopedPointer<ax::AxControl> t(ax::CreateObject(QStringLiteral("Brisquel_Timers.MTimer"), &host));
    QVERIFY(t);
}

// The rows fix the form of the transmission: callsign, "> ", the header with a line feed if there
// is one, the text with CR LF turned into LF, and one CR at the end.
void TestBeacons::beaconLineOnTheAir_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("air");
    for (int which : {1, 2}) {
        const QByteArray n = QByteArray::number(which);
        QTest::newRow("header and two lines, beacon " + n) << which << QStringLiteral("H") << QStringLiteral("A\r\nB")
                                                           << QByteArray("Q0ABC> H\nA\nB\r");
        QTest::newRow("no header, beacon " + n) << which << QString() << QStringLiteral("A\r\nB")
                                                << QByteArray("Q0ABC> A\nB\r");
        // Two blanks count as text, so the check for an empty beacon lets them through. The three
        // blanks expected are the one after ">" and these two.
        QTest::newRow("blanks only, beacon " + n) << which << QString() << QStringLiteral("  ") << QByteArray("Q0ABC>   \r");
        // Characters go out as single Windows-1252 bytes and not as UTF-8: é is E9 and the euro
        // sign is 80.
        QTest::newRow("code page, beacon " + n) << which << QStringLiteral("\u00e9t\u00e9") << QStringLiteral("\u20ac 5")
                                                << QByteArray("Q0ABC> \xe9t\xe9\n\x80 5\r");
    }
}

// Besides the bytes on the air, this pins which controls a running beacon locks: text, echo box
// and header are locked, while interval, Close and Stop stay usable.
void TestBeacons::beaconLineOnTheAir()
{
    QFETCH(int, which);
    QFETCH(QString, header);
    QFETCH(QString, text);
    QFETCH(QByteArray, air);
    Station s(beaconStation());
    BeaconWindow& w = ready(which, text);
    w.txtBulletinHeader->setText(header);
    w.cmdStart->click();
    QCOMPARE(s.pty.read(), air);
    QVERIFY(s.boxes.calls.isEmpty());
    QVERIFY(w.running());
    QCOMPARE(w.windowTitle(), QStringLiteral("Beacon %1 - Running...").arg(which));
    QVERIFY(runningTextReadable(w));
    QVERIFY(!w.chkOutput->isEnabled());
    QVERIFY(!w.txtBulletinHeader->isEnabled());
    QVERIFY(w.txtInterval->isEnabled());
    QVERIFY(w.Command3->isEnabled());
    QVERIFY(w.cmdStop->isEnabled());
    QVERIFY(box(which)->isChecked());
    // The beacon is not the main window's last transmission.
    QVERIFY(s.f->link->strtimesent.isNull());
}

void TestBeacons::echoInChatView_data()
{
    QTest::addColumn<bool>("echo");
    QTest::addColumn<QString>("txtime");
    QTest::newRow("echo, no time") << true << QStringLiteral("0");
    QTest::newRow("echo, time key missing") << true << QString();
    QTest::newRow("echo with time") << true << QStringLiteral("1");
    QTest::newRow("no echo") << false << QStringLiteral("1");
}

// The echo goes to the chat view with LF line ends, with the time in front when txtime is "1". A
// null txtime stands for a key that is missing from the settings, which must act like "0".
void TestBeacons::echoInChatView()
{
    QFETCH(bool, echo);
    QFETCH(QString, txtime);
    Station::Setup setup = beaconStation();
    if (txtime.isNull())
        setup.without << QStringLiteral("txtime");
    Station s(setup);
    if (!txtime.isNull())
        WriteSetting(QStringLiteral("txtime"), txtime);
    // Chat logging is switched on and given a path on purpose: otherwise the missing log file at
    // the end would prove nothing about the echo.
    WriteSetting(QStringLiteral("logenable"), QStringLiteral("1"));
    WriteSetting(QStringLiteral("logpath"), s.folder.file(QStringLiteral("chat.log")));
    BeaconWindow& w = ready(1, QStringLiteral("A\r\nB"));
    w.txtBulletinHeader->setText(QStringLiteral("H"));
    w.chkOutput->setChecked(echo);
    // The clock may move on during the click, so the time is taken on both sides of it and the
    // echo may carry either.
    const QString before = TimeText();
    w.cmdStart->click();
    const QString after = TimeText();
    // What goes on the air is the same in every row; the echo setting and the time affect the view
    // alone.
    QCOMPARE(s.pty.read(), QByteArray("Q0ABC> H\nA\nB\r"));
    QCOMPARE(w.counter, 1);

    const QString view = s.f->Text1->toPlainText();
    if (!echo) {
        QCOMPARE(view, QString());
        return;
    }
    const QString line = QStringLiteral("Q0ABC> H\nA\nB\n");
    if (txtime == QLatin1String("1")) {
        QVERIFY2(view == before + QStringLiteral(": ") + line || view == after + QStringLiteral(": ") + line, qPrintable(view));
    } else {
        QCOMPARE(view, line);
    }
    QTextCursor c(s.f->Text1->document());
    // A cursor reports the format of the character before it. Standing one past the Q, it gives
    // the colour of the callsign's first letter, with or without a time in front.
    c.setPosition(view.indexOf(QLatin1Char('Q')) + 1);
    QCOMPARE(c.charFormat().foreground().color(), QColor(255, 0, 0));
    // The echo is not a chat log line.
    QVERIFY(!QFile::exists(s.folder.file(QStringLiteral("chat.log"))));
}

void TestBeacons::countAndTimedSends_data()
{
    QTest::addColumn<int>("which");
    QTest::newRow("beacon 1") << 1;
    QTest::newRow("beacon 2") << 2;
}

// With an interval of 1 each tick sends. Start makes the count 1 and two ticks make it 3; Stop
// leaves the 3 in the status bar, and the next Start counts from 1 again.
void TestBeacons::countAndTimedSends()
{
    QFETCH(int, which);
    Station s(beaconStation());
    BeaconWindow& w = ready(which, QStringLiteral("B"), QStringLiteral("1"));
    w.cmdStart->click();
    QCOMPARE(s.pty.read(), QByteArray("Q0ABC> B\r"));
    QCOMPARE(w.StatusBar1->panelText(1), QStringLiteral("Beacon sent: 1 times"));
    QVERIFY(w.StatusBar1->panelText(2).startsWith(QStringLiteral("Last sent at: ")));
    QVERIFY(w.StatusBar1->panelText(2).size() > QStringLiteral("Last sent at: ").size());

    tickTimer(w);
    tickTimer(w);
    QCOMPARE(s.pty.read(), QByteArray("Q0ABC> B\rQ0ABC> B\r"));
    QCOMPARE(w.counter, 3);
    QCOMPARE(w.StatusBar1->panelText(1), QStringLiteral("Beacon sent: 3 times"));

    w.cmdStop->click();
    QCOMPARE(w.windowTitle(), QStringLiteral("Beacon %1 - Stopped...").arg(which));
    QCOMPARE(w.StatusBar1->panelText(1), QStringLiteral("Beacon sent: 3 times"));
    QCOMPARE(ax::Get(w.MTimer1, QStringLiteral("Enabled")).toBool(), false);
    tickTimer(w);
    QCOMPARE(s.pty.read(300), QByteArray());

    w.cmdStart->click();
    QCOMPARE(s.pty.read(), QByteArray("Q0ABC> B\r"));
    QCOMPARE(w.StatusBar1->panelText(1), QStringLiteral("Beacon sent: 1 times"));
}

// Start sends at once, then the interval is counted in ticks: with 3, the first two ticks are
// silent and the third sends.
void TestBeacons::timerCountsTheInterval()
{
    Station s(beaconStation());
    BeaconWindow& w = ready(2, QStringLiteral("B"), QStringLiteral("3"));
    w.cmdStart->click();
    QCOMPARE(s.pty.read(), QByteArray("Q0ABC> B\r"));
    QCOMPARE(ax::Get(w.MTimer1, QStringLiteral("TimerLoop")).toBool(), true);
    QCOMPARE(ax::Get(w.MTimer1, QStringLiteral("Interval")).toInt(), 3);
    QCOMPARE(ax::Get(w.MTimer1, QStringLiteral("Enabled")).toBool(), true);
    // The inner timer stays at one minute (60000 ms) whatever the interval is. The control counts
    // minutes, so a long interval does not lengthen this timer.
    QCOMPARE(w.MTimer1->findChild<QTimer*>(QStringLiteral("Timer1"))->interval(), 60000);
    tickTimer(w);
    tickTimer(w);
    QCOMPARE(s.pty.read(300), QByteArray());
    tickTimer(w);
    QCOMPARE(s.pty.read(), QByteArray("Q0ABC> B\r"));
}

void TestBeacons::startStoresFieldsAndText_data()
{
    // Borrows the rows of another test, which supply just the column "which" with 1 and 2. A
    // column added there reaches the tests that borrow it.
    countAndTimedSends_data();
}

void TestBeacons::startStoresFieldsAndText()
{
    QFETCH(int, which);
    Station s(beaconStation());
    BeaconWindow& w = ready(which, QStringLiteral("line 1\r\nline 2"), QStringLiteral("15"));
    w.txtBulletinHeader->setText(QStringLiteral("CQ"));
    w.chkOutput->setChecked(false);
    w.cmdStart->click();
    QCOMPARE(Setting(key("bInterval", which)), QStringLiteral("15"));
    QCOMPARE(Setting(key("output", which)), QStringLiteral("0"));
    QCOMPARE(Setting(key("bHeader", which)), QStringLiteral("CQ"));
    // The table keeps the CR LF of the text; the change to LF belongs to sending.
    QCOMPARE(storedBeaconTexts(which), QStringList{QStringLiteral("line 1\r\nline 2")});

    // A second Start writes the same row again.
    w.cmdStop->click();
    w.Text1->setText(QStringLiteral("new"));
    w.cmdStart->click();
    QCOMPARE(storedBeaconTexts(which), QStringList{QStringLiteral("new")});
    // The other beacon's keys are not touched.
    QCOMPARE(Setting(key("bInterval", 3 - which)), QString());
}

void TestBeacons::startChecks_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("interval");
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QString>("title");
    for (int which : {1, 2}) {
        const QByteArray n = ", beacon " + QByteArray::number(which);
        QTest::newRow("not connected" + n) << which << false << "T" << "5" << "You must be connected first!" << "Connection Error";
        QTest::newRow("empty text" + n) << which << true << "" << "5" << "Beacon text cannot be blank, please enter Beacon text!" << "Error";
        QTest::newRow("empty interval" + n) << which << true << "T" << "" << "Interval cannot be blank!" << "Error";
        QTest::newRow("zero interval" + n) << which << true << "T" << "0" << "Interval cannot be Zero!" << "Error";
    }
}

// A refused Start must leave no trace: one box, nothing stored, text still editable, main window's
// box clear and nothing sent.
void TestBeacons::startChecks()
{
    QFETCH(int, which);
    QFETCH(bool, connected);
    QFETCH(QString, text);
    QFETCH(QString, interval);
    QFETCH(QString, prompt);
    QFETCH(QString, title);
    Station s(beaconStation(connected));
    BeaconWindow& w = ready(which, text, interval);
    w.cmdStart->click();
    QCOMPARE(s.boxes.prompts(), QStringList{prompt});
    QCOMPARE(s.boxes.calls.at(0).icon(), int(forms::vbCritical));
    QCOMPARE(s.boxes.calls.at(0).title, title);
    QVERIFY(!w.running());
    QCOMPARE(w.windowTitle(), QStringLiteral("Beacon %1").arg(which)); // the box was clear: no Stop ran
    QVERIFY(!box(which)->isChecked());
    QCOMPARE(Setting(key("bHeader", which)), QString());
    QVERIFY(!w.Text1->isReadOnly());
    if (connected)
        QCOMPARE(s.pty.read(300), QByteArray());
}

// These texts are neither empty nor exactly "0", so Start accepts them without a box. They yield
// no positive interval, though, so the beacon sends once and then stays silent while it counts as
// running.
void TestBeacons::intervalThatNeverFires_data()
{
    QTest::addColumn<QString>("interval");
    QTest::newRow("two zeros") << QStringLiteral("00");
    QTest::newRow("minus five") << QStringLiteral("-5");
    QTest::newRow("zero with a blank") << QStringLiteral(" 0");
}

void TestBeacons::intervalThatNeverFires()
{
    QFETCH(QString, interval);
    Station s(beaconStation());
    BeaconWindow& w = ready(1, QStringLiteral("B"), interval);
    w.cmdStart->click();
    QVERIFY(s.boxes.calls.isEmpty());
    QCOMPARE(s.pty.read(), QByteArray("Q0ABC> B\r"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Beacon 1 - Running..."));
    QVERIFY(w.running());
    tickTimer(w);
    tickTimer(w);
    QCOMPARE(s.pty.read(300), QByteArray());
}

void TestBeacons::intervalOfLetters_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("interval");
    QTest::addColumn<QString>("description");
    QTest::newRow("letters, beacon 1") << 1 << QStringLiteral("ten") << QStringLiteral("Type mismatch");
    QTest::newRow("letters, beacon 2") << 2 << QStringLiteral("ten") << QStringLiteral("Type mismatch");
    // 40000 is a number but lies above 32767, the top of a 16-bit integer, hence Overflow and not
    // Type mismatch.
    QTest::newRow("too large") << 1 << QStringLiteral("40000") << QStringLiteral("Overflow");
}

// Start converts the interval after it has stored the fields, changed the title, locked the text
// and sent the first line. The failure therefore comes late and leaves a half-started window: the
// checks below tell the steps before it from those after it.
void TestBeacons::intervalOfLetters()
{
    QFETCH(int, which);
    QFETCH(QString, interval);
    QFETCH(QString, description);
    Station s(beaconStation());
    WriteSetting(QStringLiteral("ErrorLog"), QStringLiteral("1"));
    BeaconWindow& w = ready(which, QStringLiteral("B"), interval);
    w.cmdStart->click();
    QCOMPARE(s.pty.read(), QByteArray("Q0ABC> B\r"));
    QCOMPARE(s.boxes.prompts(), QStringList{description});
    QCOMPARE(s.boxes.calls.at(0).buttons, int(forms::vbOKOnly));
    QCOMPARE(s.boxes.calls.at(0).title, app::title());
    QVERIFY(s.folder.read(QStringLiteral("ErrorLog.txt")).contains("Beacone Start Error " + description.toLatin1()));

    // The steps before the failure stay done; the later ones do not happen.
    QCOMPARE(Setting(key("bInterval", which)), interval);
    QCOMPARE(w.windowTitle(), QStringLiteral("Beacon %1 - Running...").arg(which));
    QVERIFY(runningTextReadable(w));
    QVERIFY(!w.chkOutput->isEnabled());
    QVERIFY(w.cmdStart->isEnabled());
    QVERIFY(!w.cmdStop->isEnabled());
    QVERIFY(w.txtBulletinHeader->isEnabled());
    QCOMPARE(ax::Get(w.MTimer1, QStringLiteral("Enabled")).toBool(), false);
    // The two windows differ here: beacon 1 leaves the main window's box ticked after the failure,
    // beacon 2 leaves it clear.
    QCOMPARE(box(which)->isChecked(), which == 1);
}

void TestBeacons::headerChangedWhileRunning()
{
    Station s(beaconStation());
    BeaconWindow& w = ready(1, QStringLiteral("B"), QStringLiteral("1"));
    w.txtBulletinHeader->setText(QStringLiteral("H1"));
    w.cmdStart->click();
    QCOMPARE(s.pty.read(), QByteArray("Q0ABC> H1\nB\r"));
    // The setting is changed behind the window's back. The next timed send takes H2 from the
    // settings, while the header field goes on showing H1.
    WriteSetting(QStringLiteral("bHeader"), QStringLiteral("H2"));
    tickTimer(w);
    QCOMPARE(s.pty.read(), QByteArray("Q0ABC> H2\nB\r"));
    QCOMPARE(w.txtBulletinHeader->text(), QStringLiteral("H1"));
}

void TestBeacons::tickingBoxWhileDisconnected_data()
{
    countAndTimedSends_data();
}

// Ticking the box loads the window without showing it and tries to start. The refusal clears the
// box again, and that runs Stop, so the title ends in "Stopped..." where startChecks, with the box
// clear from the start, sees the plain title.
void TestBeacons::tickingBoxWhileDisconnected()
{
    QFETCH(int, which);
    Station s(beaconStation(false));
    QVERIFY(!loadedBeacon(which));
    box(which)->setChecked(true);
    QCOMPARE(s.boxes.prompts(), QStringList{QStringLiteral("You must be connected first!")});
    QVERIFY(!box(which)->isChecked());
    BeaconWindow* w = loadedBeacon(which);
    QVERIFY(w);
    QVERIFY(!w->isVisible());
    QCOMPARE(w->windowTitle(), QStringLiteral("Beacon %1 - Stopped...").arg(which));
}

// Loading alone leaves a missing interval empty; the default of 60 comes with activation. A window
// started from the box before it was ever shown is therefore refused, and here the box stays
// ticked.
void TestBeacons::tickingBoxBeforeWindowWasShown()
{
    Station s(beaconStation());
    storeBeaconText(1, QStringLiteral("stored"));
    box(1)->setChecked(true);
    QCOMPARE(s.boxes.prompts(), QStringList{QStringLiteral("Interval cannot be blank!")});
    QVERIFY(box(1)->isChecked());
    QVERIFY(!beacon(1).running());
    QCOMPARE(beacon(1).Text1->Text(), QStringLiteral("stored"));
    QCOMPARE(s.pty.read(300), QByteArray());

    // With an interval stored, the hidden window starts from the box with its echo box clear.
    s.boxes.calls.clear();
    // The box must be cleared first, as ticking a ticked box changes nothing and starts nothing.
    // The window is then unloaded so that the next tick loads it anew and reads the stored 30.
    box(1)->setChecked(false);
    WriteSetting(QStringLiteral("bInterval"), QStringLiteral("30"));
    forms::unload<frmBeacon>();
    box(1)->setChecked(true);
    QVERIFY(s.boxes.calls.isEmpty());
    QVERIFY(beacon(1).running());
    QVERIFY(!beacon(1).isVisible());
    QCOMPARE(s.pty.read(), QByteArray("Q0ABC> stored\r"));
    QCOMPARE(Setting(QStringLiteral("output")), QStringLiteral("0"));
    QCOMPARE(s.f->Text1->toPlainText(), QString());
}

void TestBeacons::startInWindowTicksBoxAndSendsOnce_data()
{
    countAndTimedSends_data();
}

// Start ticks the main window's box, and ticking that box is itself a way to start. The single
// line on the air, the count of 1 and the single toggle show that the two do not set each other
// off again.
void TestBeacons::startInWindowTicksBoxAndSendsOnce()
{
    QFETCH(int, which);
    Station s(beaconStation());
    QSignalSpy toggles(box(which), &QCheckBox::toggled);
    BeaconWindow& w = ready(which, QStringLiteral("B"));
    w.cmdStart->click();
    QCOMPARE(s.pty.read(), QByteArray("Q0ABC> B\r"));
    QCOMPARE(w.counter, 1);
    QVERIFY(box(which)->isChecked());
    QCOMPARE(toggles.size(), 1);
    QVERIFY(w.running());
}

void TestBeacons::stopFromWindowOrBox_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<bool>("fromBox");
    QTest::newRow("Stop button, beacon 1") << 1 << false;
    QTest::newRow("Stop button, beacon 2") << 2 << false;
    QTest::newRow("box cleared, beacon 1") << 1 << true;
    QTest::newRow("box cleared, beacon 2") << 2 << true;
}

void TestBeacons::stopFromWindowOrBox()
{
    QFETCH(int, which);
    QFETCH(bool, fromBox);
    Station s(beaconStation());
    BeaconWindow& w = ready(which, QStringLiteral("B"), QStringLiteral("1"));
    w.cmdStart->click();
    // Takes the first transmission out of the pseudo-terminal, so that the empty read further down
    // speaks for the tick after the stop.
    s.pty.read();
    if (fromBox)
        box(which)->setChecked(false);
    else
        w.cmdStop->click();
    QVERIFY(!w.running());
    QVERIFY(!box(which)->isChecked());
    QCOMPARE(w.windowTitle(), QStringLiteral("Beacon %1 - Stopped...").arg(which));
    QVERIFY(w.Text1->isEnabled() && !w.Text1->isReadOnly());
    QVERIFY(w.chkOutput->isEnabled());
    QVERIFY(w.txtBulletinHeader->isEnabled());
    QVERIFY(!w.cmdStop->isEnabled());
    tickTimer(w);
    QCOMPARE(s.pty.read(300), QByteArray());
    QVERIFY(s.boxes.calls.isEmpty());
}

// The two windows treat Close differently while running. Beacon 1 refuses with a box and stays
// open; beacon 2 hides and keeps sending. Its count runs 1 at Start, 2 after the tick while hidden
// and 3 after the tick once shown again.
void TestBeacons::closeWhileRunning()
{
    Station s(beaconStation());
    BeaconWindow& one = ready(1, QStringLiteral("one"), QStringLiteral("1"));
    one.cmdStart->click();
    BeaconWindow& two = ready(2, QStringLiteral("two"), QStringLiteral("1"));
    two.cmdStart->click();
    QCOMPARE(s.pty.read(), QByteArray("Q0ABC> one\rQ0ABC> two\r"));

    one.Command3->click();
    QCOMPARE(s.boxes.prompts(), QStringList{QStringLiteral("Beacon Still Running, Stop Beacon before closing!")});
    QCOMPARE(s.boxes.calls.at(0).icon(), int(forms::vbCritical));
    QCOMPARE(s.boxes.calls.at(0).title, QStringLiteral("Error"));
    QVERIFY(one.isVisible());

    two.txtInterval->setText(QStringLiteral("1"));
    two.Command3->click();
    QCOMPARE(s.boxes.calls.size(), 1);
    QVERIFY(!two.isVisible());
    QVERIFY(two.running());
    tickTimer(two);
    QCOMPARE(s.pty.read(), QByteArray("Q0ABC> two\r"));
    // Shown again, it keeps its state and goes on counting.
    two.Show();
    QCOMPARE(two.counter, 2);
    QVERIFY(two.running());
    tickTimer(two);
    QCOMPARE(s.pty.read(), QByteArray("Q0ABC> two\r"));
    QCOMPARE(two.StatusBar1->panelText(1), QStringLiteral("Beacon sent: 3 times"));
}

// Closing a stopped window stores the interval and the echo box but neither header nor text, which
// are stored by Start. The window is hidden and not unloaded: the same object is still found
// afterwards.
void TestBeacons::closeWhenStoppedWritesIntervalAndEcho()
{
    Station s(beaconStation());
    BeaconWindow& w = ready(1, QStringLiteral("B"), QStringLiteral("45"));
    w.chkOutput->setChecked(false);
    w.txtBulletinHeader->setText(QStringLiteral("not written"));
    w.Command3->click();
    QVERIFY(!w.isVisible());
    QCOMPARE(forms::loaded<frmBeacon>(), &w);
    QCOMPARE(Setting(QStringLiteral("bInterval")), QStringLiteral("45"));
    QCOMPARE(Setting(QStringLiteral("output")), QStringLiteral("0"));
    QCOMPARE(Setting(QStringLiteral("bHeader")), QString());
    QCOMPARE(storedBeaconTexts(1), QStringList());
}

void TestBeacons::loadAndActivation()
{
    Station s(beaconStation());
    storeBeaconText(2, QStringLiteral("a\r\nb"));
    WriteSetting(QStringLiteral("bHeader2"), QStringLiteral("HDR"));

    // Load: an empty interval stays empty, the echo box stays clear.
    BeaconWindow& w = beacon(2);
    QCOMPARE(w.txtInterval->text(), QString());
    QCOMPARE(w.txtBulletinHeader->text(), QStringLiteral("HDR"));
    QCOMPARE(w.Text1->Text(), QStringLiteral("a\r\nb"));
    QVERIFY(!w.chkOutput->isChecked());
    QCOMPARE(w.counter, 0);

    // Activation: "60" and a ticked echo box for missing keys.
    w.Form_Activate();
    QCOMPARE(w.txtInterval->text(), QStringLiteral("60"));
    QVERIFY(w.chkOutput->isChecked());

    // Activation puts the stored values back over unsaved edits.
    WriteSetting(QStringLiteral("bInterval2"), QStringLiteral("20"));
    WriteSetting(QStringLiteral("output2"), QStringLiteral("0"));
    w.txtInterval->setText(QStringLiteral("99"));
    w.Form_Activate();
    QCOMPARE(w.txtInterval->text(), QStringLiteral("20"));
    QVERIFY(!w.chkOutput->isChecked());
}

void TestBeacons::unloadEndsBeacon()
{
    Station s(beaconStation());
    BeaconWindow& w = ready(1, QStringLiteral("B"), QStringLiteral("1"));
    w.cmdStart->click();
    s.pty.read();
    // A QPointer turns null when its object is deleted, which shows that the timer went with the
    // window. After the unload w is no longer used; beacon(1) fetches a new window.
    QPointer<ax::AxControl> timer = w.MTimer1;
    forms::unload<frmBeacon>();
    // Deferred deletions wait for an event loop, and none runs inside the test, so they are
    // carried out here by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!timer);
    QVERIFY(box(1)->isChecked());
    // The next access loads it afresh, stopped.
    QVERIFY(!beacon(1).running());
    QCOMPARE(beacon(1).windowTitle(), QStringLiteral("Beacon 1"));
}

void TestBeacons::timedSendWhileRadioIsGone()
{
    Station s(beaconStation());
    WriteSetting(QStringLiteral("ErrorLog"), QStringLiteral("1"));
    BeaconWindow& w = ready(1, QStringLiteral("B"), QStringLiteral("1"));
    w.cmdStart->click();
    QCOMPARE(s.pty.read(), QByteArray("Q0ABC> B\r"));
    s.pty.close();
    // The loss of the radio is noticed through events, so this keeps processing them until the
    // port reads as closed. Boxes raised on the way are then cleared, as the test is about the
    // timed send alone.
    QTRY_VERIFY(!s.f->MSComm1->PortOpen());
    s.boxes.calls.clear();

    tickTimer(w);
    QVERIFY(s.boxes.calls.isEmpty()); // no box piling up at every interval while nobody is there
    QVERIFY2(w.StatusBar1->panelText(1).startsWith(QStringLiteral("Beacon not sent: ")), qPrintable(w.StatusBar1->panelText(1)));
    // A failed send is not counted, and the beacon keeps running, so the next interval tries
    // again.
    QCOMPARE(w.counter, 1);
    QVERIFY(w.running());
    QVERIFY(s.folder.read(QStringLiteral("ErrorLog.txt")).contains("Beacon Timer"));
}

void TestBeacons::disconnectRefusedWhileBeaconRuns_data()
{
    countAndTimedSends_data();
}

// Disconnecting while a beacon runs is refused with the port left open and nothing sent. Once the
// beacon is stopped, the same call sends the sign-off line and closes the port without a further
// box.
void TestBeacons::disconnectRefusedWhileBeaconRuns()
{
    QFETCH(int, which);
    Station s(beaconStation());
    BeaconWindow& w = ready(which, QStringLiteral("B"), QStringLiteral("1"));
    w.cmdStart->click();
    s.pty.read();

    cmdDisconnect_Click();
    QCOMPARE(s.boxes.prompts(), QStringList{QStringLiteral("Beacon Still Running, Stop Beacon before closing port!")});
    QCOMPARE(s.boxes.calls.at(0).icon(), int(forms::vbCritical));
    QCOMPARE(s.boxes.calls.at(0).title, QStringLiteral("Error"));
    QVERIFY(s.f->MSComm1->PortOpen());
    QCOMPARE(s.pty.read(300), QByteArray());
    // The test asked both windows, so the other one is loaded (hidden) too.
    QVERIFY(loadedBeacon(3 - which));
    QVERIFY(!loadedBeacon(3 - which)->isVisible());

    w.cmdStop->click();
    cmdDisconnect_Click();
    QCOMPARE(s.boxes.calls.size(), 1);
    QVERIFY(!s.f->MSComm1->PortOpen());
    QCOMPARE(s.pty.read(), QByteArray("Q0ABC> *** User disconnected! *** \r"));
}

// Supplies main() with the application object the windows need. The moc output is included below
// because the Q_OBJECT class is declared in a .cpp and not in a header.
QTEST_MAIN(TestBeacons)
#include "test_beacons.moc"
