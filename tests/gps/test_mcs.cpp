// The MCS bridge and its window against a TCP server inside the test: the login, the keep-alive, what it makes
// of what the server sends, forwarding of chat lines and positions, and every way a connection ends.
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "StationFixture.h"
#include "core/SettingsStore.h"
#include "forms/RichTextBox.h"
#include "gps/McsBridge.h"
#include "gps/McsProtocol.h"
#include "gps/ui/frmMcs.h"

using namespace gps;

namespace {

template <std::size_t N>
QByteArray bytes(const char (&text)[N])
{
    return QByteArray(text, qsizetype(N) - 1);
}

const QByteArray TenLf(10, '\n');
const QByteArray Login = bytes("*LOGIN*\nuser\nsecret\n1\ndstar\0");
const QByteArray Accepted = bytes("LOGINRESULT\nuser\ndstar\nLogin Success\0");

// The MCS server: takes one connection on 127.0.0.1 and keeps everything the bridge sends.
struct McsServer {
    QTcpServer server;
    QPointer<QTcpSocket> client;
    QByteArray received;

    McsServer()
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            client = server.nextPendingConnection();
            QObject::connect(client, &QTcpSocket::readyRead, client, [this] { received += client->readAll(); });
        });
    }
    quint16 port() const { return server.serverPort(); }
    bool send(const QByteArray& data)
    {
        if (!client || client->write(data) != data.size())
            return false;
        return client->waitForBytesWritten(2000) || client->bytesToWrite() == 0;
    }
    // Waits until n bytes have come and takes them.
    QByteArray take(qsizetype n)
    {
        QElapsedTimer waited;
        waited.start();
        while (received.size() < n && waited.elapsed() < 3000)
            QTest::qWait(5);
        const QByteArray out = received.left(n);
        received.remove(0, n);
        return out;
    }
};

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

class TestMcs : public QObject {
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

    void loginAndKeepAlive()
    {
        Station s(Settings + testsupport::Windows1252Line);
        McsServer server;
        frmMcs& w = bridge(server.port());
        QVERIFY(logIn(w, server));
        QCOMPARE(statusText(w), QStringLiteral("Trying to connect..|Connected to 127.0.0.1|Login sent...|"));
        QVERIFY(mcs().Timer1->isActive());

        // Log in stored the boxes; the password protected.
        QCOMPARE(core::Setting("MCSIP"), QStringLiteral("127.0.0.1"));
        QCOMPARE(core::Setting("MCSPORT"), QString::number(server.port()));
        QCOMPARE(core::Setting("MCSUSERNAME"), QStringLiteral("user"));
        QCOMPARE(core::Setting("MCStoTX"), QStringLiteral("0"));
        QVERIFY(!s.folder.read("setup.ini").contains("secret"));
        QCOMPARE(core::ReadPassword("MCSPASSWORD"), QStringLiteral("secret"));
        QCOMPARE(s.folder.read("setup.ini").count("MCSCHANNEL"), 1); // read, never written
        QVERIFY(s.folder.read("setup.ini").contains("\r\n" + testsupport::Windows1252Line)); // other lines keep their bytes

        QVERIFY(server.send(Accepted));
        QTRY_VERIFY(statusText(w).endsWith(QStringLiteral("Login sent...|Login Success|")));
        QVERIFY(mcs().isConnected());
        QVERIFY(w.cmdDisconnect->isEnabled());

        mcs().Timer1_Timer();
        mcs().Timer1_Timer();
        QCOMPARE(server.take(16), bytes("*PING*\0*PING*\0"));

        w.cmdDisconnect->click();
        QCOMPARE(server.take(9), bytes("*LOGOUT*\0"));
        QVERIFY(statusText(w).endsWith(QStringLiteral("Login Success|Logged out...|")));
        QVERIFY(disconnectedState(w));
    }

