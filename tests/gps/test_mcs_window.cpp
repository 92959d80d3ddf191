// The MCS bridge's window: its boxes loaded from the settings and stored at Log in, the buttons, the
// status and receive views showing what the bridge reports, a port that is no number told in a
// message box, and closing the window ending the connection. The bridge itself is tested without
// windows.
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

#include "McsServer.h"
#include "StationFixture.h"
#include "core/SettingsStore.h"
#include "forms/RichTextBox.h"
#include "gps/McsBridge.h"
#include "gps/McsProtocol.h"
#include "gps/ui/frmMcs.h"

using namespace gps;
using namespace mcstest;

namespace {

// The bridge window of a station, its boxes filled for the test server.
frmMcs& bridge(quint16 port)
{
    frmMcs& w = forms::get<frmMcs>();
    w.txtIP->setText(QStringLiteral("127.0.0.1"));
    w.txtPort->setText(QString::number(port));
    w.txtUserName->setText(QStringLiteral("user"));
    w.txtPassword->setText(QStringLiteral("secret"));
    return w;
}

QString statusText(const frmMcs& w)
{
    return w.txtTX->toPlainText().replace(QLatin1Char('\n'), QLatin1String("|"));
}

bool disconnectedState(const frmMcs& w)
{
    return w.cmdConnect->isEnabled() && !w.cmdDisconnect->isEnabled() && !mcs().Timer1->isActive()
        && !mcs().ConnectTimer->isActive() && !mcs().isConnected();
}

const QByteArray Settings = "MCSCHANNEL=dstar\r\n";

} // namespace

class TestMcsWindow : public QObject {
    Q_OBJECT

    // Logs the bridge in to the server: the login bytes have arrived when it returns.
    static bool logIn(frmMcs& w, McsServer& server)
    {
        w.cmdConnect->click();
        if (server.take(Login.size()) != Login)
            return false;
        return w.cmdDisconnect->isEnabled();
    }

private slots:
    void cleanup() { testsupport::unloadAllForms(); }

