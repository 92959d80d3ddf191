// The POP3-to-radio gateway against a private Dovecot server, with a pseudo-terminal playing the
// stations that ask for their mail.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>
#include <QScopeGuard>
#include <QStatusBar>

#include <atomic>

#include "DataFaults.h"
#include "DovecotServer.h"
#include "MailServers.h"
#include "StationFixture.h"
#include "core/ui/Link.h"
#include "core/SettingsStore.h"
#include "mailgw/Inbox.h"
#include "mailgw/Pop3Gateway.h"
#include "mailgw/Pop3Service.h"
#include "mailgw/ui/frmEmailserver.h"
#include "mailgw/ui/frmInbox.h"
#include "mailgw/ui/log.h"
#include "data/RecordList.h"
#include "forms/RichTextBox.h"

using namespace mailgw;
using testsupport::DovecotServer;
using testsupport::PtyReader;

namespace {

const QByteArray Esc("\x1b");

// Three messages as a mail client would send them: multipart/alternative with quoted-printable, an
// encoded-word subject, and a plain one whose lines end in CR LF and LF.
const QByteArray Alternative = "From: Alice <alice@example.org>\r\n"
                               "To: radiouser@example.net\r\n"
                               "Subject: Field day\r\n"
                               "Date: Tue, 1 Dec 2026 10:00:00 +0000\r\n"
                               "MIME-Version: 1.0\r\n"
                               "Content-Type: multipart/alternative; boundary=\"b1\"\r\n"
                               "\r\n"
                               "--b1\r\n"
                               "Content-Type: text/plain; charset=utf-8\r\n"
                               "Content-Transfer-Encoding: quoted-printable\r\n"
                               "\r\n"
                               "Meet at the caf=C3=A9=\r\n"
                               " at nine.\r\n"
                               "--b1\r\n"
                               "Content-Type: text/html; charset=utf-8\r\n"
                               "\r\n"
                               "<p>Meet at the caf&eacute; at nine.</p>\r\n"
                               "--b1--\r\n";
const QByteArray EncodedSubject = "From: bob@example.org\r\n"
                                  "Subject: =?UTF-8?B?R3LDvMOfZQ==?=\r\n"
                                  "Date: Wed, 2 Dec 2026 11:00:00 +0000\r\n"
                                  "\r\n"
                                  "Short one.\r\n";
const QByteArray Plain = "From: carol@example.org\r\n"
                         "Subject: Three lines\r\n"
                         "Date: Thu, 3 Dec 2026 12:00:00 +0000\r\n"
                         "\r\n"
                         "one\r\ntwo\nthree\r\n";

QByteArray request(const QByteArray& callsign, const QByteArray& password, const QByteArray& flag)
{
    return "\x05" "10" + callsign + Esc + DovecotServer::User + Esc + password + Esc + flag + "\r";
}

int queued()
{
    data::Adodc a;
    a.ConnectionString = data::ConnectionText();
    a.setRecordSource(QStringLiteral("select * from EmailTemp"));
    a.Refresh();
    return a.Recordset().RecordCount();
}

QStringList inbox()
{
    data::Adodc a;
    a.ConnectionString = data::ConnectionText();
    a.setRecordSource(QStringLiteral("select * from Email order by ID"));
    a.Refresh();
    QStringList rows;
    for (data::Recordset& rs = a.Recordset(); !rs.eof(); rs.MoveNext())
        rows << rs.text(QStringLiteral("EF")) + u'|' + rs.text(QStringLiteral("ES")) + u'|' + rs.text(QStringLiteral("EB"));
    return rows;
}

// Queues count messages for Q9XYZ, the last one newest; a body size gives bodies of that many letters.
void queue(int count, int bodySize = 0)
{
    for (int i = 1; i <= count; ++i) {
        data::Adodc a;
        a.ConnectionString = data::ConnectionText();
        a.setRecordSource(QStringLiteral("select EC,EF,ES,EB,ET from EmailTemp"));
        a.Refresh();
        data::Recordset& rs = a.Recordset();
        rs.AddNew();
        rs.setField(QStringLiteral("EC"), QStringLiteral("Q9XYZ"));
        rs.setField(QStringLiteral("EF"), QStringLiteral("m%1@example.org").arg(i));
        rs.setField(QStringLiteral("ES"), QStringLiteral("subject %1").arg(i));
        rs.setField(QStringLiteral("EB"), bodySize ? QString(bodySize, QChar(u'a' + i)) : QStringLiteral("body %1").arg(i));
        rs.setField(QStringLiteral("ET"), QStringLiteral("1/12/2026 10:00:0%1").arg(i));
        rs.Update();
    }
}

// What the gateway reported as errors: the e-mail error log window's text where that window is
// loaded, and the error log file.
QString errors(const Station& s)
{
    QString text = QString::fromUtf8(s.errorLog());
    if (forms::Form* log = forms::loadedByName(QStringLiteral("log")))
        if (auto* box = log->findChild<QPlainTextEdit*>(QStringLiteral("txtlog")))
            text += box->toPlainText();
    return text;
}

// Frames read from the radio until n CRs have come.
QList<QByteArray> frames(testsupport::Pty& pty, int n, int timeoutMs = 5000)
{
    QByteArray got;
    QElapsedTimer clock;
    clock.start();
    while (got.count('\r') < n && clock.elapsed() < timeoutMs) {
        got += pty.readExactly(1, 200);
        got += pty.readAvailable();
    }
    QList<QByteArray> out = got.split('\r');
    out.removeLast();
    return out;
}

// A request from Q9XYZ heard on the air and served to its end; the notice the gateway answered with.
QByteArray served(Station& s, const QByteArray& flag)
{
    s.pty.write(request("Q9XYZ", DovecotServer::Password, flag));
    const QByteArray notice = frames(s.pty, 1).value(0);
    QElapsedTimer t;
    t.start();
    while (Pop3Service::instance().serving() && t.elapsed() < 10000)
        QTest::qWait(10);
    return notice;
}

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
    void windowClosedDuringFetch_data();
    void windowClosedDuringFetch();
    void queuedMailIsNotQueuedAgain_data();
    void queuedMailIsNotQueuedAgain();
    void leaveCopyTwiceThenRemove();
    void messageTooBigForTheAirStaysOnTheServer_data();
    void messageTooBigForTheAirStaysOnTheServer();
    void deviceHoldingTheLastBytes_data();
    void deviceHoldingTheLastBytes();
    void saveAndClearLog();
    void tickRunsWhileWindowLoaded();
    void twoStationsEndToEnd();
    void cleanup();

private:
    std::unique_ptr<DovecotServer> server;
    // A connected gateway station with the gateway on and pointed at the server.
    std::unique_ptr<Station> gateway(bool connect = true)
    {
        auto s = std::make_unique<Station>(QByteArray(), connect);
        core::WriteSetting(QStringLiteral("pop3enable"), QStringLiteral("1"), QStringLiteral("Email"));
        core::WriteSetting(QStringLiteral("pop3server"), server->host(), QStringLiteral("Email"));
        return s;
    }
    // The same gateway pointed at a POP3 responder of the test.
    std::unique_ptr<Station> gatewayOn(const testsupport::Pop3Responder& pop)
    {
        auto s = gateway();
        core::WriteSetting(QStringLiteral("pop3server"), pop.host(), QStringLiteral("Email"));
        return s;
    }
};

