// The MCS bridge with no window: its login, keep-alive and log-out against a local MCS server, what
// the server sends shown in the chat view, logged and re-broadcast on the radio, chat lines and
// positions forwarded to the server, and every way a connection ends.
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "McsServer.h"
#include "RadioStation.h"
#include "VbError.h"
#include "core/Receive.h"
#include "gps/McsBridge.h"
#include "gps/McsProtocol.h"

using namespace gps;
using namespace mcstest;

namespace {

// What the bridge reports while it lives, as its window would show it: the status lines, whether
// Log out can be used, the texts the server sent, the message boxes.
struct BridgeView {
    QStringList status;
    bool connected = false;
    QStringList received;
    QStringList notices; // boxes without icon
    QStringList failed;  // boxes with the critical icon
    QObject scope;
    BridgeView()
    {
        McsBridge& b = mcs();
        QObject::connect(&b, &McsBridge::statusCleared, &scope, [this] { status.clear(); });
        QObject::connect(&b, &McsBridge::status, &scope, [this](const QString& line) { status << line; });
        QObject::connect(&b, &McsBridge::connectedChanged, &scope, [this](bool on) { connected = on; });
        QObject::connect(&b, &McsBridge::received, &scope, [this](const QString& text) { received << text; });
        QObject::connect(&b, &McsBridge::notice, &scope, [this](const QString& text) { notices << text; });
        QObject::connect(&b, &McsBridge::failed, &scope, [this](const QString& text) { failed << text; });
    }
    QString statusText() const { return status.join(QLatin1Char('|')) + (status.isEmpty() ? "" : "|"); }
    bool disconnected() const
    {
        return !connected && !mcs().Timer1->isActive() && !mcs().ConnectTimer->isActive() && !mcs().isConnected();
    }
};

// The login to a test server at port, as the window's boxes would give it.
McsBridge::Login login(quint16 port)
{
    return {QStringLiteral("127.0.0.1"), QString::number(port), QStringLiteral("user"), QStringLiteral("secret"), true,
            QStringLiteral("dstar")};
}

const QByteArray Settings = "MCSCHANNEL=dstar\r\n";

} // namespace

class TestMcs : public QObject {
    Q_OBJECT

    // Logs the bridge in to the server: the login bytes have arrived when it returns.
    static bool logIn(const BridgeView& view, McsServer& server, bool reBroadcast = false)
    {
        mcs().reBroadcast = reBroadcast;
        mcs().logIn(login(server.port()));
        if (server.take(Login.size()) != Login)
            return false;
        return view.connected;
    }

private slots:
    void loginAndKeepAlive()
    {
        RadioStation s(Settings);
        BridgeView view;
        McsServer server;
        QVERIFY(logIn(view, server));
        QCOMPARE(view.statusText(), QStringLiteral("Trying to connect..|Connected to 127.0.0.1|Login sent...|"));
        QVERIFY(mcs().Timer1->isActive());
        QCOMPARE(mcs().Timer1->interval(), 50000);

        QVERIFY(server.send(Accepted));
        QTRY_VERIFY(view.statusText().endsWith(QStringLiteral("Login sent...|Login Success|")));
        QVERIFY(mcs().isConnected());
        QVERIFY(view.connected);

        mcs().Timer1_Timer();
        mcs().Timer1_Timer();
        QCOMPARE(server.take(16), bytes("*PING*\0*PING*\0"));

        mcs().logOut();
        QCOMPARE(server.take(9), bytes("*LOGOUT*\0"));
        QVERIFY(view.statusText().endsWith(QStringLiteral("Login Success|Logged out...|")));
        QVERIFY(view.disconnected());
        QCOMPARE(view.failed, QStringList());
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
        RadioStation s(Settings);
        BridgeView view;
        McsServer server;
        QVERIFY(logIn(view, server));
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
            QTRY_COMPARE(view.statusText(), expected);
        else
            QTRY_COMPARE(view.notices, QStringList{box});
        if (then == "message")
            QVERIFY(server.send(after));
        if (then.endsWith(QStringLiteral("message")))
            QTRY_COMPARE(view.received, staysConnected ? QStringList{QStringLiteral("after")} : QStringList());
        QCOMPARE(view.statusText(), expected);
        QCOMPARE(mcs().isConnected(), staysConnected);
        QCOMPARE(view.connected, staysConnected);
        QCOMPARE(mcs().Timer1->isActive(), staysConnected);
        QCOMPARE(view.notices.join(QLatin1Char('|')), box);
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
        RadioStation s(Settings);
        BridgeView view;
        McsServer server;
        QVERIFY(logIn(view, server, rebroadcast));
        QVERIFY(server.send(Accepted + message));

        QTRY_COMPARE(view.received, QStringList{text});
        const QString shown = QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')); // a CR breaks the line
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
        RadioStation s(Settings + "txtime=1\r\n");
        mcs().ShowInWindow(QStringLiteral("hi"));
        const QString line = s.view().trimmed();
        QVERIFY2(QRegularExpression(QStringLiteral("^\\S.* \\(MCS\\) hi$")).match(line).hasMatch(), qPrintable(line));
        QVERIFY(s.chatLog().endsWith(" (MCS) hi\r\n"));
    }

