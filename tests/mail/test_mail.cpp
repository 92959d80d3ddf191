// The mail manager against a real SMTP server and a POP3 responder on 127.0.0.1.
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimeZone>
#include <QTimer>

#include "MailServers.h"
#include "mail/Mail.h"
#include "mail/MimeText.h"

using testsupport::Pop3Responder;
using testsupport::SmtpTestServer;

namespace {

// The responder and the account helper both take this name. The wrong-password row of fetchFails
// also expects it, written out as "station", in the error text, so the two have to be changed
// together.
const QByteArray PopUser = "station";
const QByteArray PopPassword = "P0p-S3cret";

QList<QByteArray> headerLines(const QByteArray& message)
{
    // The cut falls before the blank line and the split is at LF, so every line but the last keeps
    // its CR. Expected headers are therefore written with "\r" at the end, and one that came last
    // would not match them.
    return message.left(message.indexOf("\r\n\r\n")).split('\n');
}

// Waits for the job's exchange to end, the event loop (and the test's POP3 responder) running
// meanwhile, as in the program.
bool finish(mail::MailJob& job, int timeoutMs = 10000)
{
    // A job that has already ended has sent its signal, and a spy set up now would wait in vain
    // until the time-out.
    if (!job.isRunning())
        return true;
    QSignalSpy spy(&job, &mail::MailJob::finished);
    // False means that the time ran out with the job still going. It says nothing about the
    // success of the exchange, which each test reads from the job itself.
    return spy.wait(timeoutMs);
}

// A message as a POP3 server stores it: CR LF line ends.
QByteArray crlf(const char* text)
{
    // Every LF is replaced, so the text passed in must not contain CR LF yet: it would turn into
    // CR CR LF.
    QByteArray b(text);
    return b.replace("\n", "\r\n");
}

} // namespace

// One SMTP server serves the whole class, while each fetch test sets up its own POP3 responder.
// The responder needs the event loop to answer, so tests with it go through MailJob and finish().
// Sending to the SMTP server works with direct calls to MailMan.
class TestMail : public QObject {
    Q_OBJECT

    SmtpTestServer* smtp = nullptr;

    void account(mail::MailMan& mm, const QString& password = QString::fromLatin1(SmtpTestServer::Password))
    {
        // Only the sending settings are filled in. The overload for a Pop3Responder sets the
        // fetching side, so a test that needs both has to call both.
        mm.SmtpHost = smtp->host();
        mm.SmtpUsername = QString::fromLatin1(SmtpTestServer::User);
        mm.SmtpPassword = password;
    }

    void account(mail::MailMan& mm, const Pop3Responder& pop, const QByteArray& password = PopPassword)
    {
        mm.MailHost = pop.host();
        mm.PopUsername = QString::fromLatin1(PopUser);
        mm.PopPassword = QString::fromLatin1(password);
    }

private slots:
    void initTestCase()
    {
        smtp = new SmtpTestServer;
        QVERIFY2(smtp->running(), "the SMTP test server did not start");
    }
    void cleanupTestCase() { delete smtp; }
    // Qt Test calls this before every test function and again for each data row, so a row sees
    // only its own deliveries and counts can be checked exactly.
    void init() { smtp->clear(); }

