// The GPS beacon emulator: the fixed sentences and the message line on the radio byte for byte, with
// an independent NMEA checksum; Start, Stop and Send Now with their checks and states; timed sends by
// ticking the timer; live mode fed by a pseudo-terminal GPS receiver; the four settings.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeZone>
#include <QtTest>

#include "Ax.h"
#include "EventTimer.h"
#include "NmeaCtl.h"
#include "Pty.h"
#include "StationFixture.h"
#include "TestSupport.h"
#include "core/SettingsStore.h"
#include "gps/BeaconFormats.h"
#include "gps/ui/frmGPStx2.h"
#include "gps/ui/frmgps.h"

using gps::frmGPStx2;

namespace {

const QString kLat = QStringLiteral("35:12.34:56:S");
const QString kLong = QStringLiteral("138:45.67:89:E");
// 07:08:09 one hour east of Greenwich on 5 March 2024: 06:08:09 UTC.
const QDateTime kNow(QDate(2024, 3, 5), QTime(7, 8, 9), QTimeZone(3600));

// NMEA 0183: the XOR of the bytes between "$" and "*", as two upper-case hexadecimal digits.
QByteArray checksumField(const QByteArray& sentence)
{
    // Whatever stands behind the star is left out, so this takes both an unfinished body and a
    // whole sentence.
    const qsizetype star = sentence.lastIndexOf('*');
    int sum = 0;
    for (qsizetype i = 1; i < star; ++i)
        sum ^= quint8(sentence[i]);
    return QByteArray::number(sum, 16).toUpper().rightJustified(2, '0');
}

// A sentence body with "$", "*" and its checksum.
QByteArray sentence(const QByteArray& body)
{
    // checksumField needs the star in place to know where the body ends.
    const QByteArray s = '$' + body + '*';
    return s + checksumField(s);
}

// The station on a pseudo-terminal radio (opened without the connect line, so the air is quiet),
// with the given [Default] lines and, when given, a GPS receiver on port 4.
struct EmulatorStation {
    // Build this before the window is loaded: the window reads its settings, and the reader its
    // ports, from the setup.ini made here.
    explicit EmulatorStation(const QByteArray& settings = QByteArray(), Station::Port port = Station::Port::OpenedDirectly,
                             const QString& callsign = QStringLiteral("Q0ABC"))
        : s(Station::Setup{settings, {}, port, callsign})
    {
        // Port 3 is the radio, port 4 the receiver; the others are devices that do not exist (so the
        // reader's probe of every port stays quick).
        QByteArray ports = "com4=" + gps.slavePath().toUtf8() + "\r\n";
        for (int n : {1, 2, 5, 6, 7, 8})
            ports += "com" + QByteArray::number(n) + "=/nonexistent/gps" + QByteArray::number(n) + "\r\n";
        // Written in the body and not through Setup, because gps is declared after s and has no
        // path until both members are built; the station's own lines are read back and kept in
        // front.
        s.folder.write(QStringLiteral("setup.ini"), s.folder.read(QStringLiteral("setup.ini")) + ports);
    }
    Station s;
    testsupport::Pty gps;
};

frmGPStx2& emulator()
{
    frmGPStx2& w = forms::get<frmGPStx2>();
    // Set anew on each call, so a test that wants another time must set it after emulator() or
    // fixedMode() has returned.
    w.clock = [] { return kNow; };
    return w;
}

// Fixed mode with the test's co-ordinates.
frmGPStx2& fixedMode(const QString& lat = kLat, const QString& lon = kLong, const QString& message = QStringLiteral("Hello"))
{
    frmGPStx2& w = emulator();
    // Option1 is fixed mode; a window as loaded has Option2, live mode, chosen.
    w.Option1->setChecked(true);
    w.txtLat->setText(lat);
    w.txtLong->setText(lon);
    w.txtMessage->setText(message);
    return w;
}

// One second passing for the emulator's timer, through the control's own tick.
void tick(frmGPStx2& w, int seconds = 1)
{
    // Calling the slot itself saves waiting for real seconds. A failed check here returns from
    // tick alone, and the test goes on.
    auto* timer = qobject_cast<Brisquel_Timers::EventTimer*>(w.STimer1.data());
    QVERIFY(timer);
    for (int i = 0; i < seconds; ++i)
        timer->Timer1_Timer();
}

NmeaCtl* reader(frmGPStx2& w)
{
    // Null when the control is of another type; pollUntil and the tests use the result unchecked.
    return qobject_cast<NmeaCtl*>(w.NmeaCtl1.data());
}

// The GPS receiver's bytes reach the window (the control polls its port; this helps it along).
void pollUntil(frmGPStx2& w, const std::function<bool()>& done)
{
    QElapsedTimer t;
    t.start();
    // Gives up after 3 seconds without failing, so the caller must check the outcome itself.
    while (!done() && t.elapsed() < 3000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        reader(w)->Poll();
    }
}

void verifyStopped(frmGPStx2& w)
{
    QVERIFY(w.cmdStart->isEnabled());
    QCOMPARE(w.cmdStart->text(), QStringLiteral("Start"));
    QVERIFY(!w.cmdStop->isEnabled());
    QVERIFY(!w.cmdSendNow->isEnabled());
    // Start hands the interval to the timer, so the choice is open while stopped and closed while
    // running.
    QVERIFY(w.Combo1->isEnabled());
    QCOMPARE(ax::Get(w.STimer1, QStringLiteral("Enabled")).toBool(), false);
}

void verifyRunning(frmGPStx2& w)
{
    QVERIFY(!w.cmdStart->isEnabled());
    // The button is greyed, not renamed.
    QCOMPARE(w.cmdStart->text(), QStringLiteral("Start"));
    QVERIFY(w.cmdStop->isEnabled());
    QVERIFY(w.cmdSendNow->isEnabled());
    QVERIFY(!w.Combo1->isEnabled());
    QCOMPARE(ax::Get(w.STimer1, QStringLiteral("TimerLoop")).toBool(), true);
    QCOMPARE(ax::Get(w.STimer1, QStringLiteral("Enabled")).toBool(), true);
}

} // namespace

