// Mail exchanges beside the event loop: what the gateway still hears and answers while an exchange
// waits on a server, and closing the program during one, both in this process (File > Exit) and as
// the real program ended by a termination signal.
#include <QAction>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <csignal>
#include <memory>

#include "MailServers.h"
#include "ProgramProcess.h"
#include "StationFixture.h"
#include "TestSupport.h"
#include "core/SettingsStore.h"
#include "data/Data.h"
#include "forms/Forms.h"
#include "mail/Mail.h"
#include "mailgw/GatewayCheck.h"
#include "mailgw/Pop3Gateway.h"
#include "mailgw/Pop3Service.h"
#include "mailgw/Relay.h"
#include "mailgw/ui/frmEmailserver.h"

using namespace mailgw;

namespace {

const QByteArray kReceived = "Q0ABC> ** Auto Reply ** Email received from q9xyz please wait!\r";
const QByteArray kNotSent = "Q0ABC> ** Auto Reply ** Email not sent, please contact Gateway Admin\r";

const QByteArray kRelayFrame = "\x1bQ0ABC\x1b" "friend@example.org\x1b" "body\x1bq9xyz\x1bsubject\x1bq9xyz@example.net\r";
const QByteArray kPop3Request = "\x05" "10Q9XYZ\x1bradiouser\x1bsecret\x1b" "0\r";

// The relay gateway's settings (section Default), its SMTP server at the given address.
QByteArray relaySettings(const QString& server)
{
    return "relay=1\r\nemailreply=gw@gateway.example\r\nsmtp=" + server.toUtf8() + "\r\nusername=gateway\r\n";
}

// The POP3 gateway's settings (section Email).
QByteArray pop3Settings(const QString& server)
{
    return "[Email]\r\npop3enable=1\r\npop3server=" + server.toUtf8() + "\r\n";
}

// A gateway station for both kinds of exchange, with both servers at the given address.
std::unique_ptr<Station> gateway(const QString& server)
{
    auto s = std::make_unique<Station>(relaySettings(server));
    core::WriteSetting(QStringLiteral("pop3enable"), QStringLiteral("1"), QStringLiteral("Email"));
    core::WriteSetting(QStringLiteral("pop3server"), server, QStringLiteral("Email"));
    return s;
}

bool busy(bool relay)
{
    return relay ? RelayQueue::instance().busy() : Pop3Service::instance().serving();
}

// A server that accepts connections and never says a word; it holds them so they stay open.
struct SilentServer {
    QTcpServer server;
    QList<QTcpSocket*> held;
    SilentServer()
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            while (QTcpSocket* s = server.nextPendingConnection())
                held << s;
        });
    }
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(server.serverPort()); }
};

// Starts an exchange with the silent server: a relay frame or a POP3 request heard on the air.
void startExchange(Station& s, bool relay, int exchangeMs)
{
    if (relay) {
        relayTimeouts().exchangeMs = exchangeMs;
        QVERIFY(s.pty.write(kRelayFrame));
        QCOMPARE(s.pty.readExactly(kReceived.size(), 5000), kReceived);
    } else {
        Pop3Gateway::instance().ExchangeTimeoutMs = exchangeMs;
        QVERIFY(s.pty.write(kPop3Request));
    }
    QTRY_VERIFY(busy(relay));
}

} // namespace

class TestExchanges : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { testsupport::unloadAllForms(); }

    void receptionDuringExchange_data();
    void receptionDuringExchange();
    void exitDuringExchange_data();
    void exitDuringExchange();
    void signalDuringExchange_data();
    void signalDuringExchange();
    void relaysWaitingAtExitGoAfterRestart_data();
    void relaysWaitingAtExitGoAfterRestart();
};

void TestExchanges::receptionDuringExchange_data()
{
    QTest::addColumn<bool>("relay");
    QTest::addColumn<bool>("ping");
    QTest::newRow("gateway ping during a relay") << true << true;
    QTest::newRow("chat line during a relay") << true << false;
    QTest::newRow("gateway ping during a fetch") << false << true;
    QTest::newRow("chat line during a fetch") << false << false;
}