    // The relay's mail: gateway's own sender, the station's callsign as display name, the
    // station's address as Reply-To, two recipients in one text, a non-ASCII subject.
    void sendDelivers()
    {
        mail::MailMan mm;
        account(mm);
        mail::Email m;
        m.Subject = QStringLiteral("Grüße vom Funk – 73");
        // The body mixes the cases that line-end handling can get wrong: a CR of its own before a
        // CR LF, a bare LF, a line that starts with a dot, which SMTP treats specially, and a last
        // line without an end.
        m.Body = QStringLiteral("Hello from the radio\r\r\n\r\n*** footer\nlast line ünïcode\n.starts with a dot");
        m.FromAddress = QStringLiteral("gateway@example.org");
        m.FromName = QStringLiteral("M0ABC");
        m.ReplyTo = QStringLiteral("m0abc@example.net");
        // Both addresses come in a single text. They have to be split for the SMTP envelope, as
        // the check of got[0].to shows, while the To header keeps them together on one line.
        m.AddTo(QStringLiteral("a@example.com, b@example.com"), QStringLiteral("a@example.com, b@example.com"));

        QCOMPARE(mm.SendEmail(m), 1);
        QCOMPARE(mm.LastErrorText(), QString());
        // Any status from 200 to 299 counts, so the test does not depend on the exact success code
        // the server answers with.
        QVERIFY(mm.LastSmtpStatus() >= 200 && mm.LastSmtpStatus() < 300);
        QCOMPARE(mm.CloseSmtpConnection(), 1);

        const auto got = smtp->deliveries();
        QCOMPARE(got.size(), 1);
        QCOMPARE(got[0].from, QByteArray("gateway@example.org"));
        QCOMPARE(got[0].to, (QList<QByteArray>{"a@example.com", "b@example.com"}));
        const QByteArray& raw = got[0].message;
        QVERIFY(!raw.contains("\r\r"));
        // With as many LF as CR LF in the raw message, no LF can stand without a CR before it. The
        // check above it rules out a doubled CR.
        QCOMPARE(raw.count('\n'), raw.count("\r\n"));
        const QList<QByteArray> headers = headerLines(raw);
        QVERIFY(headers.contains("From: M0ABC <gateway@example.org>\r"));
        QVERIFY(headers.contains("Reply-To: m0abc@example.net\r"));
        QVERIFY(headers.contains("To: a@example.com, b@example.com\r"));
        bool date = false, id = false, subjectEncoded = false;
        for (const QByteArray& h : headers) {
            // The flags gather over all header lines, so the order of the headers is free. Both
            // spellings of the message id are accepted, since header names do not depend on case.
            date = date || h.startsWith("Date: ");
            id = id || h.startsWith("Message-Id: <") || h.startsWith("Message-ID: <");
            subjectEncoded = subjectEncoded || (h.startsWith("Subject: =?") && h.contains("?="));
        }
        QVERIFY(date);
        QVERIFY(id);
        QVERIFY(subjectEncoded);

        // The delivered bytes go back through the program's own reader, so encoding and decoding
        // are checked together. In the expected body the lone CR has become a line break of its
        // own, giving three in a row after "radio", and the last line has gained an end.
        const mail::Email back = mail::mime::read(raw);
        QCOMPARE(back.Subject, m.Subject);
        QCOMPARE(back.FromAddress, m.FromAddress);
        QCOMPARE(back.Body, QStringLiteral("Hello from the radio\r\n\r\n\r\n*** footer\r\nlast line ünïcode\r\n"
                                           ".starts with a dot\r\n"));
        // The date is set when the mail is sent. A minute of tolerance covers a slow run and the
        // loss of fractions of a second in the header.
        QVERIFY(qAbs(back.Date.secsTo(QDateTime::currentDateTime())) < 60);
    }