    void loginResults_data()
    {
        QTest::addColumn<QList<QByteArray>>("arrivals"); // the result as TCP hands it over, a moment apart
        // What the server does next: "joined message" (a text right behind the result in its last
        // arrival), "message" (a text once the result is shown) or "close".
        QTest::addColumn<QString>("then");
        QTest::addColumn<bool>("staysConnected");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("box");
        using Arrivals = QList<QByteArray>;
        QTest::newRow("accepted") << Arrivals{Accepted} << "joined message" << true << "Login Success|" << "";
        QTest::newRow("accepted without NUL") << Arrivals{"LOGINRESULT\nuser\ndstar\nLogin Success"} << "message"
                                              << true << "Login Success|" << "";
        QTest::newRow("rejected") << Arrivals{bytes("LOGINRESULT\nuser\ndstar\nInvalid Password\0")} << "joined message"
                                  << false << "Invalid Password|Disconnected...|" << "";
        QTest::newRow("fewer than four fields") << Arrivals{bytes("LOGINRESULT\nuser\0")} << "joined message" << true
                                                << "" << "Subscript out of range";
        // Without its NUL and split over two arrivals: put together again, and the next text comes through.
        QTest::newRow("without NUL, split in a field") << Arrivals{"LOGINRESULT\nuser", "\ndstar\nLogin Success"}
                                                       << "message" << true << "Login Success|" << "";
        QTest::newRow("without NUL, split in the result")
            << Arrivals{"LOGINRESULT\nuser\ndstar\nLogin Su", "ccess"} << "joined message" << true << "Login Success|" << "";
        QTest::newRow("without NUL, refusal split") << Arrivals{"LOGINRESULT\nuser\ndst", "ar\nInvalid Password"}
                                                    << "" << false << "Invalid Password|Disconnected...|" << "";
        QTest::newRow("without NUL, refusal split, then the server closes")
            << Arrivals{"LOGINRESULT\nuser\ndstar\nInva", "lid Password"} << "close" << false
            << "Invalid Password|Disconnected...|" << "";
    }

    void loginResults()
    {
        QFETCH(QList<QByteArray>, arrivals);
        QFETCH(QString, then);
        QFETCH(bool, staysConnected);
        QFETCH(QString, status);
        QFETCH(QString, box);
        Station s(Settings);
        McsServer server;
        frmMcs& w = bridge(server.port());
        QVERIFY(logIn(w, server));
        // A text behind the result is handled only while the connection lasts.
        const QByteArray after = TenLf + bytes("*DSTAR*\nMESSAGE\nafter\nN0CALL\0");
        // A quiet moment completes a login result without NUL: none while the pieces are sent, however
        // slow the machine, and a short one once they are.
        mcs().LoginResultTimer->setInterval(60000);
        for (qsizetype i = 0; i < arrivals.size(); ++i) {
            if (i > 0)
                QTest::qWait(50);
            const bool last = i == arrivals.size() - 1;
            QVERIFY(server.send(last && then == "joined message" ? arrivals[i] + after : arrivals[i]));
        }
        if (then == "message" || then.isEmpty())
            mcs().LoginResultTimer->setInterval(100);
        if (then == "close")
            server.client->disconnectFromHost();
        const QString expected = QStringLiteral("Trying to connect..|Connected to 127.0.0.1|Login sent...|") + status;
        if (box.isEmpty())
            QTRY_COMPARE(statusText(w), expected);
        else
            QTRY_COMPARE(s.boxes.prompts(), QStringList{box});
        if (then == "message")
            QVERIFY(server.send(after));
        if (then.endsWith(QStringLiteral("message")))
            QTRY_COMPARE(w.txtRX->toPlainText(), staysConnected ? QStringLiteral("From MCS: after\n") : QString());
        QCOMPARE(statusText(w), expected);
        QCOMPARE(mcs().isConnected(), staysConnected);
        QCOMPARE(w.cmdDisconnect->isEnabled(), staysConnected);
        QCOMPARE(mcs().Timer1->isActive(), staysConnected);
        QCOMPARE(s.boxes.prompts().join(QLatin1Char('|')), box);
        if (!box.isEmpty())
            QCOMPARE(s.boxes.calls.first().icon(), 0);
    }