void TestExchanges::receptionDuringExchange()
{
    // While an exchange waits on a silent server, what is heard is handled at once: it is answered
    // or shown while the exchange still waits.
    QFETCH(bool, relay);
    QFETCH(bool, ping);
    SilentServer silent;
    auto station = gateway(silent.host());
    Station& s = *station;
    startExchange(s, relay, 2000);
    if (ping) {
        QVERIFY(s.pty.write("\x05" "1Q0ABC\x1bQ9XYZ\r"));
        const QByteArray answer = "\x05" "2y\x1bQ0ABC\x1bQ9XYZ\r";
        QCOMPARE(s.pty.readExactly(answer.size(), 2000), answer);
    } else {
        QVERIFY(s.pty.write("Q9XYZ> hello during the wait\r"));
        QTRY_VERIFY_WITH_TIMEOUT(s.view().contains(QStringLiteral("Q9XYZ> hello during the wait")), 2000);
    }
    QVERIFY(busy(relay));
    QTRY_VERIFY_WITH_TIMEOUT(!busy(relay), 10000);
    if (relay)
        QCOMPARE(s.pty.readExactly(kNotSent.size(), 2000), kNotSent);
}

void TestExchanges::exitDuringExchange_data()
{
    QTest::addColumn<bool>("relay");
    QTest::addColumn<bool>("another");
    QTest::newRow("relay") << true << false;
    QTest::newRow("relay with another waiting") << true << true;
    QTest::newRow("fetch") << false << false;
    QTest::newRow("fetch with another waiting") << false << true;
}

void TestExchanges::exitDuringExchange()
{
    // File > Exit while an exchange waits on a silent server: the exchange is cancelled at once,
    // nothing goes on the air, nothing is left waiting, no window comes back, and the error log
    // says "Application Closed" once.
    QFETCH(bool, relay);
    QFETCH(bool, another);
    SilentServer silent;
    auto station = gateway(silent.host());
    Station& s = *station;
    startExchange(s, relay, 60000);
    if (another) {
        QVERIFY(s.pty.write(relay ? kRelayFrame : kPop3Request));
        if (relay)
            QCOMPARE(s.pty.readExactly(kReceived.size(), 5000), kReceived);
        else
            QTRY_VERIFY(forms::get<frmEmailserver>().logwindow->toPlainText().count(QStringLiteral("Checking")) == 2);
    }
    s.f->mnuExit->trigger();
    QVERIFY(!busy(relay));
    QVERIFY(mail::waitAll(0));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qWait(300);
    QVERIFY(forms::loadedNames().isEmpty());
    QVERIFY(!busy(relay));
    QCOMPARE(s.pty.read(300), QByteArray());
    QCOMPARE(s.errorLog().count("Application Closed"), 1);
}

void TestExchanges::signalDuringExchange_data()
{
    QTest::addColumn<bool>("relay");
    QTest::addColumn<int>("sig");
    QTest::newRow("relay, SIGTERM") << true << int(SIGTERM);
    QTest::newRow("fetch, SIGTERM") << false << int(SIGTERM);
    QTest::newRow("fetch, SIGHUP") << false << int(SIGHUP);
}

void TestExchanges::signalDuringExchange()
{
    // The real program, in a program folder of its own on a pseudo-terminal radio: a termination
    // signal while its exchange waits on a silent server ends it cleanly within two seconds, and it
    // transmits nothing after the signal.
    QFETCH(bool, relay);
    QFETCH(int, sig);
    SilentServer silent;
    testsupport::ProgramProcess program(relaySettings(silent.host()) + pop3Settings(silent.host()));
    testsupport::Pty& pty = program.pty;
    QVERIFY(program.start());

    QVERIFY(pty.write(relay ? kRelayFrame : kPop3Request));
    QVERIFY(silent.server.waitForNewConnection(10000)); // the exchange waits on the server
    if (relay)
        QCOMPARE(pty.readExactly(kReceived.size(), 5000), kReceived);
    QCOMPARE(pty.read(200), QByteArray());

    QElapsedTimer clock;
    clock.start();
    ::kill(pid_t(program.process.processId()), sig);
    const bool ended = program.process.waitForFinished(2000);
    const qint64 took = clock.elapsed();
    QVERIFY2(ended, qPrintable(QStringLiteral("still running after %1 ms").arg(took)));
    QCOMPARE(program.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.process.exitCode(), 0);
    QCOMPARE(pty.read(500), QByteArray());
    const QByteArray log = program.errorLog();
    QCOMPARE(log.count("Application Start"), 1);
    QCOMPARE(log.count("Application Closed"), 1);
}