// The tests build an EmulatorStation, load the window, work it through its buttons and boxes, and
// read what reached the radio's pseudo-terminal. Time is under their control: the clock is a
// function they replace, and tick() drives the timer. pty.read() collects a send, while an empty
// readAvailable() stands for silence.
class TestEmulator : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // Runs after each test and each row, so the next one loads the window afresh from its own
    // settings.
    void cleanup() { testsupport::unloadAllForms(); }
    void windowAsLoaded();
    void fixedSentencesOnTheAir_data();
    void fixedSentencesOnTheAir();
    void checksumBelowSixteen();
    void messageLine_data();
    void messageLine();
    void timedSendsAndStop();
    void intervalItems_data();
    void intervalItems();
    void startChecks_data();
    void startChecks();
    void nothingSentWithoutBothSentences();
    void radioClosedDropsSends();
    void liveMode();
    void liveReceiverVanishes();
    void settingsLoaded_data();
    void settingsLoaded();
    void settingsWrittenByStart_data();
    void settingsWrittenByStart();
    void menuShowsAndCloseUnloads();
    void enterSendsNothing();
    void beaconLandsInAListeningTracker();
};

void TestEmulator::initTestCase()
{
    // Both control libraries must be registered beside the program.
    QWidget host;
    // Declared after host, so both controls are destroyed before the widget they were made on; the
    // other way round they could be deleted twice.
    QScopedPointer<ax::AxControl> t(ax::CreateObject(QStringLiteral("Brisquel_Timers.STimer"), &host));
    QScopedPointer<ax::AxControl> n(ax::CreateObject(QStringLiteral("Nmea.NmeaCtl"), &host));
    QVERIFY(t && n);
}