    void receivedText_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("rebroadcast");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("air"); // what goes on the air when re-broadcast
        QTest::newRow("message") << TenLf + bytes("*DSTAR*\nMESSAGE\nhello all\nN0CALL\0") << false << "hello all"
                                 << QByteArray();
        QTest::newRow("message re-broadcast") << TenLf + bytes("*DSTAR*\nMESSAGE\nhello all\nN0CALL\0") << true
                                              << "hello all" << QByteArray("hello all\r");
        QTest::newRow("message without callsign") << TenLf + bytes("*DSTAR*\nMESSAGE\nhello all\0") << false
                                                  << "hello all" << QByteArray();
        QTest::newRow("other server text") << TenLf + bytes("*DSTAR*\nGPSDATA\n-35.2\n138.7\nN0CALL\0") << false
                                           << "GPSDATA-35.2138.7N0CALL" << QByteArray();
        // Re-broadcast, a CR, ENQ or ESC in the text would end the line early or start a frame in this
        // station's name: they stay off the air.
        QTest::newRow("control characters re-broadcast")
            << TenLf + bytes("*DSTAR*\nMESSAGE\nhi\r\x05" "7Q\x1b!\nN0CALL\0") << true << "hi\r\x05" "7Q\x1b!"
            << QByteArray("hi7Q!\r");
    }

    void receivedText()
    {
        QFETCH(QByteArray, message);
        QFETCH(bool, rebroadcast);
        QFETCH(QString, text);
        QFETCH(QByteArray, air);
        Station s(Settings);
        McsServer server;
        frmMcs& w = bridge(server.port());
        w.chkMCStoTX->setChecked(rebroadcast);
        QVERIFY(logIn(w, server));
        QVERIFY(server.send(Accepted + message));

        const QString shown = QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')); // a CR breaks the line
        QTRY_COMPARE(w.txtRX->toPlainText(), QStringLiteral("From MCS: ") + shown + QLatin1Char('\n'));
        QVERIFY(s.view().endsWith(QStringLiteral("(MCS) ") + shown + QLatin1Char('\n')));
        QVERIFY(s.chatLog().endsWith(("(MCS) " + text + "\r\n").toUtf8()));
        if (rebroadcast) {
            QCOMPARE(s.pty.read(), air);
            QCOMPARE(mcs().strDataToBeSent, QString::fromLatin1(air));
        } else {
            QCOMPARE(s.pty.read(300), QByteArray());
        }
        QCOMPARE(server.received, QByteArray()); // nothing goes back to the server
        QVERIFY(mcs().isConnected());
    }

    void timeStampedWhenAsked()
    {
        Station s(Settings + "txtime=1\r\n");
        mcs().ShowInWindow(QStringLiteral("hi"));
        const QString line = s.view().trimmed();
        QVERIFY2(QRegularExpression(QStringLiteral("^\\S.* \\(MCS\\) hi$")).match(line).hasMatch(), qPrintable(line));
        QVERIFY(s.chatLog().endsWith(" (MCS) hi\r\n"));
    }

    void messagesSplitAndJoined()
    {
        Station s(Settings);
        McsServer server;
        frmMcs& w = bridge(server.port());
        QVERIFY(logIn(w, server));
        const QByteArray first = TenLf + bytes("*DSTAR*\nMESSAGE\nfirst\nN0CALL\0");
        QVERIFY(server.send(Accepted + first.left(20)));
        QTest::qWait(50);
        QVERIFY(server.send(first.mid(20) + TenLf + bytes("*DSTAR*\nMESSAGE\nsecond\nN0CALL\0")
                            + TenLf + bytes("*DSTAR*\nMESSAGE\nthird\nN0CALL\0")));
        QTRY_COMPARE(w.txtRX->toPlainText(),
                     QStringLiteral("From MCS: first\nFrom MCS: second\nFrom MCS: third\n"));
        QVERIFY(statusText(w).endsWith(QStringLiteral("Login Success|")));
    }

    // Thousands of messages in one arrival are all shown, in order, and the event loop keeps turning
    // while they are: a timer fires between the first message shown and the last.
    void burstShownWhileTheLoopTurns()
    {
        Station s(Settings);
        McsServer server;
        frmMcs& w = bridge(server.port());
        w.Show();
        QVERIFY(logIn(w, server));
        QVERIFY(server.send(Accepted));
        QTRY_VERIFY(statusText(w).endsWith(QStringLiteral("Login Success|")));

        constexpr int Count = 2000;
        QByteArray burst;
        QString expected;
        for (int i = 0; i < Count; ++i) {
            burst += McsMessage(QStringLiteral("burst %1").arg(i), QStringLiteral("N0CALL"));
            expected += QStringLiteral("From MCS: burst %1\n").arg(i);
        }
        const auto shown = [&w] { return w.txtRX->document()->blockCount() - 1; };
        QList<int> seen; // messages shown at each tick of the timer
        QTimer tick;
        tick.setInterval(0);
        connect(&tick, &QTimer::timeout, &tick, [&] { seen.append(shown()); });
        // The whole burst is in the bridge's socket before the bridge reads any of it: one arrival.
        QVERIFY(server.send(burst));
        tick.start();
        QTRY_VERIFY_WITH_TIMEOUT(shown() == Count, 60000);
        tick.stop();

        QCOMPARE(w.txtRX->toPlainText(), expected);
        QVERIFY(s.view().endsWith(QStringLiteral("(MCS) burst %1\n").arg(Count - 1)));
        QCOMPARE(s.view().count(QStringLiteral("(MCS) burst ")), Count);
        QVERIFY2(std::any_of(seen.begin(), seen.end(), [](int n) { return n > 0 && n < Count; }),
                 qPrintable(QStringLiteral("ticks while showing: none of %1").arg(seen.size())));
    }

    void readAPartAtATime_data()
    {
        QTest::addColumn<bool>("serverCloses"); // right behind the messages, most of them still unread
        QTest::newRow("connection stays") << false;
        QTest::newRow("server closes") << true;
    }

    // What the server sends is read a few bytes a turn of the event loop: a login result without its
    // NUL and the messages behind it come through whole and in order, also when the server closes
    // while most of it is still in the socket.
    void readAPartAtATime()
    {
        QFETCH(bool, serverCloses);
        Station s(Settings);
        McsServer server;
        frmMcs& w = bridge(server.port());
        QVERIFY(logIn(w, server));
        mcs().readChunk = 7;
        const auto restore = qScopeGuard([] { mcs().readChunk = 64 * 1024; });
        QByteArray data = "LOGINRESULT\nuser\ndstar\nLogin Success";
        QString expected;
        for (int i = 0; i < 100; ++i) {
            data += McsMessage(QStringLiteral("part %1").arg(i), QStringLiteral("N0CALL"));
            expected += QStringLiteral("From MCS: part %1\n").arg(i);
        }
        QVERIFY(server.send(data));
        if (serverCloses)
            server.client->disconnectFromHost();
        QTRY_COMPARE_WITH_TIMEOUT(w.txtRX->toPlainText(), expected, 20000);
        QCOMPARE(statusText(w), QStringLiteral("Trying to connect..|Connected to 127.0.0.1|Login sent...|Login Success|")
                                    + (serverCloses ? QStringLiteral("Disconnected...|") : QString()));
        QCOMPARE(mcs().isConnected(), !serverCloses);
    }

    void oversizedMessageIsDroppedWithANote()
    {
        Station s(Settings);
        McsServer server;
        frmMcs& w = bridge(server.port());
        QVERIFY(logIn(w, server));
        QVERIFY(server.send(Accepted + TenLf + "*DSTAR*\nMESSAGE\n" + QByteArray(McsReceiveBuffer::Cap + 10, 'x')));
        QTRY_VERIFY(statusText(w).contains(QStringLiteral("dropped")));
        QVERIFY(server.send(bytes("tail of it\0") + TenLf + bytes("*DSTAR*\nMESSAGE\nafter\nN0CALL\0")));
        QTRY_COMPARE(w.txtRX->toPlainText(), QStringLiteral("From MCS: after\n"));
        QVERIFY(mcs().isConnected());
    }

    void forwarding()
    {
        Station s(Settings);
        McsServer server;
        frmMcs& w = bridge(server.port());
        QVERIFY(logIn(w, server));

        // A received chat line, as the main window shows it.
        QVERIFY(s.pty.write("N0XYZ> hi there\r"));
        const QByteArray received = TenLf + bytes("*DSTAR*\nMESSAGE\nN0XYZ> hi there\nQ0ABC\0");
        QCOMPARE(server.take(received.size()), received);

        // An own line.
        s.f->txtSend->setPlainText(QStringLiteral("hello"));
        s.f->cmdSend->click();
        const QByteArray own = TenLf + bytes("*DSTAR*\nMESSAGE\nQ0ABC> hello\nQ0ABC\0");
        QCOMPARE(server.take(own.size()), own);

        // A captured position.
        SendGPStoMCS(QStringLiteral("35:12.34:56:S"), QStringLiteral("138:45.67:89:E"), QStringLiteral("N0CALL"));
        const QByteArray position = TenLf + bytes("*DSTAR*\nGPSDATA\n-35.20576\n138.761315\nN0CALL\0");
        QCOMPARE(server.take(position.size()), position);

        // A position that does not convert goes nowhere.
        SendGPStoMCS(QStringLiteral(":.::N"), QStringLiteral(":.::E"), QStringLiteral("N0CALL"));
        SendGPStoMCS(QString(), QString(), QStringLiteral("N0CALL"));
        QTest::qWait(100);
        QCOMPARE(server.received, QByteArray());
        QVERIFY(mcs().isConnected());
    }

    void nothingSentOrKeptWhileDisconnected()
    {
        Station s(Settings);
        QVERIFY(!forms::loaded<frmMcs>());
        SendMessageToMCS(QStringLiteral("Q0ABC> early"));
        SendGPStoMCS(QStringLiteral("35:12.34:56:S"), QStringLiteral("138:45.67:89:E"), QStringLiteral("N0CALL"));
        // Only the window logs the bridge in: forwarding before that needs no window and loads none.
        QVERIFY(!forms::loaded<frmMcs>());

        McsServer server;
        frmMcs& w = bridge(server.port());
        w.cmdConnect->click();
        SendMessageToMCS(QStringLiteral("Q0ABC> while connecting"));
        QCOMPARE(server.take(Login.size()), Login);
        w.cmdDisconnect->click();
        QCOMPARE(server.take(9), bytes("*LOGOUT*\0"));
        SendMessageToMCS(QStringLiteral("Q0ABC> after"));
        mcs().Timer1_Timer();
        QTest::qWait(100);
        QCOMPARE(server.received, QByteArray());
    }

    void connectionEnds_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("server closes") << "close";
        QTest::newRow("server vanishes") << "abort";
        QTest::newRow("server gone with the object") << "delete";
    }

    void connectionEnds()
    {
        QFETCH(QString, how);
        Station s(Settings);
        McsServer server;
        frmMcs& w = bridge(server.port());
        QVERIFY(logIn(w, server));
        QVERIFY(server.send(Accepted));
        QTRY_VERIFY(statusText(w).endsWith(QStringLiteral("Login Success|")));
        if (how == u"close")
            server.client->disconnectFromHost();
        else if (how == u"abort")
            server.client->abort();
        else
            delete server.client;
        QTRY_VERIFY(disconnectedState(w));
        QCOMPARE(statusText(w), QStringLiteral("Trying to connect..|Connected to 127.0.0.1|Login sent...|Login Success|"
                                               "Disconnected...|"));
        SendMessageToMCS(QStringLiteral("Q0ABC> after"));
        QCOMPARE(s.boxes.prompts().join(QLatin1Char('|')), QString());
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

    void aTextThatCannotBeShownDoesNotStopReception()
    {
        Station s(Settings + "TXcolour=green\r\n");
        McsServer server;
        frmMcs& w = bridge(server.port());
        QVERIFY(logIn(w, server));
        QVERIFY(server.send(Accepted + TenLf + bytes("*DSTAR*\nMESSAGE\none\nN0CALL\0")));
        QTRY_COMPARE(w.txtRX->toPlainText(), QStringLiteral("From MCS: one\n"));
        QVERIFY(s.errorLog().contains("Type mismatch ShowInWindow"));
        QVERIFY(server.send(TenLf + bytes("*DSTAR*\nMESSAGE\ntwo\nN0CALL\0")));
        QTRY_COMPARE(w.txtRX->toPlainText(), QStringLiteral("From MCS: one\nFrom MCS: two\n"));
        QVERIFY(mcs().isConnected());
    }

    void refusedConnection()
    {
        Station s(Settings);
        quint16 port;
        {
            McsServer gone;
            port = gone.port();
        }
        frmMcs& w = bridge(port);
        w.cmdConnect->click();
        QTRY_VERIFY(disconnectedState(w));
        QCOMPARE(statusText(w), QStringLiteral("Trying to connect..|*** Error : Connection refused|Disconnected...|"));
        QVERIFY(s.boxes.calls.isEmpty());
    }

    void serverThatNeverAnswersIsGivenUp()
    {
        // A listening socket whose queue of connections is full: the kernel drops further connection
        // requests, so the bridge's attempt never completes.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        QVERIFY(::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0);
        QVERIFY(::listen(fd, 0) == 0);
        QVERIFY(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0);
        const quint16 port = ntohs(address.sin_port);
        QTcpSocket filler1, filler2;
        filler1.connectToHost(QHostAddress::LocalHost, port);
        filler1.waitForConnected(1000);
        filler2.connectToHost(QHostAddress::LocalHost, port);
        filler2.waitForConnected(300);

        Station s(Settings);
        frmMcs& w = bridge(port);
        mcs().ConnectTimer->setInterval(300);
        w.cmdConnect->click();
        QVERIFY(!w.cmdDisconnect->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(disconnectedState(w), 3000);
        QCOMPARE(statusText(w), QStringLiteral("Trying to connect..|*** Error : No answer from the server within 0.3 "
                                               "seconds|Disconnected...|"));
        ::close(fd);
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

QTEST_MAIN(TestMcs)
#include "test_mcs.moc"
