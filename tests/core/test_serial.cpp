// The serial-port control's own rules: port numbers to devices, the code page, settings texts, and
// the transmit queue against a radio that takes the bytes slowly.
#include <QSignalSpy>
#include <QtTest>

#include <atomic>

#include "Pty.h"
#include "BaseSupport.h"
#include "VbError.h"
#include "ini/INI.h"
#include "serial/Cp1252.h"
#include "serial/MSComm.h"
#include "serial/PortNames.h"

using testsupport::Pty;
using testsupport::PtyReader;
using testsupport::ProgramFolder;

namespace {

// Every byte value, over and over: a byte lost, doubled or moved shows.
QByteArray pattern(qsizetype size, int seed = 0)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // As 7 is odd, the sequence runs through all 256 values before it repeats; seed 1 begins 1, 8,
    // 15. Long patterns therefore contain 0x11 and 0x13, the XON and XOFF characters, which must
    // reach the radio as plain data. Another seed starts elsewhere in the sequence, so two sends
    // can be told apart.
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + seed) & 0xff);
    return bytes;
}

// A port opened on a pseudo-terminal as port 2, the way the main window opens its radio.
struct OpenPort {
    // Members are built in this order and destroyed in reverse, so the folder and the
    // pseudo-terminal exist before the port and outlive it.
    ProgramFolder folder;
    Pty pty;
    MSComm port;
    QList<int> events;
    QStringList lost;
    OpenPort()
    {
        // The entry has to be on disk before the port opens, since it is what leads port 2 to the
        // pseudo-terminal.
        folder.write(QStringLiteral("setup.ini"), "[Ports]\r\ncom2=" + pty.slavePath().toUtf8() + "\r\n");
        port.setCommPort(2);
        port.setHandshaking(MSComm::comXOnXoff);
        port.setPortOpen(true);
        // Connected after the open, so the two lists hold only what happens from then on.
        QObject::connect(&port, &MSComm::OnComm, &port, [this] { events << port.CommEvent(); });
        QObject::connect(&port, &MSComm::PortLost, &port, [this](const QString& why) { lost << why; });
    }
};

} // namespace

// QtTest runs a slot once for each row of the slot with the same name and "_data" at its end. The
// class has no fields: each test builds its own folder, terminal and port, so the order of the
// tests does not matter.
class TestSerial : public QObject {
    Q_OBJECT
private slots:
    void portNames_data();
    void portNames();
    void portWrittenByINIwrite_data();
    void portWrittenByINIwrite();
    void codePageRoundTrip();
    void codePageUnknownCharacters_data();
    void codePageUnknownCharacters();
    void settingsText_data();
    void settingsText();
    void openErrors();
    void receiveEventsAndInput();
    void slowDeviceTakesEveryByte_data();
    void slowDeviceTakesEveryByte();
    void sendsGoOutWholeAndInOrder();
    void sendIsDoneWhenTheDeviceHasSentIt_data();
    void sendIsDoneWhenTheDeviceHasSentIt();
    void transmitQueueLimit();
    void closeDropsWhatIsQueued_data();
    void closeDropsWhatIsQueued();
    void closeAfterOutput_data();
    void closeAfterOutput();
    void closeWithin_data();
    void closeWithin();
};