void TestPop3Gateway::initTestCase()
{
    server = std::make_unique<DovecotServer>();
    QVERIFY2(server->running(), qPrintable(server->failure()));
}

void TestPop3Gateway::cleanup()
{
    Pop3Gateway::instance().ExchangeTimeoutMs = 120000;
    server->clear();
    testsupport::unloadAllForms();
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
    QVERIFY(!forms::loaded<frmEmailserver>());
    QVERIFY(s->pty.write(request("Q9XYZ", DovecotServer::Password, "1")));
    QCOMPARE(frames(s->pty, 1), QList<QByteArray>{"\x05" "12"});
    QTRY_VERIFY(!Pop3Service::instance().serving()); // the mail is queued while the notice goes
    frmEmailserver* w = forms::loaded<frmEmailserver>();
    QVERIFY(w);
    QVERIFY(w->isHidden()); // loaded hidden by the request, its delivery tick running
    QVERIFY(w->Timer1->isActive());
    QCOMPARE(w->Timer1->interval(), 3000);
    QCOMPARE(w->Label1->text(), QStringLiteral("Just sent 0 messages."));
    QCOMPARE(w->logwindow->toPlainText(), QStringLiteral("Checking Email for: Q9XYZ\n"));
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
    frmEmailserver& w = forms::get<frmEmailserver>();
    QCOMPARE(w.Label1->text(), QStringLiteral("Just sent 3 messages."));
    QCOMPARE(w.logwindow->toPlainText(), QStringLiteral("Checking Email for: Q0ABC\nEmail sent to: Q0ABC\n"
                                                        "Email sent to: Q0ABC\nEmail sent to: Q0ABC\n"));
    QCOMPARE(queued(), 3);
    QTRY_COMPARE(server->count(), 0); // deleted once queued, as the session ends

    QList<QByteArray> sent;
    for (int i = 0; i < 3; ++i) {
        w.Timer1_Timer();
        sent += frames(s->pty, 1);
    }
    w.Timer1_Timer();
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
    QTRY_COMPARE(forms::get<frmEmailserver>().logwindow->toPlainText(),
                 QStringLiteral("Checking Email for: \nEmail sent to: \nEmail sent to: \n"));
    QTRY_VERIFY(!Pop3Service::instance().serving());
    QCOMPARE(queued(), 0);
    QCOMPARE(server->count(), 2);
}

