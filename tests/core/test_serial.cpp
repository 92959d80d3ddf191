// The serial-port control's own rules: port numbers to devices, the code page, settings texts.
#include <QtTest>

#include "Pty.h"
#include "TestSupport.h"
#include "VbError.h"
#include "ini/INI.h"
#include "serial/Cp1252.h"
#include "serial/MSComm.h"
#include "serial/PortNames.h"

using testsupport::Pty;
using testsupport::TempProgramFolder;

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
};

void TestSerial::portNames_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("device");
    const QByteArray ini = "[Default]\r\ncom3=/dev/wrong\r\n[ports]\r\nCOM3= /dev/ttyUSB0 \r\ncom12=/dev/serial/by-id/usb-radio\r\n[Other]\r\ncom4=/dev/wrong\r\n";
    QTest::newRow("section and key in any case, trimmed") << ini << 3 << "/dev/ttyUSB0";
    QTest::newRow("two digits") << ini << 12 << "/dev/serial/by-id/usb-radio";
    QTest::newRow("key of another section") << ini << 4 << "/dev/ttyS3";
    QTest::newRow("absent") << ini << 1 << "/dev/ttyS0";
    QTest::newRow("no setup.ini") << QByteArray() << 2 << "/dev/ttyS1";
    QTest::newRow("port 0") << ini << 0 << "";
    // The same rules as INIread: a header with a blank is no header, a value with "[" hides the keys below.
    QTest::newRow("header with a blank is no header") << QByteArray("[Ports] \r\ncom3=/dev/ttyUSB0\r\n") << 3 << "/dev/ttyS2";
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
    QTest::newRow("header with a blank") << QByteArray("[Ports] \r\ncom3=/dev/old\r\n");
    QTest::newRow("header in capitals") << QByteArray("[PORTS]\r\nCOM3=/dev/old\r\n");
}

void TestSerial::portWrittenByINIwrite()
{
    QFETCH(QByteArray, ini);
    TempProgramFolder folder;
    if (!ini.isEmpty())
        folder.write(QStringLiteral("setup.ini"), ini);
    const QString path = folder.file(QStringLiteral("setup.ini"));
    INIwrite(path, QStringLiteral("Ports"), QStringLiteral("com3"), QStringLiteral("/dev/new"));
    QCOMPARE(SerialPortDevice(folder.path(), 3), QStringLiteral("/dev/new"));
    QCOMPARE(INIread(path, QStringLiteral("Ports"), QStringLiteral("com3")), QStringLiteral("/dev/new"));
}

void TestSerial::portNames()
{
    QFETCH(QByteArray, ini);
    QFETCH(int, port);
    QFETCH(QString, device);
    TempProgramFolder folder;
    if (!ini.isEmpty())
        folder.write(QStringLiteral("setup.ini"), ini);
    QCOMPARE(SerialPortDevice(folder.path(), port), device);
}

void TestSerial::codePageRoundTrip()
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = fromCp1252(all);
    QCOMPARE(text.size(), 256);
    QCOMPARE(text[0xE9], QChar(0xE9));
    QCOMPARE(text[0x80], QChar(0x20AC));
    QCOMPARE(text[0x9F], QChar(0x0178));
    QCOMPARE(toCp1252(text), all);
}

void TestSerial::codePageUnknownCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("CJK") << QString::fromUtf8("a\u4e2db") << QByteArray("a?b");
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
    try {
        port.setSettings(settings);
        QVERIFY(valid);
        QCOMPARE(port.Settings(), settings);
    } catch (const vb::VbError& e) {
        QVERIFY(!valid);
        QCOMPARE(e.number(), int(vb::errInvalidPropertyValue));
        QVERIFY(e.description().contains(settings));
        QCOMPARE(port.Settings(), before);
    }
}

void TestSerial::openErrors()
{
    TempProgramFolder folder;
    Pty pty;
    folder.write(QStringLiteral("setup.ini"), "[Ports]\r\ncom2=" + pty.slavePath().toUtf8() + "\r\ncom5=/dev/kestrune-none\r\n");
    MSComm port;
    QVERIFY_THROWS_EXCEPTION(vb::VbError, port.setCommPort(0));
    port.setCommPort(5);
    try {
        port.setPortOpen(true);
        QFAIL("a missing device must not open");
    } catch (const vb::VbError& e) {
        QCOMPARE(e.number(), int(vb::errInvalidPortNumber));
    }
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
    QVERIFY_THROWS_EXCEPTION(vb::VbError, port.setCommPort(3));
    port.setPortOpen(false);
    port.setPortOpen(false); // closing a closed port does nothing
}

void TestSerial::receiveEventsAndInput()
{
    TempProgramFolder folder;
    Pty pty;
    folder.write(QStringLiteral("setup.ini"), "[Ports]\r\ncom2=" + pty.slavePath().toUtf8() + "\r\n");
    MSComm port;
    port.setCommPort(2);
    port.setRThreshold(1);
    port.setPortOpen(true);
    QString received;
    QList<int> events;
    connect(&port, &MSComm::OnComm, this, [&] {
        events << port.CommEvent();
        if (port.CommEvent() == MSComm::comEvReceive)
            received += port.Input();
    });
    QVERIFY(pty.write("caf\xe9\r"));
    QVERIFY(QTest::qWaitFor([&] { return received.endsWith(QLatin1Char('\r')); }, 2000));
    QCOMPARE(received, QString::fromUtf8("café\r"));
    QVERIFY(!events.isEmpty());
    QVERIFY(std::all_of(events.begin(), events.end(), [](int e) { return e == MSComm::comEvReceive; }));

    port.Output(QString::fromUtf8("\u00e9t\u00e9\r"));
    QCOMPARE(pty.read(), QByteArray("\xe9t\xe9\r"));
}

QTEST_MAIN(TestSerial)
#include "test_serial.moc"