void TestSerial::portNames_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("device");
    // The com3 under [Default] and the com4 under [Other] are decoys: a lookup that ignores
    // sections would return /dev/wrong.
    const QByteArray ini = "[Default]\r\ncom3=/dev/wrong\r\n[ports]\r\nCOM3= /dev/ttyUSB0 \r\ncom12=/dev/serial/by-id/usb-radio\r\n[Other]\r\ncom4=/dev/wrong\r\n";
    QTest::newRow("section and key in any case, trimmed") << ini << 3 << "/dev/ttyUSB0";
    QTest::newRow("two digits") << ini << 12 << "/dev/serial/by-id/usb-radio";
    // Without an entry in [Ports], port n falls back to /dev/ttyS(n-1), so port 4 gives
    // /dev/ttyS3.
    QTest::newRow("key of another section") << ini << 4 << "/dev/ttyS3";
    QTest::newRow("absent") << ini << 1 << "/dev/ttyS0";
    QTest::newRow("no setup.ini") << QByteArray() << 2 << "/dev/ttyS1";
    // Port 0 has no device to fall back to, and the answer is an empty name, not an error.
    QTest::newRow("port 0") << ini << 0 << "";
    // The same rules as INIread: a header with a blank is no header, a value with "[" hides the keys below.
    QTest::newRow("header with a blank is no header") << QByteArray("[Ports] \r\ncom3=/dev/ttyUSB0\r\n") << 3 << "/dev/ttyS2";
    // The "[1]" in the value of com1 ends the section for the reader, so com3 is not found and
    // port 3 falls back to /dev/ttyS2.
    QTest::newRow("value with [ hides keys below")
        << QByteArray("[Ports]\r\ncom1=/dev/a[1]\r\ncom3=/dev/ttyUSB0\r\n") << 3 << "/dev/ttyS2";
    QTest::newRow("first of two [Ports] sections wins")
        << QByteArray("[Ports]\r\ncom3=/dev/first\r\n[Default]\r\n[Ports]\r\ncom3=/dev/second\r\n") << 3 << "/dev/first";
}

void TestSerial::portWrittenByINIwrite_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::newRow("no setup.ini") << QByteArray();
    QTest::newRow("CR LF") << QByteArray("[Default]\r\ncallsign=Q0ABC\r\n[Ports]\r\ncom3=/dev/old\r\n");
    QTest::newRow("LF only, as an editor leaves it") << QByteArray("[Ports]\ncom3=/dev/old\n[Default]\ncallsign=Q0ABC\n");
    // This header does not count as [Ports], so replacing the old com3 below it would not be
    // enough: the new value has to land where the readers look.
    QTest::newRow("header with a blank") << QByteArray("[Ports] \r\ncom3=/dev/old\r\n");
    QTest::newRow("header in capitals") << QByteArray("[PORTS]\r\nCOM3=/dev/old\r\n");
}

void TestSerial::portWrittenByINIwrite()
{
    QFETCH(QByteArray, ini);
    ProgramFolder folder;
    // An empty text stands for no file at all, so INIwrite has to create setup.ini itself.
    if (!ini.isEmpty())
        folder.write(QStringLiteral("setup.ini"), ini);
    const QString path = folder.file(QStringLiteral("setup.ini"));
    INIwrite(path, QStringLiteral("Ports"), QStringLiteral("com3"), QStringLiteral("/dev/new"));
    // Both readers must find the new value. If SerialPortDevice and INIread took sections or keys
    // differently, a port saved by one rule could be missed by the other.
    QCOMPARE(SerialPortDevice(folder.path(), 3), QStringLiteral("/dev/new"));
    QCOMPARE(INIread(path, QStringLiteral("Ports"), QStringLiteral("com3")), QStringLiteral("/dev/new"));
}

void TestSerial::portNames()
{
    QFETCH(QByteArray, ini);
    QFETCH(int, port);
    QFETCH(QString, device);
    ProgramFolder folder;
    if (!ini.isEmpty())
        folder.write(QStringLiteral("setup.ini"), ini);
    QCOMPARE(SerialPortDevice(folder.path(), port), device);
}

void TestSerial::codePageRoundTrip()
{
    QByteArray all;
    // The counter is an int because a char could never reach 256 and the loop would not end.
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = fromCp1252(all);
    // Each byte becomes exactly one character, including those that Windows-1252 leaves
    // unassigned, such as 0x81; otherwise the way back could not restore all 256.
    QCOMPARE(text.size(), 256);
    QCOMPARE(text[0xE9], QChar(0xE9));
    // From 0x80 to 0x9F the code page differs from Latin-1: 0x80 is the euro sign and 0x9F is Y
    // with diaeresis, while 0xE9 keeps its number.
    QCOMPARE(text[0x80], QChar(0x20AC));
    QCOMPARE(text[0x9F], QChar(0x0178));
    QCOMPARE(toCp1252(text), all);
}