void TestExchanges::relaysWaitingAtExitGoAfterRestart_data()
{
    QTest::addColumn<int>("sig");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGKILL") << int(SIGKILL);
}

void TestExchanges::relaysWaitingAtExitGoAfterRestart()
{
    // Five stations ask for a relay while the SMTP server says nothing, and the program ends. Nothing
    // is logged as relayed; at the next start every request is relayed once, in the order it came,
    // and each station hears its outcome then.
    QFETCH(int, sig);
    SilentServer silent;
    testsupport::SmtpTestServer smtp;
    QVERIFY(smtp.running());
    testsupport::ProgramProcess program(relaySettings(silent.host()) + "gatewaylog=1\r\npassword="
                                        + testsupport::SmtpTestServer::Password + "\r\n");
    testsupport::Pty& pty = program.pty;
    QVERIFY(program.start());
    constexpr int kStations = 5;
    const auto station = [](int i) { return "q9xy" + QByteArray::number(i); };
    for (int i = 1; i <= kStations; ++i) {
        const QByteArray n = QByteArray::number(i);
        QVERIFY(pty.write("\x1bQ0ABC\x1b" "friend" + n + "@example.org\x1b" "body " + n + "\x1b" + station(i)
                          + "\x1bRelay " + n + "\x1b" + station(i) + "@example.net\r"));
        const QByteArray received = "Q0ABC> ** Auto Reply ** Email received from " + station(i) + " please wait!\r";
        QCOMPARE(pty.readExactly(received.size(), 5000), received);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!silent.held.isEmpty(), 10000); // the first relay waits on the server
    ::kill(pid_t(program.process.processId()), sig);
    QVERIFY(program.process.waitForFinished(5000));
    pty.read(300);
    const auto rows = [](const char* sql, const char* field) {
        return testsupport::tableRows(QString::fromLatin1(sql), {QString::fromLatin1(field)});
    };
    QCOMPARE(rows("select * from GatewayLog", "Subject"), QStringList());
    QCOMPARE(rows("select * from EmailRelay order by ID", "From"),
             (QStringList{"q9xy1", "q9xy2", "q9xy3", "q9xy4", "q9xy5"}));
    data::closeAll();

    core::WriteSetting(QStringLiteral("smtp"), smtp.host());
    program.folder.write(QStringLiteral("ErrorLog.txt"), QByteArray());
    program.process.start();
    QVERIFY(program.process.waitForStarted());
    QByteArray air;
    QElapsedTimer waited;
    waited.start();
    while (air.count(" has been sent!\r") < kStations && waited.elapsed() < 20000)
        air += pty.read(500);
    QByteArrayList answered;
    for (const QByteArray& line : air.split('\r'))
        if (line.contains("** Auto Reply **"))
            answered << line.mid(line.indexOf("** Auto Reply **"));
    QByteArrayList expected;
    for (int i = 1; i <= kStations; ++i)
        expected << "** Auto Reply ** Email for " + station(i) + " has been sent!";
    QCOMPARE(answered, expected);
    const auto mails = smtp.deliveries();
    QCOMPARE(mails.size(), kStations);
    for (int i = 0; i < kStations; ++i)
        QVERIFY2(mails[i].message.contains("Subject: Relay " + QByteArray::number(i + 1) + "\r\n"),
                 mails[i].message.constData());
    QCOMPARE(rows("select * from GatewayLog order by ID", "Subject"),
             (QStringList{"Relay 1", "Relay 2", "Relay 3", "Relay 4", "Relay 5"}));
    QCOMPARE(rows("select * from EmailRelay", "From"), QStringList());
    data::closeAll();
    ::kill(pid_t(program.process.processId()), SIGTERM);
    QVERIFY(program.process.waitForFinished(5000));
}

QTEST_MAIN(TestExchanges)
#include "test_exchanges.moc"
