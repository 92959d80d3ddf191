// The POP3-to-radio gateway with no window, against a private Dovecot server, with a pseudo-terminal
// playing the stations that ask for their mail: requests served, mail queued and delivered newest
// first one frame at a time, what the server refuses or cannot give, and a radio that is slow, lost
// or holding the last bytes.
#include <QProcess>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

#include <atomic>

#include "DataFaults.h"
#include "MailServers.h"
#include "Pop3Messages.h"
#include "RadioStation.h"
#include "core/SettingsStore.h"
#include "mailgw/Inbox.h"
#include "mailgw/Pop3Gateway.h"
#include "mailgw/Pop3Service.h"
#include "serial/MSComm.h"

using namespace mailgw;
using namespace pop3test;
using testsupport::DovecotServer;
using testsupport::PtyReader;

namespace {

// What the gateway's window shows, recorded: it is loaded by a request heard on the air (then the
// gateway fetches from the POP3 host saved and runs its delivery tick), its activity log, its "Just
// sent" label, and the e-mail error log.
struct GatewayView {
    bool opened = false;
    QString activity;
    QString label;
    QString errorLog;
    QObject scope;

    GatewayView()
    {
        Pop3Gateway& gateway = Pop3Gateway::instance();
        Pop3Service& fetches = Pop3Service::instance();
        QObject::connect(&gateway, &Pop3Gateway::requestHeard, &scope, [this] { open(); });
        QObject::connect(&gateway, &Pop3Gateway::logLine, &scope, [this](const QString& t) { activity += t; });
        QObject::connect(&fetches, &Pop3Service::logLine, &scope, [this](const QString& t) { activity += t; });
        QObject::connect(&fetches, &Pop3Service::fetched, &scope,
                         [this](int n) { label = QStringLiteral("Just sent %1 messages.").arg(n); });
        QObject::connect(&fetches, &Pop3Service::errorLog, &scope, [this](const QString& t) { errorLog += t; });
        QObject::connect(&gateway, &Pop3Gateway::tooBig, &scope, [this](const QString& t) { errorLog += t; });
    }
    // The window loaded: the gateway takes the POP3 host saved and runs its delivery tick.
    Pop3Gateway& open()
    {
        Pop3Gateway& gateway = Pop3Gateway::instance();
        if (!opened) {
            opened = true;
            gateway.setPop3Server(core::Setting(QStringLiteral("pop3server"), QStringLiteral("Email")));
            gateway.start();
        }
        return gateway;
    }
    // The activity log as the window shows it, one line each.
    QString log() const { return QString(activity).replace(QLatin1String("\r\n"), QLatin1String("\n")); }
};

} // namespace

class TestPop3Gateway : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void frameBytes_data();
    void frameBytes();
    void emptyMailbox();
    void threeMessagesDeliveredNewestFirst();
    void leaveCopy_data();
    void leaveCopy();
    void emptyCallsignQueuesAndRemovesNothing();
    void queueFailureRemovesNothing();
    void refusedDeletionKeepsMailOnServerAndInQueue();
    void wrongPassword();
    void incompleteRequest();
    void gatewayOffIgnoresRequests_data();
    void gatewayOffIgnoresRequests();
    void hostileMessagesStayOnOneFrame();
    void queueSurvivesClosedPortAndRestart();
    void deliveryToASlowRadio();
    void portClosedMidFrameKeepsTheMessage_data();
    void portClosedMidFrameKeepsTheMessage();
    void silentServerHoldsTheQueueAndLaterRequests();
    void queuedMailIsNotQueuedAgain_data();
    void queuedMailIsNotQueuedAgain();
    void leaveCopyTwiceThenRemove();
    void messageTooBigForTheAirStaysOnTheServer_data();
    void messageTooBigForTheAirStaysOnTheServer();
    void deviceHoldingTheLastBytes_data();
    void deviceHoldingTheLastBytes();
    void cleanup();

