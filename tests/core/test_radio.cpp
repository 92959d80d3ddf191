// The radio link over a real pseudo-terminal: connect and disconnect lines, sending, receiving,
// the code page on the wire, port events, a radio that goes away and a radio that takes the bytes
// slowly.
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QtTest>

#include "Pty.h"
#include "StationFixture.h"
#include "TestSupport.h"
#include "core/ui/Form1.h"
#include "core/ui/Link.h"
#include "core/ui/SetupHints.h"
#include "core/Receive.h"
#include "core/SettingsStore.h"
#include "forms/RichTextBox.h"
#include "serial/MSComm.h"
#include "serial/PortAccess.h"

#include <optional>

using namespace core;

using testsupport::DeviceHolder;
using testsupport::MsgBoxRecorder;
using testsupport::Pty;
using testsupport::PtyReader;

namespace {

// The tests compare these bytes exactly, so the closing carriage return and, in the disconnect
// line, the space before it count. Their sizes also tell readExactly how many bytes to take from
// the pseudo-terminal.
const QByteArray connectLine = "Q0ABC> *** User connected using Kestrune version 1.0.0 ***\r";
const QByteArray disconnectLine = "Q0ABC> *** User disconnected! *** \r";

// Waits until the chat view holds the text (received text arrives through the event loop).
bool waitForView(Form1& f, const QString& text)
{
    // qWaitFor runs the event loop between its looks at the view, which lets the port deliver its
    // bytes; a plain sleep would never see them. It gives up after two seconds with false. The
    // match is a substring, so a caller who needs the whole line has to include its "\n".
    return QTest::qWaitFor([&] { return f.Text1->toPlainText().contains(text); }, 2000);
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data fills
// the rows for the one it is named after. The tests share no members: all but portHints build
// their own Station, with its form, pseudo-terminal and recorded message boxes.
class TestRadio : public QObject {
    Q_OBJECT
private slots:
    void connectAndDisconnectLines();
    void connectWhileConnectedSendsAgain();
    void connectFailures_data();
    void connectFailures();
    void connectRefusedWhileAnotherHoldsThePort_data();
    void connectRefusedWhileAnotherHoldsThePort();
    void portHints_data();
    void portHints();
    void txSendDataWhileClosedDropsText();
    void send_data();
    void send();
    void codePageOnTheWire();
    void receivedChunksMakeOneLine();
    void portErrorsInStatusBar_data();
    void portErrorsInStatusBar();
    void clearCommsBuffer();
    void failedDispatchShownAndLogged();
    void radioGoesAway();
    void receptionGoesOnDuringLongTransmission();
    void disconnectDuringLongTransmission_data();
    void disconnectDuringLongTransmission();
};

// Follows one whole connection and compares three things at both ends of it: the bytes on the
// wire, the state of the port and its two buttons, and the log.
void TestRadio::connectAndDisconnectLines()
{
    // With false the station starts with its port closed, so the test presses Connect itself.
    // Tests that take the default start connected and find the connect line already read.
    Station s(QByteArray(), false);
    MsgBoxRecorder& boxes = s.boxes;
    Pty& pty = s.pty;
    QVERIFY(pty.isOpen());
    WriteSetting(QStringLiteral("ErrorLog"), QStringLiteral("1"));
    Form1& f = *s.f;
    QVERIFY(f.cmdConnect->isEnabled());
    QVERIFY(!f.cmdDisconnect->isEnabled());

    f.cmdConnect->click();
    QCOMPARE(pty.readExactly(connectLine.size()), connectLine);
    QVERIFY(boxes.calls.isEmpty());
    QVERIFY(f.MSComm1->PortOpen());
    QVERIFY(!f.cmdConnect->isEnabled());
    QVERIFY(f.cmdDisconnect->isEnabled());
    QCOMPARE(f.link->strcallsign, QStringLiteral("Q0ABC"));
    QCOMPARE(f.link->strDataToBeSent, QString::fromLatin1(connectLine));
    QVERIFY(f.link->strtimesent.isValid());
    // Kept for the comparison after Disconnect: had the disconnect line gone out through
    // TXSendData, the link would carry a later time.
    const QDateTime sent = f.link->strtimesent;

    f.cmdDisconnect->click();
    QCOMPARE(pty.readExactly(disconnectLine.size()), disconnectLine);
    QVERIFY(!f.MSComm1->PortOpen());
    QVERIFY(f.cmdConnect->isEnabled());
    QVERIFY(!f.cmdDisconnect->isEnabled());
    QCOMPARE(f.link->strtimesent, sent); // the disconnect line bypasses TXSendData

    const QByteArray log = s.folder.read(QStringLiteral("ErrorLog.txt"));
    // The connect entry holds the callsign, the baud rate and the Comm Port number, here Q0ABC,
    // 9600 and 3.
    QVERIFY(log.contains(" Connect Q0ABC : 9600 : 3\r\n"));
    QVERIFY(log.contains(" Disconnect  \r\n"));
}

// Calls the handler directly, because the Connect button is disabled once the port is open and
// click() does nothing on a disabled button. The second call has to send the line again, without a
// message box and without closing the port.
void TestRadio::connectWhileConnectedSendsAgain()
{
    Station s(QByteArray(), false);
    Pty& pty = s.pty;
    Form1& f = *s.f;
    cmdConnect_Click();
    QCOMPARE(pty.readExactly(connectLine.size()), connectLine);
    cmdConnect_Click();
    QCOMPARE(pty.readExactly(connectLine.size()), connectLine);
    QVERIFY(f.MSComm1->PortOpen());
    QVERIFY(s.boxes.calls.isEmpty());
}

// A row gives the two settings to try and what the user and the log must then get. The device is
// stored under com7, so it matters only to the rows with Comm Port 7; the others fail before it is
// used or have another port number.
void TestRadio::connectFailures_data()
{
    QTest::addColumn<QByteArray>("commport");
    QTest::addColumn<QByteArray>("baud");
    QTest::addColumn<QString>("device");  // [Ports] com7=
    QTest::addColumn<QString>("message"); // the box's own text, first
    QTest::addColumn<QString>("hint");    // the lines after it: where to fix it
    QTest::addColumn<bool>("logged");
    QTest::addColumn<QString>("status");  // the status bar's reason after "Not connected to the radio: "
    const QString missing = QStringLiteral("/dev/kestrune-no-such-port");
    // The reason put in for %1 is also the row's status text, so the message box and the status
    // bar have to agree word for word.
    const QString notNumber = QStringLiteral(
        "%1: enter the number of the radio's serial port in Tools > Options, \"Comms\" tab, \"Comm Port\" (commport in "
        "setup.ini).");
    const QString chooseDevice = QStringLiteral(
        " Choose the radio's device in Tools > Options, \"Comms\" tab, \"Serial device\" (kept as com7= in the [Ports] "
        "section of setup.ini), or set another \"Comm Port\".");
    QTest::newRow("letters") << QByteArray("com3") << QByteArray("9600") << missing << "Comm settings incorrect!"
                             << notNumber.arg("Comm Port \"com3\" is not a number") << false
                             << "Comm Port \"com3\" is not a number";
    QTest::newRow("empty port") << QByteArray("") << QByteArray("9600") << missing << "Comm settings incorrect!"
                                << notNumber.arg("No Comm Port is set") << false << "No Comm Port is set";
    QTest::newRow("no such device") << QByteArray("7") << QByteArray("9600") << missing
                                    << "The Comms port selected is not valid!"
                                    << "Comm Port 7 opens /dev/kestrune-no-such-port, which is not present." + chooseDevice
                                    << false << "/dev/kestrune-no-such-port is not present";
    QTest::newRow("device that is no serial port")
        << QByteArray("7") << QByteArray("9600") << QStringLiteral("/dev/null") << "The Comms port selected is not valid!"
        << "Comm Port 7 opens /dev/null, which is not a serial port." + chooseDevice << false
        << "/dev/null is not a serial port";
    // Zero is a number but below the lowest port, so the hint speaks of the port number and names
    // no device, unlike the rows with Comm Port 7.
    QTest::newRow("port 0") << QByteArray("0") << QByteArray("9600") << missing << "The Comms port selected is not valid!"
                            << "Comm Port 0 is not a port number (1 or more). Set the radio's port in Tools > Options, "
                               "\"Comms\" tab, \"Comm Port\"."
                            << false << "Comm Port 0 is not a port number";
    // An empty baud setting leaves nothing before the first comma of "speed,N,8,1", which gives
    // the ",N,8,1" quoted here. This row uses Comm Port 3, the station's own pseudo-terminal, so
    // the settings are what fails and not the device.
    const QString badBaud = QStringLiteral("Invalid port settings \",N,8,1\": expected speed,parity,data bits,stop bits "
                                           "(for example 9600,N,8,1)");
    QTest::newRow("empty baud") << QByteArray("3") << QByteArray("") << missing << badBaud
                                << "Set the radio's baud rate in Tools > Options, \"Comms\" tab, \"Baud Rate\"." << true
                                << badBaud;
}

// Writes the row's settings, presses Connect once and checks that the failure leaves the station
// as it was: port closed, Connect enabled, nothing on the wire. Logging is switched on for all
// rows, so a missing log entry means the error was not logged, not that the log was off.
void TestRadio::connectFailures()
{
    QFETCH(QByteArray, commport);
    QFETCH(QByteArray, baud);
    QFETCH(QString, device);
    QFETCH(QString, message);
    QFETCH(QString, hint);
    QFETCH(bool, logged);
    QFETCH(QString, status);
    Station s("commport=" + commport + "\r\nbaud=" + baud + "\r\n", false);
    MsgBoxRecorder& boxes = s.boxes;
    WriteSetting(QStringLiteral("ErrorLog"), QStringLiteral("1"));
    WriteSetting(QStringLiteral("com7"), device, QStringLiteral("Ports"));
    Form1& f = *s.f;

    f.cmdConnect->click();
    // Comparing the whole list also proves that there was just one box. Its text is the error's
    // message, an empty line and then the hint.
    QCOMPARE(boxes.prompts(), QStringList{message + QStringLiteral("\n\n") + hint});
    QCOMPARE(boxes.calls[0].title, QStringLiteral("Connection Error"));
    QCOMPARE(boxes.calls[0].buttons, int(forms::vbCritical));
    QVERIFY(!f.MSComm1->PortOpen());
    QVERIFY(f.cmdConnect->isEnabled());
    QVERIFY(!f.cmdDisconnect->isEnabled());
    QVERIFY(s.pty.read(200).isEmpty());
    // Once the box has closed, the status bar still says the station is off the air, and why.
    QCOMPARE(f.StatusBar1->currentMessage(), "Not connected to the radio: " + status);
    // The log keeps the error's own description.
    const QByteArray log = s.folder.read(QStringLiteral("ErrorLog.txt"));
    // Works in both directions: the entry must be there for the empty baud rate and must be absent
    // for the other rows.
    QCOMPARE(log.contains(message.toUtf8() + " cmdConnect\r\n"), logged);
    QVERIFY(!log.contains("Tools > Options"));
}

// The marks $pid, $device and $lock stand in the expected texts because process id, device path
// and lock path are known only while the test runs; the test fills them in.
void TestRadio::connectRefusedWhileAnotherHoldsThePort_data()
{
    QTest::addColumn<int>("holder"); // a DeviceHolder kind; -1: a running program's lock file
    QTest::addColumn<QString>("why"); // after "Comm Port 3 opens <device>, which "; empty: Connect takes the port
    QTest::addColumn<QString>("status"); // after "Not connected to the radio: "
    QTest::newRow("another program has it open")
        << int(DeviceHolder::Reader) << "sleep (process $pid) has open." << "sleep (process $pid) has $device open";
    QTest::newRow("a running program's lock file")
        << -1 << "sleep (process $pid) has locked ($lock)." << "sleep (process $pid) has locked $device";
    // An empty text makes the test expect success: a process at the other end of the cable does
    // not hold this device for itself, so Connect must go through.
    QTest::newRow("the other end of a virtual cable has it open") << int(DeviceHolder::OtherEnd) << QString() << QString();
}

// Lets another process hold the port in the row's way, expects Connect to be refused with that
// process named, then ends the process and expects the same button to succeed. The row with the
// other end of the cable stops after its first, successful Connect.
void TestRadio::connectRefusedWhileAnotherHoldsThePort()
{
    QFETCH(int, holder);
    QFETCH(QString, why);
    QFETCH(QString, status);
    Station s(QByteArray(), false);
    Form1& f = *s.f;
    const QString device = s.pty.slavePath();
    const QString lock = serial::LockFolders().value(0) + QStringLiteral("/") + serial::LockFileName(device);
    // Optional because the kind of holder is chosen below, and because reset() has to end the
    // process in the middle of the test.
    std::optional<DeviceHolder> other;
    if (holder < 0) {
        if (!QFileInfo(lock).dir().exists() || !QFileInfo(QFileInfo(lock).path()).isWritable())
            QSKIP("the lock folder may not be written");
        // The other end of a virtual cable, which has locked the device as well.
        other.emplace(device, s.pty.masterFd(), DeviceHolder::OtherEnd);
        // The id is padded on the left to ten characters and followed by a newline, so 4242
        // becomes six spaces, the four digits and the newline. The file object ends with this
        // block, which closes it and puts the content on disk before Connect looks for it.
        QFile file(lock);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::number(other->pid()).rightJustified(10, ' ') + '\n');
    } else {
        other.emplace(device, s.pty.masterFd(), DeviceHolder::Kind(holder));
    }
    // A failing QVERIFY or QCOMPARE returns from the test at once, so the lock file is removed by
    // a guard and not by a last statement. Otherwise it would stay in the system's lock folder.
    // Declared after the holder, the guard runs before the holder is destroyed.
    const auto removeLock = qScopeGuard([&] { if (holder < 0) QFile::remove(lock); });
    QVERIFY(other->started());

    f.cmdConnect->click();
    if (why.isEmpty()) {
        QCOMPARE(s.pty.readExactly(connectLine.size()), connectLine);
        QVERIFY(s.boxes.calls.isEmpty());
        return;
    }
    // Takes the text by value, since replace() changes the string it is called on. With process
    // 4242, "sleep (process $pid) has open." becomes "sleep (process 4242) has open."
    const auto filled = [&](QString text) {
        return text.replace(QStringLiteral("$pid"), QString::number(other->pid()))
            .replace(QStringLiteral("$lock"), lock)
            .replace(QStringLiteral("$device"), device);
    };
    const QString what = QStringLiteral("Comm Port 3 opens %1, which ").arg(device) + filled(why);
    QCOMPARE(s.boxes.prompts(),
             QStringList{"Port already open\n\n" + what
                         + " The radio's port must be Kestrune's alone: close that program, then press Connect."});
    QCOMPARE(s.boxes.calls[0].title, QStringLiteral("Connection Error"));
    QCOMPARE(s.boxes.calls[0].buttons, int(forms::vbCritical));
    QCOMPARE(f.StatusBar1->currentMessage(), "Not connected to the radio: " + filled(status));
    QVERIFY(!f.MSComm1->PortOpen());
    QVERIFY(f.cmdConnect->isEnabled());
    QVERIFY(!f.cmdDisconnect->isEnabled());
    QVERIFY(s.pty.read(200).isEmpty());
    // Unlike a port number or device that is not valid, a port in use is logged, with the error's
    // own description and without the hint.
    QVERIFY(s.errorLog().contains(" Port already open cmdConnect\r\n"));

    // Once the other program has gone, Connect takes the port.
    other.reset();
    // Needed for the lock file row only; in the other row there is no such file and the call just
    // returns false.
    QFile::remove(lock);
    f.cmdConnect->click();
    QCOMPARE(s.pty.readExactly(connectLine.size()), connectLine);
    QVERIFY(f.MSComm1->PortOpen());
    // Still the one box of the refused attempt, so the second Connect raised none.
    QCOMPARE(s.boxes.calls.size(), 1);
    QCOMPARE(f.StatusBar1->currentMessage(), QString()); // no longer "Not connected"
}

// The rows cover faults that are hard to bring about on a test machine, such as a missing group
// membership or a program of another user. An empty program name stands for a holder whose id is
// known but not its name; the text then says "process 4242" alone.
void TestRadio::portHints_data()
{
    // The lines after the box's own text for what the port found, each naming the cause and the fix.
    QTest::addColumn<int>("reason");
    QTest::addColumn<QString>("group");
    QTest::addColumn<bool>("groupMayUse");
    QTest::addColumn<bool>("inGroupNextLogin");
    QTest::addColumn<QString>("program"); // of process 4242
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("brief"); // the status bar's reason
    const QString opens = QStringLiteral("Comm Port 3 opens /dev/ttyUSB0, which ");
    // Lacks its first letter on purpose: the rows add "C" where it begins a sentence and "c" where
    // it follows "or".
    const QString chooseDevice = QStringLiteral(
        "hoose the radio's device in Tools > Options, \"Comms\" tab, \"Serial device\" (kept as com3= in the [Ports] "
        "section of setup.ini), or set another \"Comm Port\".");
    const QString lock = QStringLiteral("/var/lock/LCK..ttyUSB0");
    QTest::newRow("not permitted: join the group") << int(serial::PortFault::NotPermitted) << "dialout" << true << false
        << QString() << EACCES
        << opens + "user alice may not open: it belongs to the group \"dialout\". Add the user to that group with\n"
                   "    sudo usermod -aG dialout alice\n"
                   "then log out and log in again (the group counts from a new login on), and press Connect."
        << QStringLiteral("user alice may not open /dev/ttyUSB0 (group \"dialout\")");
    // Differs from the row before only in inGroupNextLogin. The user has already been added to the
    // group, so the hint must ask for a new login and not repeat the usermod command.
    QTest::newRow("not permitted: joined, not logged in again") << int(serial::PortFault::NotPermitted) << "dialout" << true
        << true << QString() << EACCES
        << opens + "belongs to the group \"dialout\". User alice is in that group, but only from the next login on. "
                   "Log out and log in again, then press Connect."
        << QStringLiteral("user alice may not open /dev/ttyUSB0 (group \"dialout\") before a new login");
    QTest::newRow("not permitted: the group may not either") << int(serial::PortFault::NotPermitted) << "root" << false
        << false << QString() << EACCES
        << opens + "user alice may not open, and its group \"root\" may not use it either. Ask the system's "
                   "administrator to give the device to a group such as \"dialout\" (a udev rule), or c" + chooseDevice
        << QStringLiteral("user alice may not open /dev/ttyUSB0 (group \"root\")");
    QTest::newRow("taken by a program this user cannot see") << int(serial::PortFault::Busy) << QString() << false << false
        << QString() << EBUSY
        << opens + "another program has taken for itself (one this user cannot see, such as ModemManager, brltty or "
                   "another user's terminal program). Close that program (\"sudo fuser -v /dev/ttyUSB0\" names it), "
                   "then press Connect."
        << QStringLiteral("another program has /dev/ttyUSB0");
    QTest::newRow("open in another program") << int(serial::PortFault::HeldOpen) << QString() << false << false
        << "minicom" << 0
        << opens + "minicom (process 4242) has open. The radio's port must be Kestrune's alone: close that program, "
                   "then press Connect."
        << QStringLiteral("minicom (process 4242) has /dev/ttyUSB0 open");
    QTest::newRow("locked by a process of another user") << int(serial::PortFault::Locked) << QString() << false << false
        << QString() << 0
        << opens + "process 4242 has locked (" + lock + "). The radio's port must be Kestrune's alone: close that "
                   "program, then press Connect."
        << QStringLiteral("process 4242 has locked /dev/ttyUSB0");
    QTest::newRow("a stale lock file this user may not remove") << int(serial::PortFault::StaleLock) << QString() << false
        << false << QString() << 0
        << "Comm Port 3 opens /dev/ttyUSB0, whose lock file " + lock + " was left by process 4242, which has ended; "
           "this user may not remove it. Remove it with\n    sudo rm " + lock + "\nthen press Connect."
        << QStringLiteral("a stale lock file /var/lock/LCK..ttyUSB0 is in the way");
    QTest::newRow("not present") << int(serial::PortFault::Missing) << QString() << false << false << QString() << ENOENT
        << opens + "is not present. C" + chooseDevice
        << QStringLiteral("/dev/ttyUSB0 is not present");
    QTest::newRow("another failure") << int(serial::PortFault::Failed) << QString() << false << false << QString() << EIO
        << opens + "could not be opened (Input/output error). C" + chooseDevice
        << QStringLiteral("/dev/ttyUSB0 could not be opened (Input/output error)");
}

// Fills a PortFault by hand and passes it to the function that words the hint, so neither a form
// nor a device is needed. The longer text goes to the message box, the brief one to the status
// bar.
void TestRadio::portHints()
{
    QFETCH(int, reason);
    QFETCH(QString, group);
    QFETCH(bool, groupMayUse);
    QFETCH(bool, inGroupNextLogin);
    QFETCH(QString, program);
    QFETCH(int, error);
    QFETCH(QString, hint);
    QFETCH(QString, brief);
    testsupport::TempProgramFolder folder;
    folder.write(QStringLiteral("setup.ini"), "[Ports]\r\ncom3=/dev/ttyUSB0\r\n");
    serial::PortFault fault;
    fault.reason = serial::PortFault::Reason(reason);
    fault.device = QStringLiteral("/dev/ttyUSB0");
    fault.error = error;
    fault.user = QStringLiteral("alice");
    fault.group = group;
    fault.groupMayUse = groupMayUse;
    fault.inGroupNextLogin = inGroupNextLogin;
    // Holder and lock file are set only for the reasons whose texts name them; for the others they
    // keep their defaults.
    if (reason == serial::PortFault::HeldOpen || reason == serial::PortFault::Locked || reason == serial::PortFault::StaleLock)
        fault.holder = {4242, program};
    if (reason == serial::PortFault::Locked || reason == serial::PortFault::StaleLock)
        fault.lockFile = QStringLiteral("/var/lock/LCK..ttyUSB0");
    const PortHint h = CommPortNotValidHint(3, fault);
    QCOMPARE(h.text(), hint);
    QCOMPARE(h.brief, brief);
}

// The link's sending time is set when a line goes out, as the connect test shows. That it is still
// invalid here proves that the text was dropped and not kept for later.
void TestRadio::txSendDataWhileClosedDropsText()
{
    Station s(QByteArray(), false);
    Form1& f = *s.f;
    TXSendData(QStringLiteral("nobody hears this\r"));
    QVERIFY(!f.link->strtimesent.isValid());
}

void TestRadio::send_data()
{
    QTest::addColumn<bool>("byEnter");
    QTest::newRow("Send button") << false;
    QTest::newRow("Enter in the send box") << true;
}

// Both ways of sending must give the same result: callsign and text on the wire, a line in the
// view, an empty send box, and the bare text without the callsign in the replay list.
void TestRadio::send()
{
    QFETCH(bool, byEnter);
    Station s;
    Form1& f = *s.f;
    Pty& pty = s.pty;

    f.txtSend->setPlainText(QStringLiteral("hello all"));
    if (byEnter)
        QTest::keyClick(f.txtSend, Qt::Key_Return);
    else
        f.cmdSend->click();
    // Seven bytes of "Q0ABC> ", nine of text and the carriage return make 17. The wire ends a line
    // with "\r", whereas the view shows "\n".
    QCOMPARE(pty.readExactly(17), QByteArray("Q0ABC> hello all\r"));
    QCOMPARE(f.txtSend->toPlainText(), QString());
    QCOMPARE(f.Text1->toPlainText(), QStringLiteral("Q0ABC> hello all\n"));
    QCOMPARE(f.link->strDataToBeSent, QStringLiteral("Q0ABC> hello all\r"));
    QCOMPARE(f.cmbReplay->count(), 1);
    QCOMPARE(f.cmbReplay->itemText(0), QStringLiteral("hello all"));
    QVERIFY(s.boxes.calls.isEmpty());

    // An empty send box still sends the callsign.
    f.cmdSend->click();
    QCOMPARE(pty.readExactly(8), QByteArray("Q0ABC> \r"));
}

void TestRadio::codePageOnTheWire()
{
    Station s;
    Form1& f = *s.f;
    Pty& pty = s.pty;

    f.txtSend->setPlainText(QString::fromUtf8("café €5 \u4e2d"));
    f.cmdSend->click();
    // One byte per character: é is sent as E9 and € as 80, as in Windows-1252, and the Chinese
    // character, which has no place there, as a question mark. The literal is split after \x80
    // because the compiler would otherwise read the 5 as part of the hexadecimal number.
    QCOMPARE(pty.read(), QByteArray("Q0ABC> caf\xe9 \x80" "5 ?\r"));

    QVERIFY(pty.write("Q1XYZ> d\xe9j\xe0 vu \x80\r"));
    QVERIFY(waitForView(f, QString::fromUtf8("Q1XYZ> déjà vu €")));
}

// A line may arrive in pieces of any size. The part before the carriage return has to wait in
// RXBuffer and stay out of the view; the rest completes it, and the buffer is empty again.
void TestRadio::receivedChunksMakeOneLine()
{
    Station s;
    Form1& f = *s.f;
    Pty& pty = s.pty;
    f.Text1->clear();

    QVERIFY(pty.write("Q1XYZ> first ha"));
    // Runs the event loop long enough for the first piece to be received; without it the two
    // checks below would look before anything had arrived.
    QTest::qWait(100);
    QCOMPARE(f.Text1->toPlainText(), QString());
    QCOMPARE(RXBuffer(), QStringLiteral("Q1XYZ> first ha"));
    QVERIFY(pty.write("lf\r"));
    QVERIFY(waitForView(f, QStringLiteral("Q1XYZ> first half\n")));
    QCOMPARE(f.Text1->toPlainText(), QStringLiteral("Q1XYZ> first half\n"));
    QVERIFY(RXBuffer().isEmpty());
}

// The last row expects an empty status bar, because a change of the line's state is no error.
void TestRadio::portErrorsInStatusBar_data()
{
    QTest::addColumn<int>("event");
    QTest::addColumn<QString>("text");
    QTest::newRow("break") << 1001 << "Break Error";
    QTest::newRow("framing") << 1004 << "Framing Error";
    QTest::newRow("overrun") << 1006 << "Data Lost";
    QTest::newRow("overflow") << 1008 << "Receive Buffer Overflow";
    QTest::newRow("parity") << 1009 << "Parity Error";
    QTest::newRow("transmit full") << 1010 << "Transmit Buffer Full";
    QTest::newRow("unexpected") << 1011 << "Unexpected Error";
    QTest::newRow("line state ignored") << 3 << "";
}

void TestRadio::portErrorsInStatusBar()
{
    QFETCH(int, event);
    QFETCH(QString, text);
    Station s;
    Form1& f = *s.f;
    Pty& pty = s.pty;

    // Raises the event directly, as a pseudo-terminal gives no simple way to cause framing or
    // parity errors.
    f.MSComm1->raiseEvent(event);
    QCOMPARE(f.StatusBar1->currentMessage(), text);
    // Received text keeps flowing and the message stays.
    QVERIFY(pty.write("Q1XYZ> still here\r"));
    QVERIFY(waitForView(f, QStringLiteral("Q1XYZ> still here")));
    QCOMPARE(f.StatusBar1->currentMessage(), text);
    QVERIFY(f.MSComm1->PortOpen());
}

void TestRadio::clearCommsBuffer()
{
    Station s;
    Form1& f = *s.f;
    f.Text1->clear();
    // The eleven bytes of "stale bytes" stay below the threshold of 100, so no receive event fires
    // and they remain in the port's buffer for the menu command to clear.
    f.MSComm1->setRThreshold(100); // hold received bytes in the port for a moment
    QVERIFY(s.pty.write("stale bytes"));
    QVERIFY(QTest::qWaitFor([&] { return f.MSComm1->InBufferCount() == 11; }, 2000));
    // Puts half a line into the dispatcher's buffer by hand, to tell it apart from the port's
    // buffer: the command must empty one and leave the other.
    RXBuffer() = QStringLiteral("half a li");
    f.mnuClearComms->trigger();
    QCOMPARE(f.MSComm1->InBufferCount(), 0);
    QCOMPARE(RXBuffer(), QStringLiteral("half a li")); // the dispatcher's buffer is not touched

    // Lowered only after the clearing, so that the old bytes cannot be delivered first. The next
    // three bytes then complete "half a li" to "half a line".
    f.MSComm1->setRThreshold(1);
    QVERIFY(s.pty.write("ne\r"));
    QVERIFY(waitForView(f, QStringLiteral("half a line")));
    QVERIFY(!f.Text1->toPlainText().contains(QStringLiteral("stale")));
}

void TestRadio::failedDispatchShownAndLogged()
{
    Station s;
    Form1& f = *s.f;
    WriteSetting(QStringLiteral("ErrorLog"), QStringLiteral("1"));
    // A colour that is not a number makes the handling of a received line fail with "Type
    // mismatch", after the bytes have already left the port.
    WriteSetting(QStringLiteral("RXcolour"), QStringLiteral("green"));
    QVERIFY(s.pty.write("Q1XYZ> first\r"));
    QVERIFY(QTest::qWaitFor([&] { return !s.boxes.calls.isEmpty(); }, 2000));
    QCOMPARE(s.boxes.prompts(), QStringList{QStringLiteral("On Comm :Type mismatch")});
    QCOMPARE(s.boxes.calls[0].buttons, int(forms::vbOKOnly));
    QVERIFY(s.folder.read(QStringLiteral("ErrorLog.txt")).contains("  On Comm Error  Type mismatch\r\n"));

    // The failed line is gone; the next one stands alone.
    WriteSetting(QStringLiteral("RXcolour"), QStringLiteral("0"));
    QVERIFY(s.pty.write("Q1XYZ> second\r"));
    QVERIFY(waitForView(f, QStringLiteral("second")));
    QCOMPARE(f.Text1->toPlainText(), QStringLiteral("Q1XYZ> second\n"));
    QVERIFY(f.MSComm1->PortOpen());
}

// Closing the test's end of the pseudo-terminal stands for a pulled cable. The port must notice by
// itself, close and set the buttons back without a message box, and a later Connect must work in
// the same form.
void TestRadio::radioGoesAway()
{
    Station s;
    MsgBoxRecorder& boxes = s.boxes;
    Form1& f = *s.f;

    s.pty.close(); // the cable is pulled
    QVERIFY(QTest::qWaitFor([&] { return !f.MSComm1->PortOpen(); }, 2000));
    QVERIFY(f.StatusBar1->currentMessage().startsWith(QStringLiteral("Radio connection lost, port closed")));
    QVERIFY(f.cmdConnect->isEnabled());
    QVERIFY(!f.cmdDisconnect->isEnabled());
    QVERIFY(boxes.calls.isEmpty());

    // Sending meanwhile is dropped quietly; Send says the station is not connected.
    TXSendData(QStringLiteral("lost\r"));
    f.txtSend->setPlainText(QStringLiteral("anyone?"));
    f.cmdSend->click();
    // The list holds one entry, from the Send button, so the TXSendData call before it raised no
    // box. The text stays in the send box and the user can send it after connecting.
    QCOMPARE(boxes.prompts(), QStringList{QStringLiteral("You are not connected, please Connect!")});
    QCOMPARE(f.txtSend->toPlainText(), QStringLiteral("anyone?"));

    // The radio is back (a new device): Connect works again.
    Pty back;
    // The new pseudo-terminal has another path, so com3 is pointed at it before Connect, which has
    // to use the setting as it is now.
    WriteSetting(QStringLiteral("com3"), back.slavePath(), QStringLiteral("Ports"));
    f.cmdConnect->click();
    QCOMPARE(back.readExactly(connectLine.size()), connectLine);
    QVERIFY(f.MSComm1->PortOpen());
    QVERIFY(back.write("Q1XYZ> welcome back\r"));
    QVERIFY(waitForView(f, QStringLiteral("Q1XYZ> welcome back")));
}

// Sends 60008 bytes to a slow radio while other lines come in, and checks that neither direction
// loses, doubles or mixes anything. A write that blocked until the radio had taken it all would
// hold up the event loop and with it the reception.
void TestRadio::receptionGoesOnDuringLongTransmission()
{
    Station s;
    Form1& f = *s.f;
    f.Text1->clear();
    // At 20000 bytes a second the transmission lasts about three seconds, time for several hundred
    // ticks of the timer below. Declared after the station, the reader is destroyed before the
    // pseudo-terminal it reads.
    PtyReader radio(s.pty, 20000);
    // Longer than the device holds: the rest waits for the radio.
    const QByteArray text = "Q0ABC> " + QByteArray(60000, 'x') + "\r";
    TXSendData(QString::fromLatin1(text));
    // Other stations talk all the while, one line every few milliseconds.
    int next = 0;
    QTimer talk;
    connect(&talk, &QTimer::timeout, [&] {
        // Stops only when the port's send buffer is empty and at least 100 lines have been
        // written, so lines keep coming through the whole transmission. A failing QVERIFY in the
        // other branch leaves just this lambda, though it still marks the test as failed.
        if (f.MSComm1->OutBufferCount() == 0 && next >= 100)
            talk.stop();
        else
            QVERIFY(s.pty.write(QStringLiteral("Q1XYZ> flood line %1\r").arg(next++).toLatin1()));
    });
    talk.start(5);
    QVERIFY(QTest::qWaitFor([&] { return !talk.isActive(); }, 20000));
    QVERIFY(waitForView(f, QStringLiteral("flood line %1\n").arg(next - 1)));
    const QString view = f.Text1->toPlainText();
    for (int i = 0; i < next; ++i)
        QVERIFY2(view.count(QStringLiteral("flood line %1\n").arg(i)) == 1, qPrintable(QString::number(i)));
    QVERIFY(f.MSComm1->PortOpen());
    QVERIFY(s.boxes.calls.isEmpty());
    // An empty send buffer means only that the port has handed everything to the device; the radio
    // may still have some to read, and now reads it faster.
    radio.setBytesPerSecond(1000000);
    QVERIFY(radio.waitFor(text.size(), 5000));
    QCOMPARE(radio.received(), text);
}

void TestRadio::disconnectDuringLongTransmission_data()
{
    QTest::addColumn<bool>("connectAgain");
    QTest::newRow("stays disconnected") << false;
    QTest::newRow("Connect before the line has gone") << true;
}

// Presses Disconnect while most of a long line is still waiting. The line and the disconnect line
// must still go out in that order, while the form already counts as disconnected.
void TestRadio::disconnectDuringLongTransmission()
{
    QFETCH(bool, connectAgain);
    Station s;
    Form1& f = *s.f;
    // Nobody reads the pseudo-terminal yet, so it fills up and the rest of the 40008 bytes waits
    // in the program. The reader starts only after all the clicks, which makes sure that they
    // happen during the transmission.
    const QByteArray text = "Q0ABC> " + QByteArray(40000, 'x') + "\r";
    TXSendData(QString::fromLatin1(text));
    f.cmdDisconnect->click();
    // The buttons change at once, and nothing sent from now on goes out.
    QVERIFY(f.cmdConnect->isEnabled());
    QVERIFY(!f.cmdDisconnect->isEnabled());
    QVERIFY(!f.MSComm1->PortOpen());
    TXSendData(QStringLiteral("too late\r"));
    QByteArray expected = text + disconnectLine;
    if (connectAgain) {
        f.cmdConnect->click();
        QVERIFY(!f.cmdConnect->isEnabled());
        QVERIFY(f.cmdDisconnect->isEnabled());
        QVERIFY(f.MSComm1->PortOpen());
        // A new connect line has to queue behind the old text and the disconnect line, not
        // overtake them.
        expected += connectLine;
    }
    PtyReader radio(s.pty, 100000);
    QVERIFY(radio.waitFor(expected.size(), 5000));
    // PortOpen() has been false since the click, but the device itself is let go only after the
    // remaining bytes are out, so this is retried for a while. After a second Connect it must stay
    // open.
    QTRY_COMPARE(s.pty.programClosed(), !connectAgain);
    // The exact comparison also shows that "too late" was never sent, neither at the end nor
    // between the lines.
    QCOMPARE(radio.received(), expected);
    QCOMPARE(f.MSComm1->PortOpen(), connectAgain);
    QVERIFY(s.boxes.calls.isEmpty());
    if (connectAgain) {
        QVERIFY(s.pty.write("Q1XYZ> welcome back\r"));
        QVERIFY(waitForView(f, QStringLiteral("Q1XYZ> welcome back")));
    }
}

// The form is made of widgets, so this test needs the main function with a full application
// object, where the port access test does without a GUI.
QTEST_MAIN(TestRadio)
#include "test_radio.moc"
