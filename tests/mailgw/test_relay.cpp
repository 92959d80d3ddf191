// The SMTP relay gateway end to end, with no window: relay frames from a pseudo-terminal playing the
// asking station, mail delivered to a real SMTP server, the answers on the air, the status texts, the
// chat note and what goes to the e-mail error log.
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTimer>
#include <QtTest>

#include <memory>

#include "MailServers.h"
#include "RadioStation.h"
#include "core/Logs.h"
#include "core/SettingsStore.h"
#include "data/Data.h"
#include "program/App.h"
#include "mailgw/Relay.h"

using namespace mailgw;
using testsupport::SmtpTestServer;

namespace {

const QByteArray kReceived = "Q0ABC> ** Auto Reply ** Email received from q9xyz please wait!\r";
const QByteArray kSent = "Q0ABC> ** Auto Reply ** Email for q9xyz has been sent!\r";
const QByteArray kNotSent = "Q0ABC> ** Auto Reply ** Email not sent, please contact Gateway Admin\r";
const QByteArray kFailed = "Q0ABC> ** Auto Reply ** Email not received fully, Send again!\r";

// A relay frame as the compose window sends it (fields joined by ESC, CR at the end).
QByteArray frame(const QList<QByteArray>& fields)
{
    QByteArray out("\x1b");
    for (int i = 0; i < fields.size(); ++i)
        out += (i ? "\x1b" : "") + fields.at(i);
    return out + '\r';
}

QByteArray frame(const QByteArray& to, const QByteArray& body, const QByteArray& subject = "Greetings",
                 const QByteArray& reply = "q9xyz@example.net")
{
    return frame({"Q0ABC", to, body, "q9xyz", subject, reply});
}

// The gateway station's settings: relaying on, the SMTP account of the test server; the extra
// lines come first, so that they replace these.
QByteArray gatewaySettings(const SmtpTestServer& smtp, const QByteArray& password = SmtpTestServer::Password,
                           const QByteArray& extra = QByteArray())
{
    return extra + "relay=1\r\nTXcolour=255\r\nemailreply=gw@gateway.example\r\nsmtp=" + smtp.host().toUtf8()
           + "\r\nusername=" + SmtpTestServer::User + "\r\npassword=" + password + "\r\n";
}

QStringList gatewayLogRows()
{
    return testsupport::tableRows(QStringLiteral("select * from GatewayLog order by ID desc"),
                                  {QStringLiteral("From"), QStringLiteral("To"), QStringLiteral("Subject")});
}

// What the relay hands the e-mail error log window while it lives, joined as the window shows it.
struct ErrorLogText {
    QString text;
    QObject scope;
    ErrorLogText()
    {
        QObject::connect(&RelayQueue::instance(), &RelayQueue::errorLog, &scope, [this](const QString& t) { text += t; });
    }
};

// The header lines of a delivered message (up to the first blank line).
QList<QByteArray> headers(const QByteArray& message)
{
    return message.left(message.indexOf("\r\n\r\n")).split('\n');
}

} // namespace

class TestRelay : public QObject {
    Q_OBJECT
    std::unique_ptr<SmtpTestServer> smtp;

private slots:
    void initTestCase()
    {
        smtp = std::make_unique<SmtpTestServer>();
        QVERIFY2(smtp->running(), "the SMTP test server did not start");
    }
    void cleanupTestCase() { smtp.reset(); }
    void init() { smtp->clear(); }
    void relayEndToEnd_data();
    void relayEndToEnd();
    void refusedOrLoginFailed_data();
    void refusedOrLoginFailed();
    void ignoredFrames_data();
    void ignoredFrames();
    void frameWithFiveFields();
    void brokenGatewayLogSendsNothing();
    void hostileContent_data();
    void hostileContent();
    void noGatewayAddress();
    void unshowableNoteStillAnswersSent();
    void silentServer();
    void frameDuringExchangeWaitsItsTurn();
    void relaysDuringSlowServerGoInOrder();
};