void TestEmulator::windowAsLoaded()
{
    EmulatorStation e;
    // Taken straight from forms::get, so nothing is set before the look, not even the clock.
    frmGPStx2& w = forms::get<frmGPStx2>();
    QCOMPARE(w.windowTitle(), QStringLiteral("Dstar GPS Beacon Emulator"));
    QVERIFY(w.Option2->isChecked());
    QVERIFY(!w.Option1->isChecked());
    QCOMPARE(w.txtcallsign->text(), QStringLiteral("Q0ABC"));
    // The callsign is the main window's, shown for reading: read-only, and on the window's ground
    // rather than an edit box's, where the editable boxes are not.
    QVERIFY(w.txtcallsign->isReadOnly());
    QCOMPARE(w.txtcallsign->palette().color(QPalette::Base), w.palette().color(QPalette::Window));
    QVERIFY(w.txtMessage->palette().color(QPalette::Base) != w.palette().color(QPalette::Window));
    QStringList items;
    for (int i = 0; i < w.Combo1->count(); ++i)
        items << w.Combo1->itemText(i);
    QCOMPARE(items, (QStringList{"5 Sec", "10 Sec", "30 Sec", "1 Min", "3 Min", "5 Min", "10 Min", "30 Min", "60 Min"}));
    // The default of 10 seconds is why other tests tick ten times for one send.
    QCOMPARE(w.Combo1->currentText(), QStringLiteral("10 Sec"));
    QCOMPARE(w.txtMessage->maxLength(), 20);
    QCOMPARE(w.cmdSendNow->toolTip(), QStringLiteral("Press to transmit your Beacon now!"));
    QVERIFY(w.cmdStart->toolTip().startsWith(QStringLiteral("GPS data will only be transmitted when there is live GPGGA")));
    QVERIFY(w.STimer1 && w.NmeaCtl1);
    // Port 0 stands for no port open: startChecks finds it again when a port cannot be opened.
    QCOMPARE(ax::Get(w.NmeaCtl1, QStringLiteral("CommPort")).toInt(), 0);
    QCOMPARE(ax::Get(w.NmeaCtl1, QStringLiteral("DumpNMEA")).toInt(), 0);
    verifyStopped(w);
    // verifyStopped does not look at TimerLoop, so the state before the first Start is checked
    // here.
    QCOMPARE(ax::Get(w.STimer1, QStringLiteral("TimerLoop")).toBool(), false);
}

void TestEmulator::fixedSentencesOnTheAir_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("lat");
    QTest::addColumn<QString>("lon");
    QTest::addColumn<QByteArray>("position");
    QTest::addColumn<QByteArray>("time");
    QTest::addColumn<QByteArray>("date");

    QTest::newRow("south east, local time an hour ahead")
        << kNow << kLat << kLong << QByteArray("3512.3456,S,13845.6789,E") << QByteArray("060809") << QByteArray("050324");
    // 00:30 on the 5th, an hour ahead, is 23:30 UTC on the 4th, so the date field has to follow
    // UTC with the time.
    QTest::newRow("UTC date still the day before")
        << QDateTime(QDate(2024, 3, 5), QTime(0, 30, 0), QTimeZone(3600)) << kLat << kLong
        << QByteArray("3512.3456,S,13845.6789,E") << QByteArray("233000") << QByteArray("040324");
    // 22:00:01 at UTC-5 on 31 December is 03:00:01 UTC on 1 January: day, month and year all
    // change. The longitude keeps its leading zero.
    QTest::newRow("west of Greenwich")
        << QDateTime(QDate(2023, 12, 31), QTime(22, 0, 1), QTimeZone(-5 * 3600))
        << QStringLiteral("42:21.12:34:N") << QStringLiteral("071:03.56:78:W") << QByteArray("4221.1234,N,07103.5678,W")
        << QByteArray("030001") << QByteArray("010124");
    // A box without a hemisphere letter still loses its last character.
    QTest::newRow("no hemisphere letter") << kNow << QStringLiteral("35:12.34:56") << QStringLiteral("138:45.67:89")
                                          << QByteArray("3512.345,6,13845.678,9") << QByteArray("060809")
                                          << QByteArray("050324");
    QTest::newRow("empty boxes") << kNow << QString() << QString() << QByteArray(",,,") << QByteArray("060809")
                                 << QByteArray("050324");
}

void TestEmulator::fixedSentencesOnTheAir()
{
    QFETCH(QDateTime, now);
    QFETCH(QString, lat);
    QFETCH(QString, lon);
    QFETCH(QByteArray, position);
    QFETCH(QByteArray, time);
    QFETCH(QByteArray, date);
    EmulatorStation e;
    frmGPStx2& w = fixedMode(lat, lon);
    // Must come after fixedMode(), which has just set the clock to kNow.
    w.clock = [now] { return now; };
    w.cmdStart->click();
    verifyRunning(w);
    QVERIFY(e.s.pty.readAvailable().isEmpty()); // the first timed send comes one interval later
    w.cmdSendNow->click();

    // Both sentences share the time and position; the date stands in the RMC alone.
    const QByteArray gga = sentence("GPGGA," + time + ".000," + position + ",1,5,1.5,100.0,M,100.0,M,,");
    const QByteArray rmc = sentence("GPRMC," + time + ".000,A," + position + ",0.00,0," + date + ",,,A");
    // One send is three lines: GGA, RMC and the message line, with 8 places for the callsign and
    // 20 for the text.
    QCOMPARE(e.s.pty.read(), gga + "\r\n" + rmc + "\r\n" + "Q0ABC   ,Hello               \r\n");
    // The two boxes hold the sentences without their line ends.
    QCOMPARE(w.Text1->text().toLatin1(), gga);
    QCOMPARE(w.Text2->text().toLatin1(), rmc);
    QVERIFY(e.s.boxes.calls.isEmpty());
}