    void messagesSplitAndJoined()
    {
        RadioStation s(Settings);
        BridgeView view;
        McsServer server;
        QVERIFY(logIn(view, server));
        const QByteArray first = TenLf + bytes("*DSTAR*\nMESSAGE\nfirst\nN0CALL\0");
        QVERIFY(server.send(Accepted + first.left(20)));
        QTest::qWait(50);
        QVERIFY(server.send(first.mid(20) + TenLf + bytes("*DSTAR*\nMESSAGE\nsecond\nN0CALL\0")
                            + TenLf + bytes("*DSTAR*\nMESSAGE\nthird\nN0CALL\0")));
        QTRY_COMPARE(view.received, (QStringList{"first", "second", "third"}));
        QVERIFY(view.statusText().endsWith(QStringLiteral("Login Success|")));
    }

    // Thousands of messages in one arrival are all shown, in order, and the event loop keeps turning
    // while they are: a timer fires between the first message shown and the last.
    void burstShownWhileTheLoopTurns()
    {
        RadioStation s(Settings);
        BridgeView view;
        McsServer server;
        QVERIFY(logIn(view, server));
        QVERIFY(server.send(Accepted));
        QTRY_VERIFY(view.statusText().endsWith(QStringLiteral("Login Success|")));

        constexpr int Count = 2000;
        QByteArray burst;
        QStringList expected;
        for (int i = 0; i < Count; ++i) {
            burst += McsMessage(QStringLiteral("burst %1").arg(i), QStringLiteral("N0CALL"));
            expected << QStringLiteral("burst %1").arg(i);
        }
        const auto shown = [&view] { return int(view.received.size()); };
        QList<int> seen; // messages shown at each tick of the timer
        QTimer tick;
        tick.setInterval(0);
        connect(&tick, &QTimer::timeout, &tick, [&] { seen.append(shown()); });
        // The whole burst is in the bridge's socket before the bridge reads any of it: one arrival.
        QVERIFY(server.send(burst));
        tick.start();
        QTRY_VERIFY_WITH_TIMEOUT(shown() == Count, 60000);
        tick.stop();

        QCOMPARE(view.received, expected);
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
        RadioStation s(Settings);
        BridgeView view;
        McsServer server;
        QVERIFY(logIn(view, server));
        mcs().readChunk = 7;
        QByteArray data = "LOGINRESULT\nuser\ndstar\nLogin Success";
        QStringList expected;
        for (int i = 0; i < 100; ++i) {
            data += McsMessage(QStringLiteral("part %1").arg(i), QStringLiteral("N0CALL"));
            expected << QStringLiteral("part %1").arg(i);
        }
        QVERIFY(server.send(data));
        if (serverCloses)
            server.client->disconnectFromHost();
        QTRY_COMPARE_WITH_TIMEOUT(view.received, expected, 20000);
        QCOMPARE(view.statusText(), QStringLiteral("Trying to connect..|Connected to 127.0.0.1|Login sent...|Login Success|")
                                        + (serverCloses ? QStringLiteral("Disconnected...|") : QString()));
        QCOMPARE(mcs().isConnected(), !serverCloses);
    }

    void oversizedMessageIsDroppedWithANote()
    {
        RadioStation s(Settings);
        BridgeView view;
        McsServer server;
        QVERIFY(logIn(view, server));
        QVERIFY(server.send(Accepted + TenLf + "*DSTAR*\nMESSAGE\n" + QByteArray(McsReceiveBuffer::Cap + 10, 'x')));
        QTRY_VERIFY(view.statusText().contains(QStringLiteral("dropped")));
        QVERIFY(server.send(bytes("tail of it\0") + TenLf + bytes("*DSTAR*\nMESSAGE\nafter\nN0CALL\0")));
        QTRY_COMPARE(view.received, QStringList{QStringLiteral("after")});
        QVERIFY(mcs().isConnected());
    }