void TestRelay::relayEndToEnd_data()
{
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QList<QByteArray>>("recipients");
    QTest::addColumn<QByteArray>("bodyOnServer");

    QTest::newRow("one recipient") << QByteArray("friend@example.org") << QByteArray("Hello from the radio")
                                   << QList<QByteArray>{"friend@example.org"} << QByteArray("Hello from the radio");
    QTest::newRow("two recipients") << QByteArray("a@example.org, b@example.org") << QByteArray("To both")
                                    << QList<QByteArray>{"a@example.org", "b@example.org"} << QByteArray("To both");
    // Windows-1252 on the air (e-acute, euro sign) goes out as UTF-8.
    QTest::newRow("windows-1252") << QByteArray("friend@example.org") << QByteArray("caf\xe9 \x80 5")
                                  << QList<QByteArray>{"friend@example.org"} << QByteArray();
}

void TestRelay::relayEndToEnd()
{
    QFETCH(QByteArray, to);
    QFETCH(QByteArray, body);
    QFETCH(QList<QByteArray>, recipients);
    QFETCH(QByteArray, bodyOnServer);
    RadioStation s(gatewaySettings(*smtp, SmtpTestServer::Password, "gatewaylog=1\r\n"));
    ErrorLogText errorLog;
    s.status.clear();

    QVERIFY(s.pty.write(frame(to, body)));
    const QByteArray air = s.pty.readExactly(kReceived.size() + kSent.size(), 10000);
    QCOMPARE(air, kReceived + kSent);
    QCOMPARE(core::radio().strDataToBeSent, QString::fromLatin1(kSent));

    const auto mails = smtp->deliveries();
    QCOMPARE(mails.size(), 1);
    // Sent from the gateway's own address, in the asking station's name, replies to its address.
    QCOMPARE(mails[0].from, QByteArray("gw@gateway.example"));
    QCOMPARE(mails[0].to, recipients);
    const QList<QByteArray> head = headers(mails[0].message);
    QVERIFY(head.contains("From: q9xyz <gw@gateway.example>\r"));
    QVERIFY(head.contains("Reply-To: q9xyz@example.net\r"));
    QVERIFY(head.contains("Subject: Greetings\r"));
    const QByteArray footer = "*** Email sent using Kestrune Version " + app::version().toLatin1() + "\r\n\r\n *** Get it here: "
                              + app::homePage().toLatin1();
    QVERIFY2(mails[0].message.contains(footer), mails[0].message.constData());
    if (!bodyOnServer.isEmpty())
        QVERIFY(mails[0].message.contains("\r\n\r\n" + bodyOnServer + "\r\n"));
    else
        QVERIFY(mails[0].message.contains("charset=utf-8"));

    const QString note = QStringLiteral("System Message: Email relayed from q9xyz to ") + QString::fromLatin1(to) + QStringLiteral(" at ");
    QVERIFY(s.view().startsWith(note));
    QVERIFY(s.chatLog().contains(note.toUtf8()));
    QCOMPARE(s.status, (QStringList{QStringLiteral("0"), QStringLiteral("loggin on"), QStringLiteral("Sending mail"),
                                  QStringLiteral("Mail Sent")}));
    QCOMPARE(gatewayLogRows(), QStringList{QStringLiteral("q9xyz@example.net|") + QString::fromLatin1(to) + QStringLiteral("|Greetings")});
    // The six fields in order in the error log, and never the password.
    const QByteArray errors = s.errorLog();
    QCOMPARE(errors.count("EmailStrSplitArray"), 6);
    QVERIFY(errors.contains(" EmailStrSplitArray q9xyz@example.net\r"));
    QVERIFY(!errors.contains(SmtpTestServer::Password));
    QCOMPARE(errorLog.text, QString());
}

void TestRelay::refusedOrLoginFailed_data()
{
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QString>("serverText");
    QTest::newRow("refused recipient") << QByteArray("refused@example.org") << QByteArray(SmtpTestServer::Password)
                                       << QStringLiteral("550");
    QTest::newRow("wrong password") << QByteArray("friend@example.org") << QByteArray("Wr0ng-Pass") << QStringLiteral("535");
}

