// The POP3 gateway's window against a private Dovecot server: a request heard on the air loads it
// hidden with its delivery tick running and shows the fetch in its log and label, the fetch outlives
// the window, the tick runs only while it is loaded, its settings are saved, and two programs on a
// pseudo-terminal pair exchange the mail end to end. The gateway itself is tested without windows.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QProcess>
#include <QTimer>
#include <QtTest>

#include "MailServers.h"
#include "Pop3Messages.h"
#include "StationFixture.h"
#include "core/SettingsStore.h"
#include "mailgw/Pop3Gateway.h"
#include "mailgw/Pop3Service.h"
#include "mailgw/ui/frmEmailserver.h"
#include "mailgw/ui/frmInbox.h"
#include "mailgw/ui/log.h"
#include "data/RecordList.h"
#include "forms/RichTextBox.h"

using namespace mailgw;
using namespace pop3test;
using testsupport::DovecotServer;

class TestPop3GatewayWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void requestLoadsTheWindowHidden();
    void windowClosedDuringFetch_data();
    void windowClosedDuringFetch();
    void saveAndClearLog();
    void tickRunsWhileWindowLoaded();
    void twoStationsEndToEnd();
    void cleanup();

private:
    std::unique_ptr<DovecotServer> server;
    // A connected gateway station with the gateway on and pointed at the server.
    std::unique_ptr<Station> gateway()
    {
        auto s = std::make_unique<Station>();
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

void TestPop3GatewayWindow::initTestCase()
{
    server = std::make_unique<DovecotServer>();
    QVERIFY2(server->running(), qPrintable(server->failure()));
}

void TestPop3GatewayWindow::cleanup()
{
    server->clear();
    testsupport::unloadAllForms();
}

void TestPop3GatewayWindow::requestLoadsTheWindowHidden()
{
    server->add(Plain);
    auto s = gateway();
    QVERIFY(!forms::loaded<frmEmailserver>());
    QVERIFY(s->pty.write(request("Q9XYZ", DovecotServer::Password, "1")));
    QCOMPARE(frames(s->pty, 1), QList<QByteArray>{"\x05" "13"});
    QTRY_VERIFY(!Pop3Service::instance().serving()); // the mail is queued while the notice goes
    frmEmailserver* w = forms::loaded<frmEmailserver>();
    QVERIFY(w);
    QVERIFY(w->isHidden()); // loaded hidden by the request, its delivery tick running
    QVERIFY(w->Timer1->isActive());
    QCOMPARE(w->Timer1->interval(), 3000);
    QCOMPARE(w->Label1->text(), QStringLiteral("Just sent 1 messages."));
    QCOMPARE(w->logwindow->toPlainText(), QStringLiteral("Checking Email for: Q9XYZ\nEmail sent to: Q9XYZ\n"));
    QCOMPARE(queued(), 1);
    QVERIFY(s->boxes.calls.isEmpty());
}

void TestPop3GatewayWindow::windowClosedDuringFetch_data()
{
    QTest::addColumn<QByteArray>("flag");
    QTest::addColumn<bool>("reopened");
    QTest::newRow("remove, window closed") << QByteArray("0") << false;
    QTest::newRow("remove, window closed and opened again") << QByteArray("0") << true;
    QTest::newRow("leave copy, window closed") << QByteArray("1") << false;
    QTest::newRow("leave copy, window closed and opened again") << QByteArray("1") << true;
}

void TestPop3GatewayWindow::windowClosedDuringFetch()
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

void TestPop3GatewayWindow::saveAndClearLog()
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

void TestPop3GatewayWindow::tickRunsWhileWindowLoaded()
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

void TestPop3GatewayWindow::twoStationsEndToEnd()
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

QTEST_MAIN(TestPop3GatewayWindow)
#include "test_pop3gateway_window.moc"