private:
    std::unique_ptr<DovecotServer> server;
    std::unique_ptr<GatewayView> m_view;
    // What the gateway's window shows, of the station made last.
    GatewayView& view() const { return *m_view; }

    // A gateway station with the gateway on and pointed at the server; connected unless asked not to be.
    std::unique_ptr<RadioStation> gateway(bool connect = true)
    {
        auto s = std::make_unique<RadioStation>(RadioStation::Setup{QByteArray(), connect});
        m_view = std::make_unique<GatewayView>();
        core::WriteSetting(QStringLiteral("pop3enable"), QStringLiteral("1"), QStringLiteral("Email"));
        core::WriteSetting(QStringLiteral("pop3server"), server->host(), QStringLiteral("Email"));
        return s;
    }
    // The same gateway pointed at a POP3 responder of the test.
    std::unique_ptr<RadioStation> gatewayOn(const testsupport::Pop3Responder& pop)
    {
        auto s = gateway();
        core::WriteSetting(QStringLiteral("pop3server"), pop.host(), QStringLiteral("Email"));
        return s;
    }
    // What the gateway reported as errors: the error log file and the e-mail error log.
    QString errors(const RadioStation& s) const { return QString::fromUtf8(s.errorLog()) + view().errorLog; }
    // A request from Q9XYZ heard on the air and served to its end; the notice the gateway answered with.
    QByteArray served(RadioStation& s, const QByteArray& flag)
    {
        s.pty.write(request("Q9XYZ", DovecotServer::Password, flag));
        const QByteArray notice = frames(s.pty, 1).value(0);
        QElapsedTimer t;
        t.start();
        while (Pop3Service::instance().serving() && t.elapsed() < 10000)
            QTest::qWait(10);
        return notice;
    }
};

void TestPop3Gateway::initTestCase()
{
    server = std::make_unique<DovecotServer>();
    QVERIFY2(server->running(), qPrintable(server->failure()));
}

void TestPop3Gateway::cleanup()
{
    server->clear();
    m_view.reset();
}

void TestPop3Gateway::frameBytes_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("request, leave copy") << EmailCollectionRequestFrame("Q0ABC", "me@x.net", "pw", true)
                                         << QByteArray("\x05" "10Q0ABC\x1bme@x.net\x1bpw\x1b" "1\r");
    QTest::newRow("request, remove") << EmailCollectionRequestFrame("Q0ABC", "me@x.net", "pw", false)
                                     << QByteArray("\x05" "10Q0ABC\x1bme@x.net\x1bpw\x1b" "0\r");
    QTest::newRow("delivery: CR LF and LF become one blank each")
        << EmailDeliveryFrame("Q0ABC", "a@b", "Hi", "one\r\ntwo\nthree", "1/12/2026 10:00:00")
        << QByteArray("\x05" "11Q0ABC\x1b" "a@b\x1bHi\x1bone two three\x1b" "1/12/2026 10:00:00\r");
    QTest::newRow("delivery: a line break in a header cannot end the frame, nor ENQ or ESC start one")
        << EmailDeliveryFrame("Q0ABC", "a@b", "Hi\r\n\x1b" "evil\x05", "x", "d")
        << QByteArray("\x05" "11Q0ABC\x1b" "a@b\x1bHi evil\x1bx\x1b" "d\r");
    QTest::newRow("delivery: the asking station's callsign as received")
        << EmailDeliveryFrame("Q9XYZ\r\x05" "7QRY9", "a@b", "Hi", "x", "d")
        << QByteArray("\x05" "11Q9XYZ7QRY9\x1b" "a@b\x1bHi\x1bx\x1b" "d\r");
    QTest::newRow("no mail") << MailNoticeFrame(false) << QByteArray("\x05" "12\r");
    QTest::newRow("new mail") << MailNoticeFrame(true) << QByteArray("\x05" "13\r");
}

void TestPop3Gateway::frameBytes()
{
    QFETCH(QString, frame);
    QFETCH(QByteArray, bytes);
    QCOMPARE(frame.toLatin1(), bytes);
}