    void loadsItsSettings_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<bool>("rebroadcast");
        QTest::newRow("ticked") << QByteArray("MCStoTX=1\r\n") << true;
        QTest::newRow("unticked") << QByteArray("MCStoTX=0\r\n") << false;
        QTest::newRow("absent") << QByteArray() << false;
        QTest::newRow("not a number") << QByteArray("MCStoTX=yes\r\n") << false;
    }

    void loadsItsSettings()
    {
        QFETCH(QByteArray, settings);
        QFETCH(bool, rebroadcast);
        Station s(Settings + settings
                  + "MCSIP=mcs.example.org\r\nMCSPORT=8282\r\nMCSUSERNAME=user\r\nMCSPASSWORD=plain\r\n");
        frmMcs& w = forms::get<frmMcs>();
        QVERIFY(!w.isVisible());
        QCOMPARE(w.windowTitle(), QStringLiteral("MCS Bridge"));
        QCOMPARE(w.txtIP->text(), QStringLiteral("mcs.example.org"));
        QCOMPARE(w.txtPort->text(), QStringLiteral("8282"));
        QCOMPARE(w.txtUserName->text(), QStringLiteral("user"));
        QCOMPARE(w.txtPassword->text(), QStringLiteral("plain"));
        QCOMPARE(w.txtPassword->echoMode(), QLineEdit::Password);
        QCOMPARE(w.txtChannel->text(), QStringLiteral("dstar"));
        QVERIFY(!w.txtChannel->isEnabled());
        QVERIFY(w.chkResponse->isChecked());
        QCOMPARE(w.chkMCStoTX->isChecked(), rebroadcast);
        QCOMPARE(w.chkMCStoTX->toolTip(),
                 QStringLiteral("If enabled all received data from MCS will be re-broadcast to the connected Dstar Radio"));
        QVERIFY(disconnectedState(w));
        QCOMPARE(mcs().Timer1->interval(), 50000);
    }

    void loginStoresTheBoxesAndShowsTheBridge()
    {
        Station s(Settings + testsupport::Windows1252Line);
        McsServer server;
        frmMcs& w = bridge(server.port());
        w.chkMCStoTX->setChecked(true);
        QVERIFY(logIn(w, server));
        QCOMPARE(statusText(w), QStringLiteral("Trying to connect..|Connected to 127.0.0.1|Login sent...|"));

        // Log in stored the boxes; the password protected.
        QCOMPARE(core::Setting("MCSIP"), QStringLiteral("127.0.0.1"));
        QCOMPARE(core::Setting("MCSPORT"), QString::number(server.port()));
        QCOMPARE(core::Setting("MCSUSERNAME"), QStringLiteral("user"));
        QCOMPARE(core::Setting("MCStoTX"), QStringLiteral("1"));
        QVERIFY(!s.folder.read("setup.ini").contains("secret"));
        QCOMPARE(core::ReadPassword("MCSPASSWORD"), QStringLiteral("secret"));
        QCOMPARE(s.folder.read("setup.ini").count("MCSCHANNEL"), 1); // read, never written
        QVERIFY(s.folder.read("setup.ini").contains("\r\n" + testsupport::Windows1252Line)); // other lines keep their bytes

        // The server's texts in the receive view (a CR breaks the line) and the main chat view; the
        // tick re-broadcasts them.
        QVERIFY(server.send(Accepted + TenLf + bytes("*DSTAR*\nMESSAGE\nhello\rall\nN0CALL\0")));
        QTRY_COMPARE(w.txtRX->toPlainText(), QStringLiteral("From MCS: hello\nall\n"));
        QVERIFY(statusText(w).endsWith(QStringLiteral("Login sent...|Login Success|")));
        QVERIFY(s.view().endsWith(QStringLiteral("(MCS) hello\nall\n")));
        QCOMPARE(s.pty.read(), QByteArray("helloall\r"));
        QVERIFY(w.cmdDisconnect->isEnabled() && !w.cmdConnect->isEnabled());

        w.cmdDisconnect->click();
        QCOMPARE(server.take(9), bytes("*LOGOUT*\0"));
        QVERIFY(statusText(w).endsWith(QStringLiteral("Login Success|Logged out...|")));
        QVERIFY(disconnectedState(w));
        QVERIFY(s.boxes.calls.isEmpty());
    }

    void forwardingLoadsNoWindow()
    {
        // Only the window logs the bridge in: forwarding before that needs no window and loads none.
        Station s(Settings);
        SendMessageToMCS(QStringLiteral("Q0ABC> early"));
        SendGPStoMCS(QStringLiteral("35:12.34:56:S"), QStringLiteral("138:45.67:89:E"), QStringLiteral("N0CALL"));
        QVERIFY(!forms::loaded<frmMcs>());
    }

    void closingTheWindowEndsTheConnection()
    {
        Station s(Settings);
        McsServer server;
        frmMcs& w = bridge(server.port());
        QVERIFY(logIn(w, server));
        QVERIFY(server.client);
        QSignalSpy gone(server.client.data(), &QTcpSocket::disconnected);
        forms::unload<frmMcs>();
        QTRY_COMPARE(gone.size(), 1);
    }

    void portThatIsNoNumber_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("prompt");
        QTest::newRow("text") << "abc" << "Error : Type mismatch";
        QTest::newRow("out of range") << "70000" << "Error : Invalid property value";
    }

    void portThatIsNoNumber()
    {
        QFETCH(QString, port);
        QFETCH(QString, prompt);
        Station s(Settings);
        frmMcs& w = bridge(0);
        w.txtPort->setText(port);
        w.cmdConnect->click();
        QCOMPARE(s.boxes.prompts(), QStringList{prompt});
        QCOMPARE(s.boxes.calls.first().icon(), int(forms::vbCritical));
        QVERIFY(disconnectedState(w));
        QCOMPARE(core::Setting("MCSPORT"), port);
    }
};

QTEST_MAIN(TestMcsWindow)
#include "test_mcs_window.moc"