void TestRelay::refusedOrLoginFailed()
{
    QFETCH(QByteArray, to);
    QFETCH(QByteArray, password);
    QFETCH(QString, serverText);
    RadioStation s(gatewaySettings(*smtp, password));
    ErrorLogText errorLog;
    QVERIFY(s.pty.write(frame(to, "body")));
    QCOMPARE(s.pty.readExactly(kReceived.size() + kNotSent.size(), 10000), kReceived + kNotSent);
    QCOMPARE(smtp->deliveries().size(), 0);

    // The server's answer on a line of its own behind what the error log holds.
    const QString text = errorLog.text;
    QVERIFY2(text.startsWith(QLatin1String("\r\n")) && text.contains(serverText), qPrintable(text));
    QVERIFY(!text.contains(QString::fromLatin1(password)));
    QVERIFY(!s.errorLog().contains(password));
    QCOMPARE(s.status.last(), QString());
    QVERIFY(!s.view().contains(QStringLiteral("System Message")));

    // A second failure adds to it.
    QVERIFY(s.pty.write(frame(to, "again")));
    QCOMPARE(s.pty.readExactly(kReceived.size() + kNotSent.size(), 10000), kReceived + kNotSent);
    QCOMPARE(errorLog.text.count(serverText), 2 * text.count(serverText));
}

void TestRelay::ignoredFrames_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QByteArray>("gateway");
    QTest::newRow("relaying off") << QByteArray("relay=0\r\n") << QByteArray("Q0ABC");
    QTest::newRow("relay setting not exactly 1") << QByteArray("relay= 1\r\n") << QByteArray("Q0ABC");
    QTest::newRow("another gateway") << QByteArray("relay=1\r\n") << QByteArray("Q0XYZ");
    QTest::newRow("gateway in lower case") << QByteArray("relay=1\r\n") << QByteArray("q0abc");
}

void TestRelay::ignoredFrames()
{
    QFETCH(QByteArray, settings);
    QFETCH(QByteArray, gateway);
    RadioStation s(settings + "smtp=" + smtp->host().toUtf8() + "\r\nemailreply=gw@gateway.example\r\n");
    QVERIFY(s.pty.write(frame({gateway, "friend@example.org", "body", "q9xyz", "subject", "q9xyz@example.net"})));
    QCOMPARE(s.pty.read(300), QByteArray());
    QCOMPARE(smtp->deliveries().size(), 0);
    QVERIFY(!s.errorLog().contains("EmailStrSplitArray"));
    QVERIFY(s.view().isEmpty());
}

void TestRelay::frameWithFiveFields()
{
    RadioStation s(gatewaySettings(*smtp));
    QVERIFY(s.pty.write(frame({"Q0ABC", "friend@example.org", "body", "q9xyz", "subject"})));
    QCOMPARE(s.pty.read(300), QByteArray());
    QCOMPARE(smtp->deliveries().size(), 0);
    // The station's own lines (the connect) come before.
    QList<QByteArray> lines = s.errorLog().split('\n');
    lines.removeAll(QByteArray());
    while (!lines.isEmpty() && !lines.front().contains("EmailStrSplitArray"))
        lines.removeFirst();
    QCOMPARE(lines.size(), 6);
    const QList<QByteArray> dumped{"Q0ABC", "friend@example.org", "body", "q9xyz", "subject\r"};
    for (int i = 0; i < 5; ++i)
        QVERIFY2(lines[i].endsWith(" EmailStrSplitArray " + dumped[i] + '\r'), lines[i].constData());
    QVERIFY2(lines[5].endsWith(" Process Email Error Subscript out of range\r"), lines[5].constData());
}

void TestRelay::brokenGatewayLogSendsNothing()
{
    RadioStation s(gatewaySettings(*smtp, SmtpTestServer::Password, "gatewaylog=1\r\n"));
    ErrorLogText errorLog;
    data::closeAll();
    s.folder.write(QStringLiteral("Data.db"), QByteArray(4096, 'x'));
    QVERIFY(s.pty.write(frame("friend@example.org", "body")));
    QCOMPARE(s.pty.readExactly(kReceived.size() + kFailed.size(), 10000), kReceived + kFailed);
    QCOMPARE(smtp->deliveries().size(), 0);
    QVERIFY2(s.errorLog().contains(" Send Email\r\n"), s.errorLog().constData());
    QCOMPARE(errorLog.text, QString());
}