void TestPop3Gateway::emptyMailbox()
{
    auto s = gateway();
    QVERIFY(!view().opened);
    QVERIFY(s->pty.write(request("Q9XYZ", DovecotServer::Password, "1")));
    QCOMPARE(frames(s->pty, 1), QList<QByteArray>{"\x05" "12"});
    QTRY_VERIFY(!Pop3Service::instance().serving()); // the mail is queued while the notice goes
    QVERIFY(view().opened); // the request loaded the window, its delivery tick running
    const Pop3Gateway& g = Pop3Gateway::instance();
    QVERIFY(g.running());
    QCOMPARE(g.Timer1.interval(), 3000);
    QCOMPARE(view().label, QStringLiteral("Just sent 0 messages."));
    QCOMPARE(view().log(), QStringLiteral("Checking Email for: Q9XYZ\n"));
    QCOMPARE(queued(), 0);
}

void TestPop3Gateway::threeMessagesDeliveredNewestFirst()
{
    server->add(Alternative);
    server->add(EncodedSubject);
    server->add(Plain);
    auto s = gateway();
    // The requester is this station itself, so its inbox stores what the gateway delivers.
    QVERIFY(s->pty.write(request("Q0ABC", DovecotServer::Password, "0")));
    QCOMPARE(frames(s->pty, 1), QList<QByteArray>{"\x05" "13"});
    QTRY_VERIFY(!Pop3Service::instance().serving()); // the mail is queued while the notice goes
    Pop3Gateway& w = view().open();
    QCOMPARE(view().label, QStringLiteral("Just sent 3 messages."));
    QCOMPARE(view().log(), QStringLiteral("Checking Email for: Q0ABC\nEmail sent to: Q0ABC\n"
                                                        "Email sent to: Q0ABC\nEmail sent to: Q0ABC\n"));
    QCOMPARE(queued(), 3);
    QTRY_COMPARE(server->count(), 0); // deleted once queued, as the session ends

    QList<QByteArray> sent;
    for (int i = 0; i < 3; ++i) {
        w.DeliveryTick();
        sent += frames(s->pty, 1);
    }
    w.DeliveryTick();
    QCOMPARE(s->pty.read(200), QByteArray());
    QCOMPARE(queued(), 0);
    QCOMPARE(sent.size(), 3);
    QVERIFY2(sent[0].startsWith("\x05" "11Q0ABC\x1b" "carol@example.org\x1bThree lines\x1bone two three"), sent[0]);
    QVERIFY2(sent[1].startsWith("\x05" "11Q0ABC\x1b" "bob@example.org\x1b"), sent[1]);
    QVERIFY2(sent[2].startsWith("\x05" "11Q0ABC\x1b" "alice@example.org\x1b" "Field day\x1bMeet at the caf"), sent[2]);
    QCOMPARE(Pop3Gateway::instance().strDataToBeSent.toLatin1(), sent[2] + '\r');
    for (const QByteArray& f : sent) {
        QCOMPARE(f.count('\x1b'), 4);
        QVERIFY(!f.contains('\n'));
    }

    // The asking station stores each delivery in its inbox.
    for (const QByteArray& f : sent)
        EmailSave(QString::fromLatin1(f.mid(3) + '\r'));
    const QStringList rows = inbox();
    QCOMPARE(rows.size(), 3);
    QVERIFY(rows[0].startsWith(QStringLiteral("carol@example.org|Three lines|one two three")));
    QCOMPARE(rows[1].section(u'|', 1, 1), QString::fromUtf8("Gr\xc3\xbc\xc3\x9f" "e"));
    QVERIFY(rows[2].contains(QStringLiteral("Meet at the caf")));
}

void TestPop3Gateway::leaveCopy_data()
{
    QTest::addColumn<QByteArray>("flag");
    QTest::addColumn<int>("left");
    QTest::newRow("1 leaves the mail") << QByteArray("1") << 2;
    QTest::newRow("0 removes it") << QByteArray("0") << 0;
    QTest::newRow("other text removes it") << QByteArray("yes") << 0;
}

void TestPop3Gateway::leaveCopy()
{
    QFETCH(QByteArray, flag);
    QFETCH(int, left);
    server->add(EncodedSubject);
    server->add(Plain);
    auto s = gateway();
    QCOMPARE(served(*s, flag), QByteArray("\x05" "13"));
    QCOMPARE(queued(), 2);
    QCOMPARE(server->count(), left);
}