// A sum below 16 is where the leading zero can get lost, so this searches for one instead of
// relying on a worked-out value: 36 x 36 endings are tried, and the first that gives such a GGA
// and the first that gives such an RMC are then sent.
void TestEmulator::checksumBelowSixteen()
{
    // Look through latitude texts for sentences whose checksum is below 16, built by the window.
    EmulatorStation e;
    frmGPStx2& w = fixedMode();
    // Letters are needed: digits are 0x30 to 0x39, so swapping one for another changes just the
    // low hexadecimal digit of the sum. A letter, 0x41 to 0x5A, can change the high one.
    const QString digits = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    QString ggaLat;
    QString rmcLat;
    for (const QChar a : digits) {
        for (const QChar b : digits) {
            w.txtLat->setText(QStringLiteral("35:12.34:5") + a + b + QStringLiteral(":S"));
            // Builds the sentences into Text1 and Text2 without sending them; the line count below
            // would show anything that went out.
            w.Command1_Click();
            // Judged by the sum worked out here, so a window that wrote *3 for *03 would still be
            // found out.
            if (ggaLat.isEmpty() && checksumField(w.Text1->text().toLatin1()).startsWith('0'))
                ggaLat = w.txtLat->text();
            if (rmcLat.isEmpty() && checksumField(w.Text2->text().toLatin1()).startsWith('0'))
                rmcLat = w.txtLat->text();
        }
    }
    // Without this an empty latitude could be sent, and the loop would prove nothing.
    QVERIFY(!ggaLat.isEmpty() && !rmcLat.isEmpty());
    w.cmdStart->click();
    for (const QString& lat : {ggaLat, rmcLat}) {
        w.txtLat->setText(lat);
        w.cmdSendNow->click();
        const QList<QByteArray> lines = e.s.pty.read().split('\n');
        // Three lines ending in LF split into four parts, the last one empty.
        QCOMPARE(lines.size(), 4);
        for (int i = 0; i < 2; ++i) {
            const QByteArray s = lines[i].chopped(1); // its CR
            // A missing zero would make these two bytes a star and a digit, which cannot match.
            QCOMPARE(s.right(2), checksumField(s));
        }
        // Each latitude was picked for one of the sentences, so that is the one that must show *0.
        const QByteArray low = (lat == ggaLat ? lines[0] : lines[1]).chopped(1);
        QVERIFY2(low.right(3).startsWith("*0"), low.constData());
    }
}

void TestEmulator::messageLine_data()
{
    QTest::addColumn<QString>("callsign");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("short callsign padded") << "Q0ABC" << "Mobile" << QByteArray("Q0ABC   ,Mobile              \r\n");
    // The blanks inside the callsign count towards the 8 and are sent as they are.
    QTest::newRow("callsign of 8") << "Q0ABC  B" << "x" << QByteArray("Q0ABC  B,x                   \r\n");
    QTest::newRow("longer callsign sent whole") << "Q0ABCDEFG" << "x" << QByteArray("Q0ABCDEFG,x                   \r\n");
    QTest::newRow("empty message: 20 blanks") << "Q0ABC" << "" << QByteArray("Q0ABC   ,                    \r\n");
    QTest::newRow("20 characters") << "Q0ABC" << "12345678901234567890"
                                   << QByteArray("Q0ABC   ,12345678901234567890\r\n");
    // One byte per character on the air: 6 characters take 6 bytes, and 14 blanks fill up the 20.
    QTest::newRow("Windows-1252") << "Q0ABC" << QString::fromUtf8("caf\u00e9 \u20ac")
                                  << QByteArray("Q0ABC   ,caf\xe9 \x80              \r\n");
}