void TestSerial::codePageUnknownCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("CJK") << QString::fromUtf8("a\u4e2db") << QByteArray("a?b");
    // The emoji is a surrogate pair, two QChars in the string, yet it must give a single question
    // mark.
    QTest::newRow("outside the BMP is one ?") << QString::fromUtf8("x\U0001F600y") << QByteArray("x?y");
    QTest::newRow("curly quotes") << QString::fromUtf8("\u201chi\u201d") << QByteArray("\x93hi\x94");
}

void TestSerial::codePageUnknownCharacters()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(toCp1252(text), bytes);
}

void TestSerial::settingsText_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<bool>("valid");
    QTest::newRow("9600,N,8,1") << "9600,N,8,1" << true;
    // Speed, parity, data bits and stop bits, in that order. Parity may be in lower case, and
    // Settings() gives the text back as it was set.
    QTest::newRow("4800,e,7,2") << "4800,e,7,2" << true;
    QTest::newRow("1.5 stop bits") << "1200,O,5,1.5" << true;
    QTest::newRow("no speed") << ",N,8,1" << false;
    QTest::newRow("letters for speed") << "fast,N,8,1" << false;
    QTest::newRow("parity X") << "9600,X,8,1" << false;
    QTest::newRow("9 data bits") << "9600,N,9,1" << false;
    QTest::newRow("three parts") << "9600,N,8" << false;
}

void TestSerial::settingsText()
{
    QFETCH(QString, settings);
    QFETCH(bool, valid);
    MSComm port;
    const QString before = port.Settings();
    // Both outcomes go through here: a bad text that is accepted fails at QVERIFY(valid), and a
    // good one that is refused fails at QVERIFY(!valid).
    try {
        port.setSettings(settings);
        QVERIFY(valid);
        QCOMPARE(port.Settings(), settings);
    } catch (const vb::VbError& e) {
        QVERIFY(!valid);
        QCOMPARE(e.number(), int(vb::errInvalidPropertyValue));
        QVERIFY(e.description().contains(settings));
        // A refused text leaves the earlier settings in force.
        QCOMPARE(port.Settings(), before);
    }
}

void TestSerial::openErrors()
{
    ProgramFolder folder;
    Pty pty;
    folder.write(QStringLiteral("setup.ini"), "[Ports]\r\ncom2=" + pty.slavePath().toUtf8() + "\r\ncom5=/dev/kestrune-none\r\n");
    MSComm port;
    QVERIFY_THROWS_EXCEPTION(vb::VbError, port.setCommPort(0));
    // A number whose device is missing is accepted here, and the error comes only with the open.
    // Port 0 is refused at once.
    port.setCommPort(5);
    try {
        port.setPortOpen(true);
        QFAIL("a missing device must not open");
    } catch (const vb::VbError& e) {
        QCOMPARE(e.number(), int(vb::errInvalidPortNumber));
    }
    // A failed open leaves the port closed, and sending on a closed port throws.
    QVERIFY(!port.PortOpen());
    QVERIFY_THROWS_EXCEPTION(vb::VbError, port.Output(QStringLiteral("x")));

    port.setCommPort(2);
    port.setDTREnable(false);
    port.setRTSEnable(true); // a pseudo-terminal has no modem lines: no failure
    port.setHandshaking(MSComm::comXOnXoff);
    port.setPortOpen(true);
    QVERIFY(port.PortOpen());
    QCOMPARE(port.DeviceName(), pty.slavePath());
    try {
        port.setPortOpen(true);
        QFAIL("opening an open port must fail");
    } catch (const vb::VbError& e) {
        QCOMPARE(e.number(), int(vb::errPortAlreadyOpen));
    }
    // The port number cannot be changed while the port is open.
    QVERIFY_THROWS_EXCEPTION(vb::VbError, port.setCommPort(3));
    port.setPortOpen(false);
    port.setPortOpen(false); // closing a closed port does nothing
}