void TestPop3Gateway::emptyCallsignQueuesAndRemovesNothing()
{
    server->add(EncodedSubject);
    server->add(Plain);
    auto s = gateway();
    QVERIFY(s->pty.write(request("", DovecotServer::Password, "0")));
    QCOMPARE(frames(s->pty, 1), QList<QByteArray>{"\x05" "13"});
    QTRY_COMPARE(view().log(),
                 QStringLiteral("Checking Email for: \nEmail sent to: \nEmail sent to: \n"));
    QTRY_VERIFY(!Pop3Service::instance().serving());
    QCOMPARE(queued(), 0);
    QCOMPARE(server->count(), 2);
}

void TestPop3Gateway::queueFailureRemovesNothing()
{
    server->add(Plain);
    auto s = gateway();
    view().open(); // loaded before the database goes away from under it
    testsupport::DatabaseLock lock;
    QVERIFY(lock.isLocked());
    QVERIFY(s->pty.write(request("Q9XYZ", DovecotServer::Password, "0")));
    QCOMPARE(frames(s->pty, 1), QList<QByteArray>{"\x05" "13"});
    // The queue waits for the lock as long as a store the user asked for would.
    QTRY_VERIFY_WITH_TIMEOUT(errors(*s).contains(QStringLiteral("could not be queued")), 15000);
    QCOMPARE(server->count(), 1);
}

void TestPop3Gateway::refusedDeletionKeepsMailOnServerAndInQueue()
{
    testsupport::Pop3Responder pop(DovecotServer::User, DovecotServer::Password);
    pop.mailbox = {Plain, EncodedSubject};
    pop.refuseDele = 2;
    auto s = gatewayOn(pop);
    QVERIFY(s->pty.write(request("Q9XYZ", DovecotServer::Password, "0")));
    QCOMPARE(frames(s->pty, 1), QList<QByteArray>{"\x05" "13"});
    QTRY_VERIFY(errors(*s).contains(QStringLiteral("they stay on the server")));
    QCOMPARE(queued(), 2);
    QCOMPARE(pop.mailbox.size(), 2);
    QVERIFY(!pop.commands.contains(QStringLiteral("QUIT")));
}

void TestPop3Gateway::wrongPassword()
{
    server->add(Plain);
    auto s = gateway();
    const QByteArray wrong = "Wr0ng-Secret";
    QVERIFY(s->pty.write(request("Q9XYZ", wrong, "0")));
    QTRY_VERIFY(view().opened);
    QTRY_VERIFY(errors(*s).contains(QStringLiteral("-ERR")));
    QCOMPARE(s->pty.read(300), QByteArray());
    const QString logged = errors(*s);
    QVERIFY2(logged.contains(QStringLiteral("-ERR [AUTH] Authentication failed.")), qPrintable(logged));
    QVERIFY(!logged.contains(QString::fromLatin1(wrong)));
    QVERIFY(!view().log().contains(QString::fromLatin1(wrong)));
    QCOMPARE(view().label, QString());
    QCOMPARE(queued(), 0);
    QCOMPARE(server->count(), 1);
}

void TestPop3Gateway::incompleteRequest()
{
    server->add(Plain);
    auto s = gateway();
    QVERIFY(s->pty.write("\x05" "10Q9XYZ\x1bradiouser\x1b" "only three\r"));
    QTRY_VERIFY(view().opened);
    QCOMPARE(s->pty.read(300), QByteArray());
    QCOMPARE(view().log(), QStringLiteral("Checking Email for: Q9XYZ\n"));
    QCOMPARE(server->count(), 1);
}

void TestPop3Gateway::gatewayOffIgnoresRequests_data()
{
    QTest::addColumn<QString>("enable");
    QTest::newRow("0") << QStringLiteral("0");
    QTest::newRow("1 and a blank") << QStringLiteral("1 ");
    QTest::newRow("empty") << QString();
}