void TestEmulator::messageLine()
{
    QFETCH(QString, callsign);
    QFETCH(QString, message);
    QFETCH(QByteArray, line);
    EmulatorStation e;
    frmGPStx2& w = fixedMode(kLat, kLong, message);
    w.cmdStart->click();
    // The callsign the main window holds at the moment of the send.
    e.s.f->txtcallsign->setText(callsign);
    w.cmdSendNow->click();
    const QByteArray air = e.s.pty.read();
    // The CR LF in front makes sure that the whole line matches and not just the end of a longer
    // one.
    QVERIFY(air.endsWith("\r\n" + line));
    QCOMPARE(air.count("\r\n"), 3);
}

void TestEmulator::timedSendsAndStop()
{
    EmulatorStation e;
    frmGPStx2& w = fixedMode();
    w.Combo1->setCurrentText(QStringLiteral("5 Sec"));
    w.cmdStart->click();
    verifyRunning(w);
    QCOMPARE(ax::Get(w.STimer1, QStringLiteral("Interval")).toInt(), 5);
    // Four ticks of five: nothing yet. The fifth sends, and five more send again without a new
    // Start.
    tick(w, 4);
    QVERIFY(e.s.pty.readAvailable().isEmpty());
    tick(w);
    QByteArray air = e.s.pty.read();
    QCOMPARE(air.count("\r\n"), 3);
    QVERIFY(air.startsWith("$GPGGA,060809.000,3512.3456,S,"));
    tick(w, 5);
    air = e.s.pty.read();
    QCOMPARE(air.count("\r\n"), 3);

    // The mode at the moment of each send decides: back in live mode the last sentences are sent.
    w.Option2->setChecked(true);
    // A rebuilt sentence would now read 060810, so 060809 on the air proves that the old one was
    // sent.
    w.clock = [] { return kNow.addSecs(1); };
    tick(w, 5);
    QVERIFY(e.s.pty.read().startsWith("$GPGGA,060809.000,"));

    w.cmdStop->click();
    verifyStopped(w);
    QCOMPARE(ax::Get(w.NmeaCtl1, QStringLiteral("DumpNMEA")).toInt(), 0);
    // Ten ticks would be two sends at this interval.
    tick(w, 10);
    QVERIFY(e.s.pty.readAvailable().isEmpty());
}

void TestEmulator::intervalItems_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("seconds");
    const QList<QPair<const char*, int>> table{{"5 Sec", 5},    {"10 Sec", 10},  {"30 Sec", 30},
                                               {"1 Min", 60},   {"3 Min", 180},  {"5 Min", 300},
                                               {"10 Min", 600}, {"30 Min", 1800}, {"60 Min", 3600}};
    for (const auto& [item, seconds] : table)
        QTest::newRow(item) << QString::fromLatin1(item) << seconds;
}

void TestEmulator::intervalItems()
{
    QFETCH(QString, item);
    QFETCH(int, seconds);
    QVERIFY(gps::IntervalSeconds(item) == std::optional<int>(seconds));
    EmulatorStation e;
    frmGPStx2& w = fixedMode();
    w.Combo1->setCurrentText(item);
    w.cmdStart->click();
    QCOMPARE(ax::Get(w.STimer1, QStringLiteral("Interval")).toInt(), seconds);
    // The text must match an item exactly; a trailing blank gives no value.
    QVERIFY(!gps::IntervalSeconds(item + u' '));
}

void TestEmulator::startChecks_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("box"); // the message box, empty when Start completes
    QTest::newRow("letters") << "abc" << "Type mismatch";
    // The empty box gets a hint on top of the message that letters get.
    QTest::newRow("empty") << "" << "Type mismatch\n\nEnter the receiver's port number in GPS Receiver Setup > CommPort.";
    // 70000 is beyond 65535, the most that 16 bits hold.
    QTest::newRow("beyond 16 bits") << "70000" << "Overflow";
    // A port the reader cannot open: Start completes, and nothing comes in.
    QTest::newRow("device missing") << "7" << "";
    // EmulatorStation adds com lines up to 8, so this number gets no device from it.
    QTest::newRow("no such port number") << "12" << "";
    QTest::newRow("port 0") << "0" << "";
}