void TestPop3Gateway::queueFailureRemovesNothing()
{
    server->add(Plain);
    auto s = gateway();
    forms::get<frmEmailserver>(); // loaded before the database goes away from under it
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
    QTRY_VERIFY(forms::loaded<frmEmailserver>());
    frmEmailserver& w = forms::get<frmEmailserver>();
    QTRY_VERIFY(errors(*s).contains(QStringLiteral("-ERR")));
    QCOMPARE(s->pty.read(300), QByteArray());
    const QString logged = errors(*s);
    QVERIFY2(logged.contains(QStringLiteral("-ERR [AUTH] Authentication failed.")), qPrintable(logged));
    QVERIFY(!logged.contains(QString::fromLatin1(wrong)));
    QVERIFY(!w.logwindow->toPlainText().contains(QString::fromLatin1(wrong)));
    QCOMPARE(w.Label1->text(), QString());
    QCOMPARE(queued(), 0);
    QCOMPARE(server->count(), 1);
}

void TestPop3Gateway::incompleteRequest()
{
    server->add(Plain);
    auto s = gateway();
    QVERIFY(s->pty.write("\x05" "10Q9XYZ\x1bradiouser\x1b" "only three\r"));
    QTRY_VERIFY(forms::loaded<frmEmailserver>());
    QCOMPARE(s->pty.read(300), QByteArray());
    QCOMPARE(forms::get<frmEmailserver>().logwindow->toPlainText(), QStringLiteral("Checking Email for: Q9XYZ\n"));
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
    QVERIFY(!forms::loaded<frmEmailserver>());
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
    frmEmailserver& w = forms::get<frmEmailserver>();
    for (int i = 0; i < 4; ++i) {
        w.Timer1_Timer();
        const QList<QByteArray> f = frames(s->pty, 1, 20000);
        QVERIFY2(f.size() == 1, qPrintable(w.logwindow->toPlainText()));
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
        frmEmailserver& w = forms::get<frmEmailserver>();
        w.Timer1_Timer();
        w.Timer1_Timer();
        QCOMPARE(s->pty.read(300), QByteArray());
        QCOMPARE(queued(), 3);
        // Connect: one message goes, then the program ends.
        s->f->cmdConnect->click();
        s->pty.read(1000);
        w.Timer1_Timer();
        QVERIFY(frames(s->pty, 1).value(0).startsWith("\x05" "11Q9XYZ\x1bm3@example.org\x1b"));
        QCOMPARE(queued(), 2);
    }
    testsupport::unloadAllForms();
    data::closeAll();

    // After the restart the window, once loaded, works off the rest: nothing lost, nothing twice.
    s->f = &forms::get<core::Form1>();
    s->f->txtcallsign->setText(QStringLiteral("Q0ABC"));
    s->f->cmdConnect->click();
    s->pty.read(1000);
    QCOMPARE(queued(), 2);
    frmEmailserver& w = forms::get<frmEmailserver>();
    QList<QByteArray> sent;
    for (int i = 0; i < 3; ++i) {
        w.Timer1_Timer();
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
    frmEmailserver& w = forms::get<frmEmailserver>();
    const MSComm& port = *s->f->MSComm1;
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
    w.Timer1->setInterval(20);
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
    frmEmailserver& w = forms::get<frmEmailserver>();
    w.Timer1->stop();
    QByteArray frame;
    {
        PtyReader radio(s->pty, 40000);
        w.Timer1_Timer();
        frame = Pop3Gateway::instance().strDataToBeSent.toLatin1();
        QVERIFY(radio.waitFor(30000, 5000)); // half of it is on the air
        w.Timer1_Timer();                    // still going out: nothing else starts
        QCOMPARE(s->f->MSComm1->OutBufferCount() <= frame.size(), true);
    }
    testsupport::Pty back;
    testsupport::Pty& radioPort = radioLost ? back : s->pty;
    if (radioLost) {
        s->pty.close();
        QTRY_VERIFY(!s->f->MSComm1->PortOpen());
        core::WriteSetting(QStringLiteral("com3"), back.slavePath(), QStringLiteral("Ports"));
    }
    core::cmdConnect_Click(); // closes the port first when it is open
    QVERIFY(s->f->MSComm1->PortOpen());
    QCOMPARE(queued(), 1);
    PtyReader radio(radioPort, 100000);
    w.Timer1_Timer();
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
    frmEmailserver& w = forms::get<frmEmailserver>();
    Pop3Gateway::instance().ExchangeTimeoutMs = 600;
    w.Timer1->setInterval(20);

    // The request is taken at once; a second one heard during the fetch waits its turn.
    w.GetEmails(QString::fromLatin1(request("Q9XYZ", DovecotServer::Password, "0").mid(3)));
    QVERIFY(Pop3Service::instance().serving());
    QVERIFY(s->pty.write(request("Q8SEC", DovecotServer::Password, "0")));
    QTRY_COMPARE(w.logwindow->toPlainText(), QStringLiteral("Checking Email for: Q9XYZ\nChecking Email for: Q8SEC\n"));
    // The first fetch is given up; the second is being served, and no delivery goes out meanwhile.
    QTRY_COMPARE_WITH_TIMEOUT(errors(*s).count(QStringLiteral("did not answer")), 1, 5000);
    QVERIFY(Pop3Service::instance().serving());
    QCOMPARE(s->pty.readAvailable(), QByteArray());
    QCOMPARE(queued(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(errors(*s).count(QStringLiteral("did not answer")), 2, 5000);
    QTRY_COMPARE(queued(), 0);
    QVERIFY(frames(s->pty, 1).value(0).startsWith("\x05" "11Q9XYZ\x1bm1@example.org\x1b"));
}

void TestPop3Gateway::windowClosedDuringFetch_data()
{
    QTest::addColumn<QByteArray>("flag");
    QTest::addColumn<bool>("reopened");
    QTest::newRow("remove, window closed") << QByteArray("0") << false;
    QTest::newRow("remove, window closed and opened again") << QByteArray("0") << true;
    QTest::newRow("leave copy, window closed") << QByteArray("1") << false;
    QTest::newRow("leave copy, window closed and opened again") << QByteArray("1") << true;
}

void TestPop3Gateway::windowClosedDuringFetch()
{
    // The fetch belongs to the gateway, not to its window: it completes and queues what it fetched,
    // and the queue is delivered once the window is loaded again. A closed window is not brought back.
    QFETCH(QByteArray, flag);
    QFETCH(bool, reopened);
    testsupport::Pop3Responder pop(DovecotServer::User, DovecotServer::Password);
    pop.mailbox = {Plain, EncodedSubject};
    pop.offersUidl = true;
    pop.replyDelayMs = 150;
    auto s = gatewayOn(pop);
    QVERIFY(s->pty.write(request("Q9XYZ", DovecotServer::Password, flag)));
    QTRY_VERIFY(Pop3Service::instance().serving());
    QVERIFY(pop.commands.isEmpty() || !pop.commands.contains(QStringLiteral("RETR 1")));
    forms::unload<frmEmailserver>();
    QVERIFY(!forms::loaded<frmEmailserver>());
    if (reopened)
        forms::get<frmEmailserver>().Show();

    QCOMPARE(frames(s->pty, 1), QList<QByteArray>{"\x05" "13"});
    QTRY_VERIFY(!Pop3Service::instance().serving());
    QCOMPARE(queued(), 2);
    QCOMPARE(pop.mailbox.size(), flag == "1" ? 2 : 0);
    QCOMPARE(bool(forms::loaded<frmEmailserver>()), reopened);
    if (reopened) {
        frmEmailserver& w = forms::get<frmEmailserver>();
        QCOMPARE(w.Label1->text(), QStringLiteral("Just sent 2 messages."));
        QCOMPARE(w.logwindow->toPlainText(), QStringLiteral("Email sent to: Q9XYZ\nEmail sent to: Q9XYZ\n"));
    }
    QVERIFY(!forms::loaded<mailgw::log>()); // no failure to tell

    frmEmailserver& w = forms::get<frmEmailserver>();
    w.Timer1_Timer();
    w.Timer1_Timer();
    QCOMPARE(frames(s->pty, 2).size(), 2);
    QCOMPARE(queued(), 0);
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
    QCOMPARE(forms::get<frmEmailserver>().Label1->text(), QStringLiteral("Just sent 3 messages."));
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
    MSComm& port = *s->f->MSComm1;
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
    frmEmailserver& w = forms::get<frmEmailserver>();
    const QString report = QStringLiteral("for Q9XYZ is too big to go on the air whole; it was left on the server.");
    QCOMPARE(errors(*s).count(report), 1);
    QCOMPARE(w.logwindow->toPlainText().count(report), 1);
    QVERIFY2(errors(*s).contains(QStringLiteral("A message of %1 bytes").arg(big.size())), qPrintable(errors(*s)));
    QCOMPARE(w.Label1->text(), QStringLiteral("Just sent 2 messages."));
    w.Timer1->setInterval(20);
    QCOMPARE(frames(s->pty, 2).size(), 2);
    QTRY_COMPARE(queued(), 0);
    QCOMPARE(s->pty.read(300), QByteArray());
    QCOMPARE(errors(*s).count(report), 1);
    QVERIFY(!s->f->StatusBar1->currentMessage().contains(QStringLiteral("Transmit Buffer Full")));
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
    frmEmailserver& w = forms::get<frmEmailserver>();
    w.Timer1->stop();
    std::atomic<int> held{64};
    s->f->MSComm1->HeldByDevice = [&held](int) { return held.load(); };
    PtyReader radio(s->pty, 100000);
    w.Timer1_Timer();
    const QByteArray frame = Pop3Gateway::instance().strDataToBeSent.toLatin1();
    QVERIFY(radio.waitFor(frame.size(), 5000)); // every byte was taken
    QCOMPARE(s->f->MSComm1->OutBufferCount(), 0);
    QTest::qWait(200);
    QCOMPARE(queued(), 1);
    w.Timer1_Timer(); // still going out: nothing else starts
    QTest::qWait(100);
    QCOMPARE(radio.count(), frame.size());
    if (!deviceGoes) {
        held = 0;
        QTRY_COMPARE(queued(), 0);
        return;
    }
    testsupport::Pty back;
    s->pty.close();
    QTRY_VERIFY(!s->f->MSComm1->PortOpen());
    QCOMPARE(queued(), 1);
    core::WriteSetting(QStringLiteral("com3"), back.slavePath(), QStringLiteral("Ports"));
    s->f->MSComm1->HeldByDevice = MSComm::driverPendingOutput;
    core::cmdConnect_Click();
    QVERIFY(s->f->MSComm1->PortOpen());
    PtyReader again(back, 100000);
    w.Timer1_Timer();
    QTRY_COMPARE(queued(), 0);
    QTRY_VERIFY(again.received().endsWith("***\r" + frame));
}

void TestPop3Gateway::saveAndClearLog()
{
    auto s = gateway();
    core::WriteSetting(QStringLiteral("pop3enable"), QStringLiteral("0"), QStringLiteral("Email"));
    frmEmailserver& w = forms::get<frmEmailserver>();
    QVERIFY(!w.chkEnabled->isChecked());
    QCOMPARE(w.txtPop3Server->text(), server->host());
    w.chkEnabled->setChecked(true);
    w.txtPop3Server->setText(QStringLiteral("pop.example.net"));
    w.Command2->click();
    QCOMPARE(core::Setting(QStringLiteral("pop3enable"), QStringLiteral("Email")), QStringLiteral("1"));
    QCOMPARE(core::Setting(QStringLiteral("pop3server"), QStringLiteral("Email")), QStringLiteral("pop.example.net"));
    w.GetEmails(QStringLiteral("Q9XYZ"));
    QVERIFY(!w.logwindow->toPlainText().isEmpty());
    w.Command3->click();
    QCOMPARE(w.logwindow->toPlainText(), QString());
}

void TestPop3Gateway::tickRunsWhileWindowLoaded()
{
    // The queue is worked off only while the gateway window is loaded, shown or hidden.
    auto s = gateway();
    queue(1);
    Pop3Gateway& g = Pop3Gateway::instance();
    QVERIFY(!g.running());
    forms::get<frmEmailserver>().Timer1->setInterval(20);
    QVERIFY(g.running());
    QTRY_COMPARE(queued(), 0);
    forms::unload<frmEmailserver>();
    QVERIFY(!g.running());
    queue(1);
    QTest::qWait(100);
    QCOMPARE(queued(), 1);
    // Opened again from the menu: the design's three seconds again.
    frmEmailserver& w = forms::get<frmEmailserver>();
    w.Show();
    QVERIFY(g.running());
    QCOMPARE(w.Timer1->interval(), 3000);
}

void TestPop3Gateway::twoStationsEndToEnd()
{
    // The gateway is a second program in a folder of its own, joined to this one by a pseudo-terminal
    // pair; this program asks for the mail from its inbox.
    QTemporaryDir gw;
    const QDir bin(QCoreApplication::applicationDirPath());
    for (const QString& name : bin.entryList({"Kestrune", "*.so", "*.wav", "*.bmp", "registry.ini"}, QDir::Files))
        QVERIFY(QFile::copy(bin.filePath(name), gw.filePath(name)));
    QFile::setPermissions(gw.filePath("Kestrune"), QFile::permissions(bin.filePath("Kestrune")));
    QProcess socat;
    socat.start("socat", {"pty,raw,echo=0,link=" + gw.filePath("radio-gw"), "pty,raw,echo=0,link=" + gw.filePath("radio-rq")});
    QVERIFY(socat.waitForStarted());
    QTRY_VERIFY(QFile::exists(gw.filePath("radio-gw")) && QFile::exists(gw.filePath("radio-rq")));
    QFile ini(gw.filePath("setup.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[Default]\r\ncallsign=Q0GW\r\ncommport=3\r\nbaud=9600\r\nAutoConnect=1\r\nErrorLog=1\r\n[Ports]\r\ncom3="
              + gw.filePath("radio-gw").toUtf8() + "\r\n[Email]\r\npop3enable=1\r\npop3server=" + server->host().toUtf8()
              + "\r\n");
    ini.close();
    server->add(Alternative);
    server->add(EncodedSubject);
    server->add(Plain);

    testsupport::TempProgramFolder folder;
    testsupport::MsgBoxRecorder boxes;
    folder.write("setup.ini", "[Default]\r\ncallsign=Q0ABC\r\ncommport=3\r\nbaud=9600\r\nErrorLog=1\r\n"
                              "pop3username=radiouser\r\n[Ports]\r\ncom3=" + gw.filePath("radio-rq").toUtf8() + "\r\n");
    core::WritePassword(QStringLiteral("pop3password"), QString::fromLatin1(DovecotServer::Password));
    core::Form1& f = forms::get<core::Form1>();
    f.txtcallsign->setText(QStringLiteral("Q0ABC"));
    f.cmdConnect->click();

    QProcess gateway;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", gw.path());
    gateway.setProcessEnvironment(env);
    gateway.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    gateway.start(gw.filePath("Kestrune"), QStringList());
    QVERIFY(gateway.waitForStarted());
    // The gateway's connect line shows that it is on the air.
    QTRY_VERIFY_WITH_TIMEOUT(f.Text1->toPlainText().contains(QStringLiteral("Q0GW")), 10000);

    mailgw::frmInbox& w = forms::get<mailgw::frmInbox>();
    w.Check1->setChecked(false);
    w.cmdGetEmail->click();
    QTRY_COMPARE_WITH_TIMEOUT(w.Label1->text(), QStringLiteral("You have new messages!"), 10000);
    // One delivery every three seconds.
    QTRY_COMPARE_WITH_TIMEOUT(w.ListView1->rowCount(), 3, 15000);
    QCOMPARE(w.ListView1->text(0, 2), QStringLiteral("Field day"));
    QCOMPARE(w.ListView1->text(2, 2), QStringLiteral("Three lines"));
    QCOMPARE(server->count(), 0);
    QVERIFY(boxes.calls.isEmpty());

    gateway.terminate();
    if (!gateway.waitForFinished(5000))
        gateway.kill();
    socat.terminate();
    socat.waitForFinished(5000);
}

QTEST_MAIN(TestPop3Gateway)
#include "test_pop3gateway.moc"