void TestPop3Gateway::gatewayOffIgnoresRequests()
{
    QFETCH(QString, enable);
    server->add(Plain);
    auto s = gateway();
    core::WriteSetting(QStringLiteral("pop3enable"), enable, QStringLiteral("Email"));
    QVERIFY(s->pty.write(request("Q9XYZ", DovecotServer::Password, "0")));
    QCOMPARE(s->pty.read(500), QByteArray());
    QVERIFY(!view().opened);
    QCOMPARE(server->count(), 1);
}

void TestPop3Gateway::hostileMessagesStayOnOneFrame()
{
    // A megabyte body, a broken MIME structure, an unknown charset and a header that tries to end
    // the frame early.
    server->add("From: big@example.org\r\nSubject: big\r\n\r\n" + QByteArray(1024 * 1024, 'x') + "\r\n");
    server->add("From: broken@example.org\r\nSubject: broken\r\nMIME-Version: 1.0\r\n"
                "Content-Type: multipart/mixed; boundary=\"never\"\r\n\r\nno boundary here\r\n");
    server->add("From: odd@example.org\r\nSubject: =?x-klingon?Q?abc?=\r\n"
                "Content-Type: text/plain; charset=x-klingon\r\n\r\nqapla\r\n");
    server->add("From: evil@example.org\r\nSubject: =?utf-8?Q?a=0D=0A=1B=05=31=33?=\r\n\r\nbody\r\n");
    auto s = gateway();
    QVERIFY(s->pty.write(request("Q9XYZ", DovecotServer::Password, "0")));
    QCOMPARE(frames(s->pty, 1), QList<QByteArray>{"\x05" "13"});
    QTRY_COMPARE(queued(), 4);
    Pop3Gateway& w = view().open();
    for (int i = 0; i < 4; ++i) {
        w.DeliveryTick();
        const QList<QByteArray> f = frames(s->pty, 1, 20000);
        QVERIFY2(f.size() == 1, qPrintable(view().log()));
        QVERIFY2(f[0].startsWith("\x05" "11Q9XYZ\x1b"), f[0].left(80));
    }
    QCOMPARE(s->pty.read(300), QByteArray());
    QCOMPARE(queued(), 0);
}

void TestPop3Gateway::queueSurvivesClosedPortAndRestart()
{
    auto s = gateway(false);
    queue(3);
    {
        Pop3Gateway& w = view().open();
        w.DeliveryTick();
        w.DeliveryTick();
        QCOMPARE(s->pty.read(300), QByteArray());
        QCOMPARE(queued(), 3);
        // Connect: one message goes, then the program ends.
        QVERIFY(core::radio().Connect());
        s->pty.read(1000);
        w.DeliveryTick();
        QVERIFY(frames(s->pty, 1).value(0).startsWith("\x05" "11Q9XYZ\x1bm3@example.org\x1b"));
        QCOMPARE(queued(), 2);
    }
    m_view.reset();
    s->services.reset(); // the program ends, and its services with it
    data::closeAll();

    // After the restart the gateway, once its window is loaded, works off the rest: nothing lost,
    // nothing twice.
    s->services = std::make_unique<services::Services>();
    m_view = std::make_unique<GatewayView>();
    core::radio().setCallsign(QStringLiteral("Q0ABC"));
    QVERIFY(core::radio().Connect());
    s->pty.read(1000);
    QCOMPARE(queued(), 2);
    Pop3Gateway& w = view().open();
    QList<QByteArray> sent;
    for (int i = 0; i < 3; ++i) {
        w.DeliveryTick();
        sent += frames(s->pty, 1, 500);
    }
    QCOMPARE(sent.size(), 2);
    QVERIFY(sent[0].startsWith("\x05" "11Q9XYZ\x1bm2@example.org\x1bsubject 2\x1b" "body 2\x1b"));
    QVERIFY(sent[1].startsWith("\x05" "11Q9XYZ\x1bm1@example.org\x1bsubject 1\x1b" "body 1\x1b"));
    QCOMPARE(queued(), 0);
}