void TestRelay::hostileContent_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("sent");
    const QString esc(QChar(27));
    const auto f = [&](const QString& to, const QString& body, const QString& subject, const QString& reply) {
        return esc + QStringLiteral("Q0ABC") + esc + to + esc + body + esc + QStringLiteral("q9xyz") + esc + subject + esc
               + reply + QLatin1Char('\r');
    };
    // An ESC inside the body moves every later field up: the subject becomes the reply address,
    // which is no address, so the mail is not sent.
    QTest::newRow("ESC in the body") << f(QStringLiteral("friend@example.org"), QStringLiteral("one") + esc + QStringLiteral("two"),
                                          QStringLiteral("subject"), QStringLiteral("q9xyz@example.net"))
                                     << false;
    QTest::newRow("64 KiB body") << f(QStringLiteral("friend@example.org"), QString(65536, QLatin1Char('b')),
                                      QStringLiteral("big"), QStringLiteral("q9xyz@example.net"))
                                 << true;
    QTest::newRow("NUL bytes") << f(QStringLiteral("friend@example.org"), QStringLiteral("a") + QChar(0) + QStringLiteral("b"),
                                    QStringLiteral("s") + QChar(0) + QStringLiteral("t"), QStringLiteral("q9xyz@example.net"))
                               << true;
    QTest::newRow("header in the subject")
        << f(QStringLiteral("friend@example.org"), QStringLiteral("body"),
             QStringLiteral("hi\r\nBcc: evil@example.com"), QStringLiteral("q9xyz@example.net"))
        << true;
    QTest::newRow("header in the recipient")
        << f(QStringLiteral("friend@example.org\r\nBcc: evil@example.com"), QStringLiteral("body"), QStringLiteral("s"),
             QStringLiteral("q9xyz@example.net"))
        << false;
    QTest::newRow("header in the reply address")
        << f(QStringLiteral("friend@example.org"), QStringLiteral("body"), QStringLiteral("s"),
             QStringLiteral("q9xyz@example.net\nBcc: evil@example.com"))
        << false;
    QTest::newRow("empty fields") << f(QString(), QString(), QString(), QString()) << false;
}

void TestRelay::hostileContent()
{
    QFETCH(QString, line);
    QFETCH(bool, sent);
    RadioStation s(gatewaySettings(*smtp));
    ErrorLogText errorLog;
    ProcessEmail(line);
    // The received answer at once, the outcome when the exchange has ended.
    QByteArray air;
    QElapsedTimer t;
    t.start();
    while (air.count('\r') < 2 && t.elapsed() < 10000)
        air += s.pty.read(100);
    QVERIFY2(air.startsWith("Q0ABC> ** Auto Reply ** Email received from "), air.constData());
    QVERIFY2(air.endsWith(sent ? " has been sent!\r" : kNotSent), air.constData());
    const auto mails = smtp->deliveries();
    QCOMPARE(mails.size(), sent ? 1 : 0);
    for (const auto& m : mails) {
        QCOMPARE(m.to, QList<QByteArray>{"friend@example.org"});
        for (const QByteArray& h : headers(m.message))
            QVERIFY2(!h.startsWith("Bcc:"), m.message.constData());
    }
    if (!sent)
        QVERIFY(!errorLog.text.isEmpty());
}

void TestRelay::noGatewayAddress()
{
    // Neither a reply address nor an SMTP user name that is an address: nothing can be sent in the
    // gateway's name, and the operator is told what to set.
    RadioStation s("relay=1\r\nsmtp=" + smtp->host().toUtf8() + "\r\nusername=gateway\r\npassword=x\r\n");
    ErrorLogText errorLog;
    QVERIFY(s.pty.write(frame("friend@example.org", "body")));
    QCOMPARE(s.pty.readExactly(kReceived.size() + kNotSent.size(), 10000), kReceived + kNotSent);
    QCOMPARE(smtp->deliveries().size(), 0);
    QVERIFY(errorLog.text.contains(QStringLiteral("no e-mail address of its own")));
}

void TestRelay::unshowableNoteStillAnswersSent()
{
    // The mail is out: a relay note the chat view cannot take must not ask the station to send again.
    RadioStation s(gatewaySettings(*smtp, SmtpTestServer::Password, "TXcolour=blue\r\n"));
    QVERIFY(s.pty.write(frame("friend@example.org", "body")));
    QCOMPARE(s.pty.readExactly(kReceived.size() + kSent.size(), 10000), kReceived + kSent);
    QCOMPARE(smtp->deliveries().size(), 1);
    QCOMPARE(s.chat, QStringList());
    QVERIFY(s.chatLog().contains("System Message: Email relayed from q9xyz to friend@example.org at "));
    QVERIFY2(s.errorLog().contains(" Type mismatch Relay note\r\n"), s.errorLog().constData());
}