    // Refusals carry the server's own reply and never the password.
    void sendRefused_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("recipient");
        // Every text in this list has to appear somewhere in the error message, so a row can ask
        // for the program's own words and the server's code without fixing the whole sentence.
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("refused recipient") << QString::fromLatin1(SmtpTestServer::Password)
                                           << QStringLiteral("refused@example.com")
                                           << QStringList{"refused a recipient", "550",
                                                          "Recipient address rejected"};
        // The user name is written out here and has to agree with SmtpTestServer::User, which the
        // account helper logs in with.
        QTest::newRow("wrong password") << QStringLiteral("Wr0ng-Passw0rd") << QStringLiteral("a@example.com")
                                        << QStringList{"refused the login of user \"gateway\"", "535"};
        QTest::newRow("unusable recipient") << QString::fromLatin1(SmtpTestServer::Password)
                                            << QStringLiteral("not an address")
                                            << QStringList{"recipient address \"not an address\" is not a valid e-mail address"};
    }
    void sendRefused()
    {
        QFETCH(QString, password);
        QFETCH(QString, recipient);
        QFETCH(QStringList, expected);
        mail::MailMan mm;
        account(mm, password);
        mail::Email m;
        m.Subject = QStringLiteral("s");
        m.Body = QStringLiteral("b");
        m.FromAddress = QStringLiteral("gateway@example.org");
        m.AddTo(recipient, recipient);

        QCOMPARE(mm.SendEmail(m), 0);
        for (const QString& part : expected)
            QVERIFY2(mm.LastErrorText().contains(part), qPrintable(mm.LastErrorText()));
        // The check runs in all rows, also with the correct password, since any error text may end
        // up in front of a user or in a log.
        QVERIFY(!mm.LastErrorText().contains(password));
        QVERIFY(smtp->deliveries().isEmpty());
    }

    // A line break in any header text must not start a header of its own.
    void headerInjection_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("fromName");
        QTest::addColumn<QString>("replyTo");
        QTest::addColumn<QString>("recipient");
        QTest::addColumn<int>("sent");
        // The rows fall into two groups. A line break in a subject or display name does not stop
        // the mail, which goes out with no extra header. A line break in a reply address or
        // recipient makes the text unusable as an address, and nothing is sent.
        const QString to = QStringLiteral("a@example.com");
        const QString bcc = QStringLiteral("\r\nBcc: victim@example.com");
        QTest::newRow("subject") << "Hi" + bcc << QString() << QString() << to << 1;
        QTest::newRow("subject, bare LF") << QStringLiteral("Hi\nBcc: victim@example.com") << QString() << QString()
                                          << to << 1;
        QTest::newRow("display name") << QStringLiteral("Hi") << "M0ABC" + bcc << QString() << to << 1;
        QTest::newRow("reply address") << QStringLiteral("Hi") << QString() << "m0abc@example.net" + bcc << to << 0;
        QTest::newRow("recipient") << QStringLiteral("Hi") << QString() << QString() << to + bcc << 0;
        QTest::newRow("recipient, SMTP command") << QStringLiteral("Hi") << QString() << QString()
                                                 << QStringLiteral("a@example.com>\r\nRCPT TO:<victim@example.com") << 0;
    }
    void headerInjection()
    {
        QFETCH(QString, subject);
        QFETCH(QString, fromName);
        QFETCH(QString, replyTo);
        QFETCH(QString, recipient);
        QFETCH(int, sent);
        mail::MailMan mm;
        account(mm);
        mail::Email m;
        m.Subject = subject;
        m.Body = QStringLiteral("body");
        m.FromAddress = QStringLiteral("gateway@example.org");
        m.FromName = fromName;
        m.AddTo(recipient, recipient);
        m.ReplyTo = replyTo;

        QCOMPARE(mm.SendEmail(m), sent);
        const auto got = smtp->deliveries();
        // The column sent serves as the expected return value and as the number of deliveries, so
        // a refused message must not have reached the server at all.
        QCOMPARE(got.size(), sent);
        // A refused message leaves the list empty, and got[0] below would then be out of range.
        if (!sent)
            return;
        QCOMPARE(got[0].to, QList<QByteArray>{"a@example.com"});
        // The split at LF makes any line that starts after a break visible here, even one after a
        // bare LF. The word Bcc may still stand inside the subject or the name, only not at the
        // start of a line.
        for (const QByteArray& h : headerLines(got[0].message))
            QVERIFY2(!h.startsWith("Bcc"), h.constData());
    }

    void serverForms_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("sent");
        QTest::addColumn<QString>("expected");
        // The server's port is taken from its host text, after the colon. This works because Qt
        // Test runs initTestCase before it calls any data function.
        const QString port = smtp->host().section(u':', 1);
        QTest::newRow("host:port") << QStringLiteral("127.0.0.1:") + port << 1 << QString();
        QTest::newRow("smtp://host:port/") << QStringLiteral(" smtp://127.0.0.1:%1/ ").arg(port) << 1 << QString();
        // This server does not start with TLS, so the handshake must fail with a message of its
        // own. The program may not fall back to an unencrypted connection, which would deliver the
        // mail and return 1.
        QTest::newRow("TLS from the start on a plain server")
            << QStringLiteral("smtps://127.0.0.1:") + port << 0 << QStringLiteral("secure connection");
        QTest::newRow("empty") << QString() << 0 << QStringLiteral("No SMTP server is set");
        QTest::newRow("blank inside") << QStringLiteral("mail example.org") << 0
                                      << QStringLiteral("not a valid server name");
        // A single slash at the end is allowed, as in the second row, but a path after it is not.
        // Port 70000 below is rejected because ports end at 65535.
        QTest::newRow("path") << QStringLiteral("127.0.0.1:%1/evil").arg(port) << 0
                              << QStringLiteral("not a valid server name");
        QTest::newRow("port out of range") << QStringLiteral("127.0.0.1:70000") << 0
                                           << QStringLiteral("not a valid server name");
    }
    void serverForms()
    {
        QFETCH(QString, host);
        QFETCH(int, sent);
        QFETCH(QString, expected);
        mail::MailMan mm;
        account(mm);
        // Replaces the host that account() has just set, so each row keeps a working login and
        // differs in the server text alone.
        mm.SmtpHost = host;
        mail::Email m;
        m.Subject = QStringLiteral("s");
        m.Body = QStringLiteral("b");
        m.FromAddress = QStringLiteral("gateway@example.org");
        m.AddTo(QStringLiteral("a@example.com"), QStringLiteral("a@example.com"));
        QCOMPARE(mm.SendEmail(m), sent);
        QVERIFY2(mm.LastErrorText().contains(expected), qPrintable(mm.LastErrorText()));
    }

    void nobodyListening()
    {
        // Port 0 lets the system choose a free port. It has to be read before the close, and after
        // the close nobody listens there, so the connection is refused at once instead of running
        // into a time-out.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        mail::MailMan mm;
        mm.MailHost = QStringLiteral("127.0.0.1:%1").arg(port);
        QVERIFY(!mm.CopyMail());
        QVERIFY2(mm.LastErrorText().contains(QStringLiteral("could not be reached")), qPrintable(mm.LastErrorText()));
    }

    // A server that accepts the connection and says nothing: a failure within the exchange time,
    // with the event loop running all along, and a text that says how long was waited.
    void silentServer_data()
    {
        QTest::addColumn<bool>("pop3");
        QTest::addColumn<int>("connectMs");
        QTest::addColumn<int>("exchangeMs");
        QTest::addColumn<QString>("text");
        // The number in the text also decides between "second" and "seconds", so the rows with
        // 1000 ms and 2000 ms check both forms.
        QTest::newRow("SMTP") << false << 1000 << 1000 << QStringLiteral("did not answer within 1 second");
        QTest::newRow("POP3") << true << 1000 << 1000 << QStringLiteral("did not answer within 1 second");
        // The greeting is awaited within the connect time: that is what was waited, not the exchange time.
        QTest::newRow("SMTP, connect time the shorter") << false << 2000 << 9000 << QStringLiteral("did not answer within 2 seconds");
        QTest::newRow("POP3, connect time the shorter") << true << 2000 << 9000 << QStringLiteral("did not answer within 2 seconds");
    }
    void silentServer()
    {
        QFETCH(bool, pop3);
        QFETCH(int, connectMs);
        QFETCH(int, exchangeMs);
        QFETCH(QString, text);
        // The system completes a connection to a listening port without any help from the test.
        // Nothing here ever writes to it, so the client is connected but waits for a greeting that
        // does not come.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        const QString host = QStringLiteral("127.0.0.1:%1").arg(silent.serverPort());
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        // A tick every 20 ms gives about 50 in the shortest wait of one second. The check below
        // asks for 20, which leaves room for a busy machine but fails if the exchange blocks the
        // event loop.
        timer.start(20);

        mail::MailJob job;
        mail::MailMan& mm = job.mailman();
        // The settings are made on the job's own mail manager before the exchange starts, because
        // the greeting is already waited for under these times.
        mm.ConnectTimeoutMs = connectMs;
        mm.ExchangeTimeoutMs = exchangeMs;
        if (pop3) {
            mm.MailHost = host;
            job.TransferMail();
        } else {
            account(mm);
            mm.SmtpHost = host;
            mail::Email m;
            m.FromAddress = QStringLiteral("gateway@example.org");
            m.AddTo(QStringLiteral("a@example.com"), QStringLiteral("a@example.com"));
            job.SendEmail(m);
        }
        // Starting the exchange returns at once with the job still running. A call that blocked
        // until the time-out would already be over here.
        QVERIFY(job.isRunning());
        QVERIFY(finish(job));
        QVERIFY(pop3 ? !job.Bundle() : job.Result() == 0);
        QVERIFY2(ticks >= 20, qPrintable(QString::number(ticks)));
        QVERIFY2(job.LastErrorText().contains(QStringLiteral("accepted the connection but ") + text),
                 qPrintable(job.LastErrorText()));
    }

    // A cancelled exchange ends at once, whatever its time-outs, and a cancelled fetch leaves every
    // message on the server, even one cancelled while its mail was being kept.
    void cancel_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("send to a silent server") << QStringLiteral("smtp");
        QTest::newRow("fetch from a silent server") << QStringLiteral("pop3");
        QTest::newRow("fetch cancelled while keeping") << QStringLiteral("keep");
    }
    void cancel()
    {
        QFETCH(QString, what);
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        Pop3Responder pop(PopUser, PopPassword);
        // In the first two rows this mailbox is never contacted, so the checks on it at the end
        // carry weight only for the fetch that is cancelled while keeping.
        pop.mailbox = {crlf("Subject: one\n\n1\n"), crlf("Subject: two\n\n2\n")};
        mail::MailJob job;
        mail::MailMan& mm = job.mailman();
        if (what == u"smtp") {
            account(mm);
            mm.SmtpHost = QStringLiteral("127.0.0.1:%1").arg(silent.serverPort());
            mail::Email m;
            m.FromAddress = QStringLiteral("gateway@example.org");
            m.AddTo(QStringLiteral("a@example.com"), QStringLiteral("a@example.com"));
            job.SendEmail(m);
            // After 300 ms the client is connected and waiting for the greeting. Giving the job as
            // context drops the call if the job is destroyed first.
            QTimer::singleShot(300, &job, &mail::MailJob::cancel);
        } else if (what == u"pop3") {
            mm.MailHost = QStringLiteral("127.0.0.1:%1").arg(silent.serverPort());
            job.TransferMail();
            QTimer::singleShot(300, &job, &mail::MailJob::cancel);
        } else {
            account(mm, pop);
            // The callback runs once the messages are fetched and answers whether they were kept.
            // It says true for both, but has cancelled before that, and the cancel has to win: the
            // mail stays on the server.
            job.TransferMail([&](const mail::EmailBundle& b) {
                job.cancel();
                return b.MessageCount() == 2;
            });
        }
        // Long enough to tell a cancel from a time-out (30 s to connect, 120 s for the exchange).
        QVERIFY(finish(job, 10000));
        QVERIFY(job.wasCancelled());
        // A cancelled send gives 0. A cancelled fetch gives no bundle, or one together with an
        // error text, so a caller can never take it for a normal success.
        QVERIFY(what == u"smtp" ? job.Result() == 0 : !job.Bundle() || !job.LastErrorText().isEmpty());
        QCOMPARE(pop.mailbox.size(), 2);
        // POP3 removes messages marked with DELE only when the session ends with QUIT. Without
        // that command the server keeps everything, even if marks were already set.
        QVERIFY(!pop.commands.contains(QStringLiteral("QUIT")));
    }

    // Fetch side.
    void fetch_data()
    {
        QTest::addColumn<bool>("transfer");
        // Counts the message that arrives late as well: 2 + 1 = 3 stay after a copy, and after a
        // transfer only the late one is left.
        QTest::addColumn<int>("remaining");
        QTest::newRow("CopyMail leaves the mail") << false << 3;
        QTest::newRow("TransferMail removes what it fetched") << true << 1;
    }
    void fetch()
    {
        QFETCH(bool, transfer);
        QFETCH(int, remaining);
        Pop3Responder pop(PopUser, PopPassword);
        pop.mailbox = {crlf("From: a@example.com\nSubject: one\n\nfirst\n"),
                       crlf("From: b@example.com\nSubject: two\n\n.dot line\nsecond\n")};
        // A message that arrives during the exchange is not fetched and must stay.
        pop.arriving = {crlf("From: c@example.com\nSubject: late\n\nthird\n")};
        mail::MailJob job;
        account(job.mailman(), pop);
        transfer ? job.TransferMail() : job.CopyMail();
        QVERIFY(finish(job));
        // A reference to the bundle held by the job, so it may be used only while the job lives.
        // An empty one means that the fetch failed, and the error text is then printed.
        const auto& bundle = job.Bundle();
        QVERIFY2(bundle, qPrintable(job.LastErrorText()));
        QCOMPARE(bundle->MessageCount(), 2);
        QCOMPARE(bundle->GetEmail(0).Subject, QStringLiteral("one"));
        QCOMPARE(bundle->GetEmail(1).FromAddress, QStringLiteral("b@example.com"));
        // POP3 sends a line that begins with a dot with a second dot in front. The body has to
        // come out with the single dot it had in the mailbox.
        QCOMPARE(bundle->GetEmail(1).Body, QStringLiteral(".dot line\r\nsecond\r\n"));
        QCOMPARE(pop.mailbox.size(), remaining);
        QVERIFY(pop.mailbox.last().contains("late"));
        // Each message is deleted by its number, in order, and number 3 must not occur: a delete
        // based on a new count of the mailbox would remove mail that nobody has read.
        const QStringList deletes = transfer ? QStringList{"DELE 1", "DELE 2"} : QStringList{};
        QCOMPARE(pop.commands.filter(QStringLiteral("DELE")), deletes);
    }

    void emptyMailbox()
    {
        Pop3Responder pop(PopUser, PopPassword);
        mail::MailJob job;
        account(job.mailman(), pop);
        job.TransferMail();
        QVERIFY(finish(job));
        // An empty mailbox is a success: there is a bundle, with no messages in it. Callers can
        // tell it from a failure, which gives no bundle.
        QVERIFY(job.Bundle());
        QCOMPARE(job.Bundle()->MessageCount(), 0);
    }

    // A failure half-way deletes nothing and says what went wrong, without the password.
    void fetchFails_data()
    {
        // Both numbers name the message at which the responder misbehaves, counted from 1 as in
        // POP3. With 0 it behaves normally, so each row causes one failure only.
        QTest::addColumn<int>("dropDuringRetr");
        QTest::addColumn<int>("refuseDele");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QString>("expected");
        QTest::newRow("connection lost in RETR 2") << 2 << 0 << PopPassword << QStringLiteral("closed the connection");
        // Deletes go in order, so the first message has been marked by the time the second is
        // refused. All three must still be there afterwards, which means the session may not end
        // in the way that makes the marks final.
        QTest::newRow("DELE 2 refused") << 0 << 2 << PopPassword << QStringLiteral("refused the command DELE");
        QTest::newRow("wrong password") << 0 << 0 << QByteArray("Wr0ng-P0p")
                                        << QStringLiteral("refused the login of user \"station\"");
    }
    void fetchFails()
    {
        QFETCH(int, dropDuringRetr);
        QFETCH(int, refuseDele);
        QFETCH(QByteArray, password);
        QFETCH(QString, expected);
        Pop3Responder pop(PopUser, PopPassword);
        pop.mailbox = {crlf("Subject: one\n\n1\n"), crlf("Subject: two\n\n2\n"), crlf("Subject: three\n\n3\n")};
        pop.dropDuringRetr = dropDuringRetr;
        pop.refuseDele = refuseDele;
        mail::MailJob job;
        account(job.mailman(), pop, password);
        job.TransferMail();
        QVERIFY(finish(job));
        // The messages fetched before the failure are not handed out either. They are all still on
        // the server, so a partial bundle would bring them a second time at the next fetch.
        QVERIFY(!job.Bundle());
        QVERIFY2(job.LastErrorText().contains(expected), qPrintable(job.LastErrorText()));
        QVERIFY(!job.LastErrorText().contains(QString::fromLatin1(password)));
        // When the count is wrong, the commands the responder received are printed, which shows
        // how far the exchange went.
        QVERIFY2(pop.mailbox.size() == 3, qPrintable(pop.commands.join(u'|')));
    }

    // What a fetched message gives: sender address, decoded subject, best plain-text body (line
    // ends as received), date.
    void decoding_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QDateTime>("date");
        // An offset of 3600 seconds is the +0100 of the Date headers below, so the moment meant is
        // 13:05 UTC.
        const QDateTime date(QDate(2024, 3, 9), QTime(14, 5, 0), QTimeZone(3600));
        // In the encoded subject "=FC" is "ü" and an underscore stands for a blank. In the body an
        // equals sign at the end of a line joins it to the next, so "wei=" and "tergeht" become
        // one word. The sender's name is dropped and only the address is kept.
        QTest::newRow("quoted-printable ISO-8859-1")
            << crlf("From: =?ISO-8859-1?Q?J=FCrgen?= <dl1abc@example.de>\n"
                    "Subject: =?ISO-8859-1?Q?Gr=FC=DFe_aus_M=FCnchen?=\n"
                    "Date: Sat, 09 Mar 2024 14:05:00 +0100\n"
                    "MIME-Version: 1.0\n"
                    "Content-Type: text/plain; charset=ISO-8859-1\n"
                    "Content-Transfer-Encoding: quoted-printable\n\n"
                    "Sch=F6ne Gr=FC=DFe,\nein sehr langer Satz, der mit einem weichen Umbruch wei=\ntergeht.\n")
            << QStringLiteral("dl1abc@example.de") << QStringLiteral("Grüße aus München")
            << QStringLiteral("Schöne Grüße,\r\nein sehr langer Satz, der mit einem weichen Umbruch weitergeht.\r\n")
            << date;
        // Without a plain-text part the text is taken from the HTML: the style rules vanish,
        // "&amp;" becomes "&" and the second paragraph starts a new line. That line break is a
        // bare LF, unlike those of plain-text bodies, which keep their CR LF.
        QTest::newRow("HTML only")
            << crlf("From: Club <club@example.org>\n"
                    "Subject: News\n"
                    "Date: Sat, 09 Mar 2024 14:05:00 +0100\n"
                    "MIME-Version: 1.0\n"
                    "Content-Type: text/html; charset=utf-8\n\n"
                    "<html><head><style>p { color: red; }</style></head>"
                    "<body><p>Meeting at <b>8&nbsp;pm</b> &amp; later</p><p>73</p></body></html>\n")
            << QStringLiteral("club@example.org") << QStringLiteral("News")
            << QStringLiteral("Meeting at 8 pm & later\n73") << date;
        // The plain part is chosen because of its type, not its place or encoding. The encoded
        // text has no line end, so the expected body has none either.
        QTest::newRow("alternative: plain text wins, base64 UTF-8")
            << crlf("From: x@example.com\n"
                    "Subject: =?UTF-8?B?w6TDtsO8?=\n"
                    "Date: Sat, 09 Mar 2024 14:05:00 +0100\n"
                    "MIME-Version: 1.0\n"
                    "Content-Type: multipart/alternative; boundary=\"b1\"\n\n"
                    "--b1\nContent-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: base64\n\n"
                    "w6TDtsO8IHBsYWlu\n"
                    "--b1\nContent-Type: text/html; charset=utf-8\n\n<p>html</p>\n--b1--\n")
            << QStringLiteral("x@example.com") << QStringLiteral("äöü") << QStringLiteral("äöü plain") << date;
        // The attachment is also plain text and comes first, so only its disposition keeps it from
        // being taken as the body. The line break before a boundary belongs to the boundary in
        // MIME, which is why "the text" ends without one.
        QTest::newRow("no date, attachment skipped")
            << crlf("From: y@example.com\n"
                    "Subject: files\n"
                    "MIME-Version: 1.0\n"
                    "Content-Type: multipart/mixed; boundary=\"b2\"\n\n"
                    "--b2\nContent-Type: text/plain; name=\"a.txt\"\nContent-Disposition: attachment\n\nattached\n"
                    "--b2\nContent-Type: text/plain\n\nthe text\n--b2--\n")
            << QStringLiteral("y@example.com") << QStringLiteral("files") << QStringLiteral("the text")
            << QDateTime();
    }
    void decoding()
    {
        QFETCH(QByteArray, raw);
        QFETCH(QString, from);
        QFETCH(QString, subject);
        QFETCH(QString, body);
        QFETCH(QDateTime, date);
        Pop3Responder pop(PopUser, PopPassword);
        // The raw message goes through a whole POP3 exchange instead of straight into the reader,
        // so the decoding is tested on the bytes as they arrive from a server.
        pop.mailbox = {raw};
        mail::MailJob job;
        account(job.mailman(), pop);
        job.CopyMail();
        QVERIFY(finish(job));
        const auto& bundle = job.Bundle();
        QVERIFY2(bundle, qPrintable(job.LastErrorText()));
        QCOMPARE(bundle->MessageCount(), 1);
        const mail::Email m = bundle->GetEmail(0);
        QCOMPARE(m.FromAddress, from);
        QCOMPARE(m.Subject, subject);
        QCOMPARE(m.Body, body);
        // A message without a date must give an invalid one and not, for example, the time of the
        // fetch. The moments are compared only if there is a date, and in UTC, so the time zone
        // used to hold it does not matter.
        QCOMPARE(m.Date.isValid(), date.isValid());
        if (date.isValid())
            QCOMPARE(m.Date.toUTC(), date.toUTC());
    }
};

// Provides the application object and with it the event loop that the sockets, timers and signal
// spies above need. The generated code is included after it because the test class is defined in
// this source file.
QTEST_MAIN(TestMail)
#include "test_mail.moc"