void TestPop3Gateway::deliveryToASlowRadio()
{
    auto s = gateway();
    queue(1);
    queue(1, 60 * 1024); // newest: goes first
    const auto frame = [](const QString& body) {
        return EmailDeliveryFrame("Q9XYZ", "m1@example.org", "subject 1", body, "1/12/2026 10:00:01").toLatin1();
    };
    const QByteArray big = frame(QString(60 * 1024, u'b'));
    const QByteArray small = frame(QStringLiteral("body 1"));
    Pop3Gateway& w = view().open();
    const MSComm& port = *core::radio().port();
    PtyReader radio(s->pty, 40000);
    // While any byte of a frame waits for the radio its message stays queued, and no other frame
    // starts; the window goes on working meanwhile.
    int whileSending = 0;
    QStringList faults;
    QTimer watch;
    connect(&watch, &QTimer::timeout, [&] {
        const int waiting = port.OutBufferCount();
        if (waiting == 0)
            return;
        ++whileSending;
        const QByteArray current = Pop3Gateway::instance().strDataToBeSent.toLatin1();
        if (waiting > current.size())
            faults << QStringLiteral("a second frame started while one was going out");
        if (queued() != (current == big ? 2 : 1))
            faults << QStringLiteral("a message left the queue before its frame had gone");
    });
    watch.start(5);
    w.Timer1.setInterval(20);
    QTRY_COMPARE_WITH_TIMEOUT(queued(), 0, 10000);
    QVERIFY(radio.waitFor(big.size() + small.size(), 5000));
    QTest::qWait(100);
    QCOMPARE(faults, QStringList());
    QVERIFY(whileSending > 1);
    QCOMPARE(radio.received(), big + small);
    QVERIFY(port.PortOpen());
}

void TestPop3Gateway::portClosedMidFrameKeepsTheMessage_data()
{
    QTest::addColumn<bool>("radioLost");
    QTest::newRow("Connect pressed again") << false;
    QTest::newRow("radio lost and back") << true;
}

void TestPop3Gateway::portClosedMidFrameKeepsTheMessage()
{
    QFETCH(bool, radioLost);
    auto s = gateway();
    queue(1, 60 * 1024);
    Pop3Gateway& w = view().open();
    w.Timer1.stop();
    QByteArray frame;
    {
        PtyReader radio(s->pty, 40000);
        w.DeliveryTick();
        frame = Pop3Gateway::instance().strDataToBeSent.toLatin1();
        QVERIFY(radio.waitFor(30000, 5000)); // half of it is on the air
        w.DeliveryTick();                    // still going out: nothing else starts
        QCOMPARE(core::radio().port()->OutBufferCount() <= frame.size(), true);
    }
    testsupport::Pty back;
    testsupport::Pty& radioPort = radioLost ? back : s->pty;
    if (radioLost) {
        s->pty.close();
        QTRY_VERIFY(!core::radio().port()->PortOpen());
        core::WriteSetting(QStringLiteral("com3"), back.slavePath(), QStringLiteral("Ports"));
    }
    core::radio().Connect(); // closes the port first when it is open
    QVERIFY(core::radio().port()->PortOpen());
    QCOMPARE(queued(), 1);
    PtyReader radio(radioPort, 100000);
    w.DeliveryTick();
    QTRY_COMPARE(queued(), 0);
    // After the connect line, the whole frame again.
    QTRY_VERIFY(radio.received().endsWith("***\r" + frame));
}