void TestEmulator::startChecks()
{
    QFETCH(QString, port);
    QFETCH(QString, box);
    EmulatorStation e;
    frmGPStx2& w = emulator();
    w.txtPort->setText(port);
    w.cmdStart->click();
    if (box.isEmpty()) {
        QVERIFY(e.s.boxes.calls.isEmpty());
        verifyRunning(w);
        // Start runs through although the reader has no port: CommPort stays 0 while DumpNMEA is
        // already on.
        QCOMPARE(ax::Get(w.NmeaCtl1, QStringLiteral("CommPort")).toInt(), 0);
        QCOMPARE(ax::Get(w.NmeaCtl1, QStringLiteral("DumpNMEA")).toInt(), 1);
        QVERIFY(w.Text1->text().isEmpty() && w.Text2->text().isEmpty());
        // Send Now and one full interval both run with empty sentences; the silence is checked at
        // the end.
        w.cmdSendNow->click();
        tick(w, 10);
    } else {
        QCOMPARE(e.s.boxes.prompts(), QStringList{box});
        QCOMPARE(e.s.boxes.calls.first().buttons, int(forms::vbOKOnly));
        verifyStopped(w);
        QCOMPARE(ax::Get(w.NmeaCtl1, QStringLiteral("DumpNMEA")).toInt(), 0);
    }
    QCOMPARE(core::Setting(QStringLiteral("gpsport")), port); // written before the port is tried
    QVERIFY(e.s.pty.readAvailable().isEmpty());
}

void TestEmulator::nothingSentWithoutBothSentences()
{
    EmulatorStation e;
    frmGPStx2& w = emulator();
    // The device of port 7 does not exist, so the boxes hold just what the test puts in.
    w.txtPort->setText(QStringLiteral("7"));
    w.cmdStart->click();
    // A receiver that sends no $GPRMC: nothing at all goes out.
    w.Text1->setText(QString::fromLatin1(sentence("GPGGA,1")));
    w.cmdSendNow->click();
    tick(w, 10);
    // The other way round: an RMC without a GGA is held back too.
    w.Text1->clear();
    w.Text2->setText(QString::fromLatin1(sentence("GPRMC,1")));
    w.cmdSendNow->click();
    QVERIFY(e.s.pty.readAvailable().isEmpty());
}

void TestEmulator::radioClosedDropsSends()
{
    EmulatorStation e(QByteArray(), Station::Port::Closed);
    frmGPStx2& w = fixedMode();
    w.cmdStart->click();
    w.cmdSendNow->click();
    tick(w, 10);
    QVERIFY(e.s.boxes.calls.isEmpty());
    QVERIFY(!w.Text1->text().isEmpty()); // built all the same
    QVERIFY(e.s.pty.readAvailable().isEmpty());
}

void TestEmulator::liveMode()
{
    EmulatorStation e;
    frmGPStx2& w = emulator();
    w.txtPort->setText(QStringLiteral("4"));
    w.txtMessage->setText(QStringLiteral("Live"));
    w.cmdStart->click();
    verifyRunning(w);
    QCOMPARE(ax::Get(w.NmeaCtl1, QStringLiteral("CommPort")).toInt(), 4);
    QCOMPARE(ax::Get(w.NmeaCtl1, QStringLiteral("DumpNMEA")).toInt(), 1);

    // Time and altitude differ from what fixed mode builds, so the send below shows that live
    // sentences are passed on unchanged.
    const QByteArray gga = sentence("GPGGA,123519.00,3512.3456,S,13845.6789,E,1,08,0.9,545.4,M,46.9,M,,");
    const QByteArray rmc = sentence("GPRMC,123519.00,A,3512.3456,S,13845.6789,E,0.0,0.0,050324,,,A");
    // Other sentences, other talkers and lower case are ignored; the RMC comes split over two reads.
    QVERIFY(e.gps.write(sentence("GPGSV,3,1,12") + "\r\n" + sentence("GNGGA,1") + "\r\n" + sentence("gpgga,1")
                        + "\r\n" + gga + "\r\n" + rmc.left(20)));
    pollUntil(w, [&] { return !w.Text1->text().isEmpty(); });
    QCOMPARE(w.Text1->text().toLatin1(), gga);
    // Half an RMC has been written, without its line end, and must not show yet.
    QVERIFY(w.Text2->text().isEmpty());
    QVERIFY(e.gps.write(rmc.mid(20) + "\r\n"));
    pollUntil(w, [&] { return !w.Text2->text().isEmpty(); });
    QCOMPARE(w.Text2->text().toLatin1(), rmc);

    tick(w, 10);
    QCOMPARE(e.s.pty.read(), gga + "\r\n" + rmc + "\r\n" + "Q0ABC   ,Live                \r\n");

    // After Stop the reader keeps its port, but no sentence reaches the window any more.
    w.cmdStop->click();
    verifyStopped(w);
    QCOMPARE(ax::Get(w.NmeaCtl1, QStringLiteral("CommPort")).toInt(), 4);
    const QByteArray later = sentence("GPGGA,123600.00,3512.3456,S,13845.6789,E,1,08,0.9,545.4,M,46.9,M,,");
    QVERIFY(e.gps.write(later + "\r\n"));
    // Lets the bytes arrive before the poll, or the unchanged box would prove nothing.
    QTest::qWait(100);
    reader(w)->Poll();
    QCOMPARE(w.Text1->text().toLatin1(), gga);
    w.cmdSendNow->click(); // disabled: nothing
    QVERIFY(e.s.pty.readAvailable().isEmpty());
}