    void forwarding()
    {
        RadioStation s(Settings);
        BridgeView view;
        McsServer server;
        QVERIFY(logIn(view, server));

        // A received chat line, as the chat view shows it.
        QVERIFY(s.pty.write("N0XYZ> hi there\r"));
        const QByteArray received = TenLf + bytes("*DSTAR*\nMESSAGE\nN0XYZ> hi there\nQ0ABC\0");
        QCOMPARE(server.take(received.size()), received);

        // An own line, as the main window's Send hands it on.
        core::ForwardToMcs(QStringLiteral("Q0ABC> hello"));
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
        RadioStation s(Settings);
        BridgeView view;
        SendMessageToMCS(QStringLiteral("Q0ABC> early"));
        SendGPStoMCS(QStringLiteral("35:12.34:56:S"), QStringLiteral("138:45.67:89:E"), QStringLiteral("N0CALL"));

        McsServer server;
        mcs().logIn(login(server.port()));
        SendMessageToMCS(QStringLiteral("Q0ABC> while connecting"));
        QCOMPARE(server.take(Login.size()), Login);
        mcs().logOut();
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
        RadioStation s(Settings);
        BridgeView view;
        McsServer server;
        QVERIFY(logIn(view, server));
        QVERIFY(server.send(Accepted));
        QTRY_VERIFY(view.statusText().endsWith(QStringLiteral("Login Success|")));
        if (how == u"close")
            server.client->disconnectFromHost();
        else if (how == u"abort")
            server.client->abort();
        else
            delete server.client;
        QTRY_VERIFY(view.disconnected());
        QCOMPARE(view.statusText(), QStringLiteral("Trying to connect..|Connected to 127.0.0.1|Login sent...|Login Success|"
                                                   "Disconnected...|"));
        SendMessageToMCS(QStringLiteral("Q0ABC> after"));
        QCOMPARE(view.notices + view.failed, QStringList());
    }

    void closingEndsTheConnection()
    {
        RadioStation s(Settings);
        BridgeView view;
        McsServer server;
        QVERIFY(logIn(view, server));
        QVERIFY(server.client);
        QSignalSpy gone(server.client.data(), &QTcpSocket::disconnected);
        mcs().end();
        QTRY_COMPARE(gone.size(), 1);
        QVERIFY(!mcs().isConnected());
    }

    void aTextThatCannotBeShownDoesNotStopReception()
    {
        RadioStation s(Settings + "TXcolour=green\r\n");
        BridgeView view;
        McsServer server;
        QVERIFY(logIn(view, server));
        QVERIFY(server.send(Accepted + TenLf + bytes("*DSTAR*\nMESSAGE\none\nN0CALL\0")));
        QTRY_COMPARE(view.received, QStringList{QStringLiteral("one")});
        QVERIFY(s.errorLog().contains("Type mismatch ShowInWindow"));
        QCOMPARE(s.chat, QStringList());
        QVERIFY(server.send(TenLf + bytes("*DSTAR*\nMESSAGE\ntwo\nN0CALL\0")));
        QTRY_COMPARE(view.received, (QStringList{"one", "two"}));
        QVERIFY(mcs().isConnected());
    }

    void refusedConnection()
    {
        RadioStation s(Settings);
        BridgeView view;
        quint16 port;
        {
            McsServer gone;
            port = gone.port();
        }
        mcs().logIn(login(port));
        QTRY_VERIFY(view.disconnected());
        QCOMPARE(view.statusText(), QStringLiteral("Trying to connect..|*** Error : Connection refused|Disconnected...|"));
        QCOMPARE(view.notices + view.failed, QStringList());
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

        RadioStation s(Settings);
        BridgeView view;
        mcs().ConnectTimer->setInterval(300);
        mcs().logIn(login(port));
        QVERIFY(!view.connected);
        QTRY_VERIFY_WITH_TIMEOUT(view.disconnected(), 3000);
        QCOMPARE(view.statusText(), QStringLiteral("Trying to connect..|*** Error : No answer from the server within 0.3 "
                                                   "seconds|Disconnected...|"));
        ::close(fd);
    }

    void portThatIsNoNumber_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("error");
        QTest::newRow("text") << "abc" << int(vb::errTypeMismatch);
        QTest::newRow("out of range") << "70000" << int(vb::errInvalidPropertyValue);
    }

    void portThatIsNoNumber()
    {
        QFETCH(QString, port);
        QFETCH(int, error);
        RadioStation s(Settings);
        BridgeView view;
        McsBridge::Login l = login(0);
        l.port = port;
        try {
            mcs().logIn(l);
            QFAIL("a port that is no port number must fail the login");
        } catch (const vb::VbError& e) {
            QCOMPARE(e.number(), error);
        }
        QVERIFY(view.disconnected());
    }
};

QTEST_MAIN(TestMcs)
#include "test_mcs.moc"