void TestSerial::receiveEventsAndInput()
{
    ProgramFolder folder;
    Pty pty;
    folder.write(QStringLiteral("setup.ini"), "[Ports]\r\ncom2=" + pty.slavePath().toUtf8() + "\r\n");
    MSComm port;
    port.setCommPort(2);
    // With a threshold of 1, a single waiting byte is enough to raise the receive event.
    port.setRThreshold(1);
    port.setPortOpen(true);
    QString received;
    QList<int> events;
    connect(&port, &MSComm::OnComm, this, [&] {
        events << port.CommEvent();
        // The text may arrive in several pieces, each with its own event, so the pieces are joined
        // and the wait looks for the closing CR.
        if (port.CommEvent() == MSComm::comEvReceive)
            received += port.Input();
    });
    QVERIFY(pty.write("caf\xe9\r"));
    QVERIFY(QTest::qWaitFor([&] { return received.endsWith(QLatin1Char('\r')); }, 2000));
    QCOMPARE(received, QString::fromUtf8("café\r"));
    QVERIFY(!events.isEmpty());
    QVERIFY(std::all_of(events.begin(), events.end(), [](int e) { return e == MSComm::comEvReceive; }));

    // The way out uses the same code page: each e with acute leaves as the one byte 0xE9, not as
    // two bytes of UTF-8.
    port.Output(QString::fromUtf8("\u00e9t\u00e9\r"));
    QCOMPARE(pty.read(), QByteArray("\xe9t\xe9\r"));
}

void TestSerial::slowDeviceTakesEveryByte_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("bytesPerSecond");
    // A pseudo-terminal holds some 14 KB, and some 22 KB while it is being read; the rest waits for
    // the reader.
    QTest::newRow("9,600 baud radio") << 24 * 1024 << 960;
    // 61,440 bytes at 40,960 a second take 1.5 seconds to read. In the row above, 960 bytes a
    // second is 9,600 baud at ten bits for each byte on the line.
    QTest::newRow("60 KB frame") << 60 * 1024 << 40 * 1024;
}

void TestSerial::slowDeviceTakesEveryByte()
{
    QFETCH(int, size);
    QFETCH(int, bytesPerSecond);
    OpenPort p;
    PtyReader radio(p.pty, bytesPerSecond);
    QSignalSpy written(&p.port, &MSComm::OutputWritten);
    int ticks = 0;
    int ticksWhileSending = 0;
    QTimer clock;
    // The timer fires only while the event loop runs, so ticks counted before OutputWritten prove
    // that the send did not block the program.
    QObject::connect(&clock, &QTimer::timeout, [&] {
        ++ticks;
        if (written.isEmpty())
            ++ticksWhileSending;
    });
    clock.start(10);

    const QByteArray bytes = pattern(size);
    const quint64 ticket = p.port.OutputBytes(bytes);
    QVERIFY(ticket != 0);
    // The call came back before the device took the bytes.
    QCOMPARE(p.port.OutBufferCount(), size);
    // The wait runs the event loop, which the send needs to get on. OutputWritten comes once the
    // device has taken everything, which can be well before the reader has read it all.
    QVERIFY(written.wait(60000));
    QCOMPARE(written.size(), 1);
    QCOMPARE(written[0][0].toULongLong(), ticket);
    QCOMPARE(p.port.OutBufferCount(), 0);
    // The event loop went on meanwhile, and a full device was neither an error nor a lost device.
    QVERIFY(ticksWhileSending > 1);
    QVERIFY(p.port.PortOpen());
    QVERIFY(p.events.isEmpty());
    QVERIFY(p.lost.isEmpty());
    // The send is done, so the reader may now empty the terminal fast; at 960 bytes a second the
    // rest would take many seconds.
    radio.setBytesPerSecond(1000000);
    QVERIFY(radio.waitFor(size, 5000));
    QCOMPARE(radio.received(), bytes);
}