void TestEmulator::liveReceiverVanishes()
{
    EmulatorStation e;
    frmGPStx2& w = emulator();
    w.txtPort->setText(QStringLiteral("4"));
    w.cmdStart->click();
    const QByteArray gga = sentence("GPGGA,123519.00,3512.3456,S,13845.6789,E,1,08,0.9,545.4,M,46.9,M,,");
    const QByteArray rmc = sentence("GPRMC,123519.00,A,3512.3456,S,13845.6789,E,0.0,0.0,050324,,,A");
    // The half sentence has no line end and must not replace the whole GGA in Text1.
    QVERIFY(e.gps.write(gga + "\r\n" + rmc + "\r\n" + "$GPGGA,half a sentence"));
    // The RMC comes second, so once it shows the GGA should be there too.
    pollUntil(w, [&] { return !w.Text2->text().isEmpty(); });
    e.gps.close();
    // The receiver is gone: the window keeps the last sentences and goes on sending them.
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        reader(w)->Poll();
    }
    verifyRunning(w);
    QCOMPARE(w.Text1->text().toLatin1(), gga);
    tick(w, 10);
    // Three lines, so the send is complete although the receiver is closed.
    QCOMPARE(e.s.pty.read().count("\r\n"), 3);
    w.cmdStop->click();
    verifyStopped(w);
    QVERIFY(e.s.boxes.calls.isEmpty());
}

void TestEmulator::settingsLoaded_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QStringList>("boxes"); // txtPort, txtMessage, txtLat, txtLong
    QTest::newRow("all four") << QByteArray("gpsport=4\r\ngpsmessage=Mobile\r\nfixedlat=" + kLat.toLatin1()
                                            + "\r\nfixedlong=" + kLong.toLatin1() + "\r\n")
                              << QStringList{"4", "Mobile", kLat, kLong};
    QTest::newRow("missing keys leave boxes empty") << QByteArray("gpsmessage=Hi\r\n") << QStringList{"", "Hi", "", ""};
}

void TestEmulator::settingsLoaded()
{
    QFETCH(QByteArray, settings);
    QFETCH(QStringList, boxes);
    EmulatorStation e(settings);
    // emulator() changes the clock and no box, so the texts are those the load put in.
    frmGPStx2& w = emulator();
    QCOMPARE((QStringList{w.txtPort->text(), w.txtMessage->text(), w.txtLat->text(), w.txtLong->text()}), boxes);
}

void TestEmulator::settingsWrittenByStart_data()
{
    QTest::addColumn<bool>("fixed");
    QTest::newRow("live mode: port and message") << false;
    QTest::newRow("fixed mode: all four") << true;
}