void TestPop3Gateway::silentServerHoldsTheQueueAndLaterRequests()
{
    // A server that accepts the connection and never says a word.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    QList<QTcpSocket*> held;
    connect(&silent, &QTcpServer::newConnection, [&] { held << silent.nextPendingConnection(); });
    auto s = gateway();
    core::WriteSetting(QStringLiteral("pop3server"), QStringLiteral("127.0.0.1:%1").arg(silent.serverPort()),
                       QStringLiteral("Email"));
    queue(1);
    Pop3Gateway& w = view().open();
    Pop3Gateway::instance().ExchangeTimeoutMs = 600;
    w.Timer1.setInterval(20);

    // The request is taken at once; a second one heard during the fetch waits its turn.
    w.GetEmails(QString::fromLatin1(request("Q9XYZ", DovecotServer::Password, "0").mid(3)));
    QVERIFY(Pop3Service::instance().serving());
    QVERIFY(s->pty.write(request("Q8SEC", DovecotServer::Password, "0")));
    QTRY_COMPARE(view().log(), QStringLiteral("Checking Email for: Q9XYZ\nChecking Email for: Q8SEC\n"));
    // The first fetch is given up; the second is being served, and no delivery goes out meanwhile.
    QTRY_COMPARE_WITH_TIMEOUT(errors(*s).count(QStringLiteral("did not answer")), 1, 5000);
    QVERIFY(Pop3Service::instance().serving());
    QCOMPARE(s->pty.readAvailable(), QByteArray());
    QCOMPARE(queued(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(errors(*s).count(QStringLiteral("did not answer")), 2, 5000);
    QTRY_COMPARE(queued(), 0);
    QVERIFY(frames(s->pty, 1).value(0).startsWith("\x05" "11Q9XYZ\x1bm1@example.org\x1b"));
}

void TestPop3Gateway::queuedMailIsNotQueuedAgain_data()
{
    QTest::addColumn<bool>("uidl");
    QTest::addColumn<QByteArray>("secondNotice");
    QTest::addColumn<int>("queuedAfterSecond");
    // The server's unique ids tell what is already queued: the second request queues nothing new
    // and this time deletes the mail.
    QTest::newRow("server with UIDL") << true << QByteArray("\x05" "12") << 2;
    // Without them the mailbox is fetched whole again.
    QTest::newRow("server without UIDL") << false << QByteArray("\x05" "13") << 4;
}

void TestPop3Gateway::queuedMailIsNotQueuedAgain()
{
    QFETCH(bool, uidl);
    QFETCH(QByteArray, secondNotice);
    QFETCH(int, queuedAfterSecond);
    testsupport::Pop3Responder pop(DovecotServer::User, DovecotServer::Password);
    pop.mailbox = {Plain, EncodedSubject};
    pop.offersUidl = uidl;
    pop.refuseDele = 2;
    auto s = gatewayOn(pop);
    QCOMPARE(served(*s, "0"), QByteArray("\x05" "13"));
    QVERIFY(errors(*s).contains(QStringLiteral("they stay on the server")));
    QCOMPARE(queued(), 2);
    QCOMPARE(pop.mailbox.size(), 2);

    pop.refuseDele = 0;
    QCOMPARE(served(*s, "0"), secondNotice);
    QCOMPARE(queued(), queuedAfterSecond);
    QCOMPARE(pop.mailbox.size(), 0);

    // Once the server has deleted them, they are forgotten.
    const QString remembered = QStringLiteral("select * from EmailQueued");
    QTRY_COMPARE(testsupport::tableRows(remembered, {QStringLiteral("UIDL")}), QStringList());
    QCOMPARE(served(*s, "0"), QByteArray("\x05" "12"));
}

void TestPop3Gateway::leaveCopyTwiceThenRemove()
{
    // Every leave-copy request delivers what the server holds (a station that missed a delivery
    // gets it again); a remove request then delivers it once more and deletes it.
    server->add(EncodedSubject);
    server->add(Plain);
    auto s = gateway();
    QCOMPARE(served(*s, "1"), QByteArray("\x05" "13"));
    QCOMPARE(queued(), 2);
    server->add(Alternative);
    QCOMPARE(served(*s, "1"), QByteArray("\x05" "13"));
    QCOMPARE(queued(), 5);
    QCOMPARE(view().label, QStringLiteral("Just sent 3 messages."));
    QCOMPARE(server->count(), 3);
    QCOMPARE(served(*s, "0"), QByteArray("\x05" "13"));
    QCOMPARE(queued(), 8);
    QCOMPARE(server->count(), 0);
    QTRY_COMPARE(testsupport::tableRows(QStringLiteral("select * from EmailQueued"), {QStringLiteral("UIDL")}),
                 QStringList());
}

void TestPop3Gateway::messageTooBigForTheAirStaysOnTheServer_data()
{
    QTest::addColumn<QByteArray>("flag");
    QTest::newRow("remove") << QByteArray("0");
    QTest::newRow("leave copy") << QByteArray("1");
}

void TestPop3Gateway::messageTooBigForTheAirStaysOnTheServer()
{
    // A message whose frame would not fit into the transmit queue whole is not fetched and stays on
    // the server, reported once; the small ones beside it are delivered, and nothing is retried.
    QFETCH(QByteArray, flag);
    auto s = gateway();
    MSComm& port = *core::radio().port();
    const qsizetype limit = port.OutBufferLimit;
    const auto restore = qScopeGuard([&port, limit] { port.OutBufferLimit = limit; });
    port.OutBufferLimit = Pop3Gateway::FrameReserve + 3000; // messages up to 3000 bytes go
    server->add(EncodedSubject);
    const QByteArray big = "From: big@example.org\r\nSubject: big\r\n\r\n" + QByteArray(5000, 'b') + "\r\n";
    server->add(big);
    server->add(Plain);
    QCOMPARE(served(*s, flag), QByteArray("\x05" "13"));
    QCOMPARE(queued(), 2);
    QCOMPARE(server->count(), flag == "1" ? 3 : 1);
    Pop3Gateway& w = view().open();
    const QString report = QStringLiteral("for Q9XYZ is too big to go on the air whole; it was left on the server.");
    QCOMPARE(errors(*s).count(report), 1);
    QCOMPARE(view().log().count(report), 1);
    QVERIFY2(errors(*s).contains(QStringLiteral("A message of %1 bytes").arg(big.size())), qPrintable(errors(*s)));
    QCOMPARE(view().label, QStringLiteral("Just sent 2 messages."));
    w.Timer1.setInterval(20);
    QCOMPARE(frames(s->pty, 2).size(), 2);
    QTRY_COMPARE(queued(), 0);
    QCOMPARE(s->pty.read(300), QByteArray());
    QCOMPARE(errors(*s).count(report), 1);
    QVERIFY(!s->status.join(u'|').contains(QStringLiteral("Transmit Buffer Full")));
}

void TestPop3Gateway::deviceHoldingTheLastBytes_data()
{
    QTest::addColumn<bool>("deviceGoes");
    QTest::newRow("the device sends them") << false;
    QTest::newRow("the device goes away first") << true;
}

void TestPop3Gateway::deviceHoldingTheLastBytes()
{
    // The device took the whole frame but still holds its last bytes: the message stays queued until
    // the device says they went out. A device that goes away before that keeps it, and the frame is
    // sent whole again on the next radio.
    QFETCH(bool, deviceGoes);
    auto s = gateway();
    queue(1, 2000);
    Pop3Gateway& w = view().open();
    w.Timer1.stop();
    std::atomic<int> held{64};
    core::radio().port()->HeldByDevice = [&held](int) { return held.load(); };
    PtyReader radio(s->pty, 100000);
    w.DeliveryTick();
    const QByteArray frame = Pop3Gateway::instance().strDataToBeSent.toLatin1();
    QVERIFY(radio.waitFor(frame.size(), 5000)); // every byte was taken
    QCOMPARE(core::radio().port()->OutBufferCount(), 0);
    QTest::qWait(200);
    QCOMPARE(queued(), 1);
    w.DeliveryTick(); // still going out: nothing else starts
    QTest::qWait(100);
    QCOMPARE(radio.count(), frame.size());
    if (!deviceGoes) {
        held = 0;
        QTRY_COMPARE(queued(), 0);
        return;
    }
    testsupport::Pty back;
    s->pty.close();
    QTRY_VERIFY(!core::radio().port()->PortOpen());
    QCOMPARE(queued(), 1);
    core::WriteSetting(QStringLiteral("com3"), back.slavePath(), QStringLiteral("Ports"));
    core::radio().port()->HeldByDevice = MSComm::driverPendingOutput;
    core::radio().Connect();
    QVERIFY(core::radio().port()->PortOpen());
    PtyReader again(back, 100000);
    w.DeliveryTick();
    QTRY_COMPARE(queued(), 0);
    QTRY_VERIFY(again.received().endsWith("***\r" + frame));
}

QTEST_MAIN(TestPop3Gateway)
#include "test_pop3gateway.moc"