void TestSerial::sendsGoOutWholeAndInOrder()
{
    OpenPort p;
    QList<quint64> written;
    QObject::connect(&p.port, &MSComm::OutputWritten, [&](quint64 t) { written << t; });
    // More than the device holds, so the later sends wait behind a partly written one.
    const QByteArray first = pattern(20000, 1);
    const QByteArray second = pattern(300, 2);
    const QString third = QString::fromUtf8("caf\u00e9 \u20ac\r");
    // A braced list is evaluated from left to right, so the sends are made in the order written.
    // The empty one gets a ticket of its own and is reported in its turn like the others.
    const QList<quint64> tickets{p.port.OutputBytes(first), p.port.OutputBytes(QByteArray()),
                                 p.port.OutputBytes(second), p.port.Output(third)};
    QCOMPARE(QSet<quint64>(tickets.begin(), tickets.end()).size(), 4);
    QVERIFY(!tickets.contains(0));
    // Reading starts only after all four sends are queued, so they really have to wait behind the
    // first.
    PtyReader radio(p.pty, 100000);
    QVERIFY(QTest::qWaitFor([&] { return written.size() == 4; }, 5000));
    QCOMPARE(written, tickets);
    // On the wire the e with acute is 0xE9 and the euro sign is 0x80, one byte each.
    const QByteArray all = first + second + QByteArray("caf\xe9 \x80\r");
    QVERIFY(radio.waitFor(all.size(), 5000));
    QCOMPARE(radio.received(), all);
}

void TestSerial::sendIsDoneWhenTheDeviceHasSentIt_data()
{
    QTest::addColumn<QString>("then");
    QTest::newRow("the device sends the rest") << QStringLiteral("sent");
    QTest::newRow("the device goes away") << QStringLiteral("gone");
    QTest::newRow("the program closes the port") << QStringLiteral("closed");
}

void TestSerial::sendIsDoneWhenTheDeviceHasSentIt()
{
    // The device took every byte but still holds some in its own buffer: the send is not done until
    // the device says they went out; a device that goes away, or a close, drops it first.
    QFETCH(QString, then);
    OpenPort p;
    std::atomic<int> held{10};
    // Stands in for the count of bytes that the device reports as still unsent. It is atomic, so
    // it may be read on another thread while the test changes it.
    p.port.HeldByDevice = [&held](int) { return held.load(); };
    QList<quint64> written;
    QList<quint64> dropped;
    QObject::connect(&p.port, &MSComm::OutputWritten, [&](quint64 t) { written << t; });
    QObject::connect(&p.port, &MSComm::OutputDropped, [&](quint64 t) { dropped << t; });
    const QByteArray first = pattern(30, 1);
    const QByteArray second = pattern(20, 2);
    const quint64 a = p.port.OutputBytes(first);
    const quint64 b = p.port.OutputBytes(second);
    QCOMPARE(p.pty.readExactly(first.size() + second.size(), 2000), first + second);
    // OutBufferCount covers only what the device has not yet taken, so it is 0 although neither
    // send need be done.
    QCOMPARE(p.port.OutBufferCount(), 0);
    // The first send has gone whole; ten bytes of the second are still in the device.
    QTRY_COMPARE(written, QList<quint64>{a});
    QTest::qWait(100);
    QCOMPARE(written, QList<quint64>{a});
    QVERIFY(dropped.isEmpty());
    if (then == QLatin1String("sent"))
        held = 0;
    else if (then == QLatin1String("gone"))
        p.pty.close();
    else
        p.port.setPortOpen(false);
    // Each ticket ends in exactly one report, written or dropped, so two reports settle both
    // sends.
    QTRY_COMPARE(written.size() + dropped.size(), 2);
    QCOMPARE(written, then == QLatin1String("sent") ? (QList<quint64>{a, b}) : QList<quint64>{a});
    QCOMPARE(dropped, then == QLatin1String("sent") ? QList<quint64>{} : QList<quint64>{b});
}