void TestEmulator::settingsWrittenByStart()
{
    QFETCH(bool, fixed);
    // Old values in the file tell a key left alone from one written; the last line must survive
    // the writing of the others.
    EmulatorStation e("fixedlat=old lat\r\nfixedlong=old long\r\n" + testsupport::Windows1252Line);
    frmGPStx2& w = emulator();
    w.Option1->setChecked(fixed);
    w.txtPort->setText(QStringLiteral("7"));
    w.txtMessage->setText(QStringLiteral("On the road"));
    // Filled in live mode as well, to show that Start leaves fixedlat and fixedlong alone then.
    w.txtLat->setText(kLat);
    w.txtLong->setText(kLong);
    w.cmdStart->click();
    QCOMPARE(core::Setting(QStringLiteral("gpsport")), QStringLiteral("7"));
    QCOMPARE(core::Setting(QStringLiteral("gpsmessage")), QStringLiteral("On the road"));
    QCOMPARE(core::Setting(QStringLiteral("fixedlat")), fixed ? kLat : QStringLiteral("old lat"));
    QCOMPARE(core::Setting(QStringLiteral("fixedlong")), fixed ? kLong : QStringLiteral("old long"));
    // The CR LF in front shows that the line still begins a line of its own, with its bytes as
    // before.
    QVERIFY(e.s.folder.read(QStringLiteral("setup.ini")).contains("\r\n" + testsupport::Windows1252Line));

    // The next load reads them back.
    testsupport::unloadAllForms();
    // Unloaded first, or this could be the window that still holds the typed texts.
    frmGPStx2& again = forms::get<frmGPStx2>();
    QCOMPARE(again.txtPort->text(), QStringLiteral("7"));
    QCOMPARE(again.txtMessage->text(), QStringLiteral("On the road"));
    QCOMPARE(again.txtLat->text(), fixed ? kLat : QStringLiteral("old lat"));
}

void TestEmulator::menuShowsAndCloseUnloads()
{
    EmulatorStation e;
    e.s.f->mnuGPSBeacon->trigger();
    frmGPStx2* w = forms::loaded<frmGPStx2>();
    QVERIFY(w && w->isVisible());
    w->Option1->setChecked(true);
    // Closed while running, so the teardown is tested with the timer on.
    w->cmdStart->click();
    // QPointers turn null when their object is deleted, which is how the end of the controls
    // shows.
    QPointer<ax::AxControl> timer = w->STimer1;
    QPointer<ax::AxControl> nmea = w->NmeaCtl1;
    w->close();
    // Deferred deletes are carried out by an event loop; the test is not inside one here, so they
    // are sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!forms::loaded<frmGPStx2>());
    QVERIFY(!timer && !nmea);
}

void TestEmulator::enterSendsNothing()
{
    EmulatorStation e;
    frmGPStx2& w = fixedMode();
    w.Show();
    QCOMPARE(w.focusWidget(), w.txtPort);
    w.cmdStart->click();
    // Send Now is enabled after Start, so a Return that pressed a default button would put a
    // beacon on the air.
    for (QLineEdit* box : {w.txtMessage, w.txtLat, w.txtPort})
        QTest::keyClick(box, Qt::Key_Return);
    QVERIFY(e.s.pty.readAvailable().isEmpty());
}

void TestEmulator::beaconLandsInAListeningTracker()
{
    // What the emulator puts on the air, heard by a station whose tracker captures positions: the
    // test plays the radio between the two, line by line as a receiving radio hands them over.
    EmulatorStation e("MCSTracker=1\r\n", Station::Port::Connected); // connected: it hears too
    gps::frmgps& tracker = forms::get<gps::frmgps>();
    // Ticked before the lines come in, as an unticked tracker stores nothing.
    tracker.chkRecToDB->setChecked(true);
    frmGPStx2& w = fixedMode();
    w.cmdStart->click();
    w.cmdSendNow->click();
    const QByteArray air = e.s.pty.read();
    const QList<QByteArray> lines = air.split('\n');
    QCOMPARE(lines.size(), 4); // three lines, each ending CR LF
    // The fourth part is empty. The split took the LF, so it is put back behind the CR.
    for (int i = 0; i < 3; ++i) {
        QVERIFY(e.s.pty.write(lines[i] + '\n'));
        QTest::qWait(50);
    }
    // The row joins the GGA's position with the message line's callsign; the RMC that comes
    // between them must not disturb the position.
    QTRY_COMPARE_WITH_TIMEOUT(testsupport::tableRows(QStringLiteral("select * from gpstracking order by ID desc"),
                                                     {QStringLiteral("Callsign"), QStringLiteral("Latitude"),
                                                      QStringLiteral("Longitude")}),
                              QStringList{QStringLiteral("Q0ABC|") + kLat + QLatin1Char('|') + kLong}, 3000);
    w.cmdStop->click();
}

QTEST_MAIN(TestEmulator)
#include "test_emulator.moc"