void TestRelay::silentServer()
{
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    RadioStation s("relay=1\r\nemailreply=gw@gateway.example\r\nsmtp=127.0.0.1:" + QByteArray::number(silent.serverPort())
                   + "\r\nusername=gateway\r\npassword=secret-word\r\n");
    ErrorLogText errorLog;
    relayTimeouts().exchangeMs = 1000;
    // The frame is handled at once; the exchange runs beside the event loop until it is given up.
    ProcessEmail(QString::fromLatin1(frame("friend@example.org", "body")));
    QVERIFY(RelayQueue::instance().busy());
    QCOMPARE(s.pty.readExactly(kReceived.size() + kNotSent.size(), 5000), kReceived + kNotSent);
    QVERIFY(!RelayQueue::instance().busy());
    // It waited for the greeting within the exchange time, and says so.
    QVERIFY2(errorLog.text.contains(QStringLiteral("did not answer within 1 second")), qPrintable(errorLog.text));
    QVERIFY(!errorLog.text.trimmed().isEmpty());
    QVERIFY(!errorLog.text.contains(QStringLiteral("secret-word")));
}

void TestRelay::frameDuringExchangeWaitsItsTurn()
{
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    RadioStation s("relay=1\r\nemailreply=gw@gateway.example\r\nsmtp=127.0.0.1:" + QByteArray::number(silent.serverPort())
                   + "\r\nusername=gateway\r\npassword=x\r\n");
    ErrorLogText errorLog;
    relayTimeouts().exchangeMs = 600;
    // The second frame arrives while the first one's exchange hangs: it is received at once and
    // relayed after the first.
    QObject scope; // no write after the test
    QTimer::singleShot(200, &scope, [&] { s.pty.write(frame("second@example.org", "body")); });
    QVERIFY(s.pty.write(frame("first@example.org", "body")));
    const QByteArray expected = kReceived + kReceived + kNotSent + kNotSent;
    QCOMPARE(s.pty.readExactly(expected.size(), 10000), expected);
    // Each failure is told in the error log, one after the other.
    QCOMPARE(errorLog.text.count(QStringLiteral("did not answer")), 2);
}

void TestRelay::relaysDuringSlowServerGoInOrder()
{
    // A server that answers each connection late: every frame heard meanwhile is received at once,
    // and the relays go out one after the other in the order the frames came.
    testsupport::DelayedProxy slow(smtp->host(), 300);
    RadioStation s("relay=1\r\nemailreply=gw@gateway.example\r\nsmtp=" + slow.host().toUtf8() + "\r\nusername="
                   + SmtpTestServer::User + "\r\npassword=" + SmtpTestServer::Password + "\r\n");
    constexpr int kFrames = 5;
    QByteArray air;
    const auto heard = [&](const QByteArray& line, int count) {
        QElapsedTimer t;
        t.start();
        while (air.count(line) < count && t.elapsed() < 10000)
            air += s.pty.read(100);
        return air.count(line) >= count;
    };
    for (int i = 1; i <= kFrames; ++i) {
        const QByteArray from = "q9xy" + QByteArray::number(i);
        QVERIFY(s.pty.write(frame({"Q0ABC", "friend@example.org", "body", from, "Relay " + QByteArray::number(i),
                                   "q9xyz@example.net"})));
        QVERIFY(heard("Email received from " + from + " please wait!\r", 1));
    }
    QVERIFY2(heard(" has been sent!\r", kFrames), air.constData());
    QVERIFY(!RelayQueue::instance().busy());
    QByteArrayList answeredInTurn;
    for (const QByteArray& line : air.split('\r'))
        if (line.contains(" has been sent!"))
            answeredInTurn << line.mid(line.indexOf("Email for ") + 10, 5);
    QCOMPARE(answeredInTurn, (QByteArrayList{"q9xy1", "q9xy2", "q9xy3", "q9xy4", "q9xy5"}));
    const auto mails = smtp->deliveries();
    QCOMPARE(mails.size(), kFrames);
    for (int i = 0; i < kFrames; ++i)
        QVERIFY2(mails[i].message.contains("Subject: Relay " + QByteArray::number(i + 1) + "\r\n"),
                 mails[i].message.constData());
    QCOMPARE(slow.connections(), kFrames);
}

QTEST_MAIN(TestRelay)
#include "test_relay.moc"