void TestSerial::transmitQueueLimit()
{
    OpenPort p;
    p.port.OutBufferLimit = 30000;
    QSignalSpy dropped(&p.port, &MSComm::OutputDropped);
    // Nobody reads: the device fills up and the queue holds the rest.
    const QByteArray first = pattern(25000, 1);
    QVERIFY(p.port.OutputBytes(first) != 0);
    // 25,000 and 10,000 make 35,000, over the limit of 30,000, so the whole send is refused with
    // ticket 0. It has to follow the first with no event loop between: once the device had taken
    // some 14,000 bytes, the second would fit.
    QCOMPARE(p.port.OutputBytes(pattern(10000, 2)), quint64(0));
    QVERIFY(p.events.isEmpty()); // told after the sender has returned
    QTRY_COMPARE(p.events, QList<int>{MSComm::comEventTxFull});
    QVERIFY(p.port.PortOpen());
    QVERIFY(dropped.isEmpty());
    // The refused send put nothing on the air; a send that fits still goes, after the first.
    const QByteArray last = pattern(100, 3);
    QVERIFY(p.port.OutputBytes(last) != 0);
    PtyReader radio(p.pty, 100000);
    QVERIFY(radio.waitFor(first.size() + last.size(), 5000));
    // Leaves time for stray bytes to arrive, so that a partly queued refused send would show in
    // the comparison.
    QTest::qWait(50);
    QCOMPARE(radio.received(), first + last);
    QCOMPARE(p.events, QList<int>{MSComm::comEventTxFull});
}

void TestSerial::closeDropsWhatIsQueued_data()
{
    QTest::addColumn<bool>("deviceGone");
    QTest::newRow("closed by the program") << false;
    QTest::newRow("device goes away") << true;
}

void TestSerial::closeDropsWhatIsQueued()
{
    QFETCH(bool, deviceGone);
    OpenPort p;
    QList<quint64> written;
    QList<quint64> dropped;
    QObject::connect(&p.port, &MSComm::OutputWritten, [&](quint64 t) { written << t; });
    QObject::connect(&p.port, &MSComm::OutputDropped, [&](quint64 t) { dropped << t; });
    // This send is finished and reported before the trouble starts, so the close must not report
    // it again as dropped.
    const quint64 small = p.port.OutputBytes("short\r");
    QTRY_COMPARE(written, QList<quint64>{small});
    // The device fills up in the middle of the first big send.
    const quint64 big = p.port.OutputBytes(pattern(30000));
    const quint64 after = p.port.OutputBytes("after\r");
    // 30,006 bytes were queued, the 6 being "after" with its CR. A lower count shows that the
    // device has begun on the big send.
    QTRY_VERIFY(p.port.OutBufferCount() < 30000 + 6);
    QCOMPARE(written, QList<quint64>{small});
    if (deviceGone)
        p.pty.close();
    else
        p.port.setPortOpen(false);
    // The loss of the device is noticed only through the event loop, hence the wait; a close by
    // the program takes effect at once.
    QTRY_VERIFY(!p.port.PortOpen());
    // The partly written send counts as dropped, not written, and the tickets are reported in the
    // order of sending.
    QTRY_COMPARE(dropped, (QList<quint64>{big, after}));
    QCOMPARE(written, QList<quint64>{small});
    QCOMPARE(p.port.OutBufferCount(), 0);
    // PortLost is for a device that went away; a close by the program does not raise it.
    QCOMPARE(p.lost.size(), deviceGone ? 1 : 0);
    QVERIFY_THROWS_EXCEPTION(vb::VbError, p.port.OutputBytes("x"));
}

