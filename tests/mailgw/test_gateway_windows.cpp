// The mail gateway's windows: the gateway log (listed, purged, closed) and the e-mail error log that
// shows what went wrong with a relay. The relay and the gateways themselves are tested without windows.
#include <QAction>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include "StationFixture.h"
#include "data/Data.h"
#include "data/RecordList.h"
#include "mailgw/Relay.h"
#include "mailgw/ui/frmGateWayLog.h"
#include "mailgw/ui/log.h"

using namespace mailgw;

namespace {

QStringList gatewayLogRows()
{
    return testsupport::tableRows(QStringLiteral("select * from GatewayLog order by ID desc"),
                                  {QStringLiteral("From"), QStringLiteral("To"), QStringLiteral("Subject")});
}

// A relay frame for this station (Q0ABC) from q9xyz.
const QByteArray kRelayFrame = "\x1bQ0ABC\x1b" "friend@example.org\x1b" "body\x1bq9xyz\x1bsubject\x1bq9xyz@example.net\r";
const QByteArray kReceived = "Q0ABC> ** Auto Reply ** Email received from q9xyz please wait!\r";
const QByteArray kNotSent = "Q0ABC> ** Auto Reply ** Email not sent, please contact Gateway Admin\r";

} // namespace

class TestGatewayWindows : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { testsupport::unloadAllForms(); }
    void gatewayLogWindow();
    void errorLogWindowShowsRelayFailures();
};

void TestGatewayWindows::gatewayLogWindow()
{
    Station s("gatewaylog=1\r\n");
    QVERIFY(SaveGatewayLog(QStringLiteral("a@example.net"), QStringLiteral("x@example.org"), QStringLiteral("first")).isEmpty());
    QVERIFY(SaveGatewayLog(QStringLiteral("b@example.net"), QStringLiteral("y@example.org"), QStringLiteral("second")).isEmpty());

    s.f->mnuGatewayLog->trigger();
    QVERIFY(forms::loaded<frmGateWayLog>());
    frmGateWayLog& w = *forms::loaded<frmGateWayLog>();
    QVERIFY(w.isVisible());
    QCOMPARE(w.windowTitle(), QStringLiteral("Email Gateway Log"));
    QVERIFY(w.ListView1->isColumnHidden(0));
    const QStringList heads{QStringLiteral("From"), QStringLiteral("To"), QStringLiteral("Subject"), QStringLiteral("Date"),
                            QStringLiteral("Time")};
    for (int i = 0; i < heads.size(); ++i)
        QCOMPARE(w.ListView1->model()->headerData(i + 1, Qt::Horizontal).toString(), heads[i]);
    QCOMPARE(w.ListView1->rowCount(), 2);
    QCOMPARE(w.ListView1->text(0, 1), QStringLiteral("b@example.net"));
    QCOMPARE(w.ListView1->text(0, 3), QStringLiteral("second"));
    QCOMPARE(w.ListView1->text(1, 2), QStringLiteral("x@example.org"));
    QVERIFY(w.ListView1->text(0).toInt() > w.ListView1->text(1).toInt());

    w.cmdPurge->click();
    QCOMPARE(w.ListView1->rowCount(), 0);
    QCOMPARE(gatewayLogRows(), QStringList());
    QVERIFY(s.boxes.calls.isEmpty());
    // An empty table: purge again says nothing; reopening shows the empty list.
    w.cmdPurge->click();
    QVERIFY(s.boxes.calls.isEmpty());
    w.cmdClose->click();
    QVERIFY(!forms::loaded<frmGateWayLog>());
    frmGateWayLog& again = forms::get<frmGateWayLog>();
    QCOMPARE(again.ListView1->rowCount(), 0);
    // Escape closes the window, as Close does.
    again.Show();
    QVERIFY(QTest::qWaitForWindowActive(&again));
    QTest::keyClick(again.ListView1, Qt::Key_Escape);
    QVERIFY(!forms::loaded<frmGateWayLog>());
}

void TestGatewayWindows::errorLogWindowShowsRelayFailures()
{
    // A gateway with no address of its own to send from: each relay fails at once, without a server.
    Station s("relay=1\r\nsmtp=127.0.0.1:1\r\nusername=gateway\r\npassword=Pa55-word\r\n");
    QVERIFY(!forms::loaded<mailgw::log>());
    QVERIFY(s.pty.write(kRelayFrame));
    QCOMPARE(s.pty.readExactly(kReceived.size() + kNotSent.size(), 10000), kReceived + kNotSent);

    mailgw::log* w = forms::loaded<mailgw::log>();
    QVERIFY(w && w->isVisible());
    QCOMPARE(w->windowTitle(), QStringLiteral("Email Error Log"));
    const QString text = w->txtlog->toPlainText();
    QVERIFY2(text.startsWith(QLatin1Char('\n')) && text.contains(QStringLiteral("no e-mail address of its own")),
             qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("Pa55-word")));

    // A second failure adds to the same window.
    QVERIFY(s.pty.write(kRelayFrame));
    QCOMPARE(s.pty.readExactly(kReceived.size() + kNotSent.size(), 10000), kReceived + kNotSent);
    QCOMPARE(forms::loaded<mailgw::log>(), w);
    QCOMPARE(w->txtlog->toPlainText(), text + text);
    QVERIFY(s.boxes.calls.isEmpty());
}

QTEST_MAIN(TestGatewayWindows)
#include "test_gateway_windows.moc"