void TestSerial::closeAfterOutput_data()
{
    QTest::addColumn<bool>("openAgain");
    QTest::newRow("stays closed") << false;
    QTest::newRow("opened again before the output has gone") << true;
}

void TestSerial::closeAfterOutput()
{
    QFETCH(bool, openAgain);
    OpenPort p;
    QList<quint64> written;
    QObject::connect(&p.port, &MSComm::OutputWritten, [&](quint64 t) { written << t; });
    // More than the terminal holds with nobody reading, so output is still pending when the port
    // is closed.
    const QByteArray frame = pattern(24000);
    const quint64 t1 = p.port.OutputBytes(frame);
    const quint64 t2 = p.port.OutputBytes("bye\r");
    p.port.closeAfterOutput();
    // Closed for every sender at once; the queued output still goes.
    QVERIFY(!p.port.PortOpen());
    QVERIFY_THROWS_EXCEPTION(vb::VbError, p.port.OutputBytes("too late\r"));
    QByteArray expected = frame + "bye\r";
    QList<quint64> tickets{t1, t2};
    // Opening again must neither drop nor overtake the pending output: the new line goes last,
    // over the same terminal.
    if (openAgain) {
        p.port.setPortOpen(true);
        QVERIFY(p.port.PortOpen());
        tickets << p.port.OutputBytes("hello again\r");
        expected += "hello again\r";
    }
    PtyReader radio(p.pty, 40000);
    QVERIFY(radio.waitFor(expected.size(), 5000));
    QTRY_COMPARE(written, tickets);
    QTest::qWait(50);
    QCOMPARE(radio.received(), expected);
    QCOMPARE(p.port.PortOpen(), openAgain);
    // The device itself is let go only after the last queued byte, and not at all if the port was
    // opened again meanwhile.
    QTRY_COMPARE(p.pty.programClosed(), !openAgain);
    QVERIFY(p.lost.isEmpty());
    if (openAgain) {
        QVERIFY(p.pty.write("still here\r"));
        // The bytes were sent before the threshold was set, so data already waiting must still
        // raise the event. The spy's wait counts only signals that come after it starts, so the
        // event has to come from the event loop.
        QSignalSpy events(&p.port, &MSComm::OnComm);
        p.port.setRThreshold(1);
        QVERIFY(events.wait(2000));
        QCOMPARE(p.port.Input(), QStringLiteral("still here\r"));
    }
}

void TestSerial::closeWithin_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("allGoes");
    QTest::newRow("a line goes before the close") << 40 << true;
    QTest::newRow("more than the device takes is dropped") << 40000 << false;
}

void TestSerial::closeWithin()
{
    QFETCH(int, size);
    QFETCH(bool, allGoes);
    OpenPort p;
    QSignalSpy written(&p.port, &MSComm::OutputWritten);
    QSignalSpy dropped(&p.port, &MSComm::OutputDropped);
    const QByteArray bytes = pattern(size);
    p.port.OutputBytes(bytes);
    // Nobody reads: the device takes what it holds and no more.
    p.port.closeWithin(100);
    QVERIFY(!p.port.PortOpen());
    QVERIFY(p.pty.programClosed());
    // The 40 bytes fit into the terminal and count as written although nobody has read them. Of
    // the 40,000 some get through, but the send as a whole is reported once, as dropped.
    QCOMPARE(written.size(), allGoes ? 1 : 0);
    QCOMPARE(dropped.size(), allGoes ? 0 : 1);
    if (allGoes)
        QCOMPARE(p.pty.read(), bytes);
}

// Supplies the application object whose event loop drives the port's signals, the timers and the
// waits.
QTEST_MAIN(TestSerial)
#include "test_serial.moc"
