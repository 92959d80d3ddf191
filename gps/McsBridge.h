#pragma once
// The MCS bridge: one TCP connection to an outside MCS server. It logs in, keeps the link alive,
// forwards chat lines and captured positions to the server and reports what the server sends; the
// window "MCS Bridge" shows what it reports and asks it to log in and out.
#include <QObject>
#include <QString>
#include <QStringList>

#include "gps/McsProtocol.h"

class QTcpSocket;
class QTimer;

namespace gps {

class McsBridge : public QObject {
    Q_OBJECT
public:
    // How long a connection attempt may take before it is given up.
    static constexpr int ConnectTimeoutMs = 15000;
    // A login result without its NUL is taken as it stands once the server has been quiet this long.
    static constexpr int LoginResultQuietMs = 500;

    // What a login sends: the boxes of the bridge window.
    struct Login {
        QString host;
        QString port; // as typed: error 13 when it is no number, 380 when no port has that number
        QString userName;
        QString password;
        bool receiveData = true;
        QString channel;
    };

    explicit McsBridge(QObject* parent = nullptr);

    QTcpSocket* sock1;
    QTimer* Timer1;           // the keep-alive, every 50 s while connected
    QTimer* ConnectTimer;     // gives up a connection attempt that does not complete (interval settable)
    QTimer* LoginResultTimer; // completes a login result sent without its NUL (interval settable)
    QTimer* NextSliceTimer;   // shows the next slice of a burst once the event loop has turned
    QTimer* ReadMoreTimer;    // reads on once the event loop has turned, while the socket holds more

    // The most bytes read from the socket in one turn of the event loop. What a server sends in one
    // go (a burst of thousands of messages) is taken apart a part at a time, so the window never waits
    // for all of it; the rest stays in the socket until the next turn. Settable for tests.
    qint64 readChunk = 64 * 1024;

    // "Re-Broadcast": server texts also go out on the radio.
    bool reBroadcast = false;
    QString strDataToBeSent; // the last text the bridge gave to the radio

    // Log in: the status starts afresh with "Trying to connect..", then the connection is made anew.
    // Throws vb::VbError when the port is no port number; nothing is connected then.
    void logIn(const Login& login);
    // Log out: the keep-alive stops, the server is told, the connection closes.
    void logOut();
    // The bridge window closes: the connection ends without a word and nothing is left to show.
    void end();

    bool isConnected() const;
    // The keep-alive tick: a ping while connected.
    void Timer1_Timer();

    // Forwarding: both send only while the socket is connected and never queue anything.
    void SendMessageToMCS(const QString& text);
    void SendGPStoMCS(const QString& strMCSGPSLA, const QString& strMCSGPSLO, const QString& strMCSCallsign);
    // A server text in the main chat view (through core::notices()), the chat log and, with
    // reBroadcast, on the radio.
    void ShowInWindow(const QString& strMessage);
    // A login result: reported as a status line; anything but "Login Success" ends the connection.
    void loginresult(const QString& dat);

signals:
    // The status lines start afresh (Log in).
    void statusCleared();
    // One status line ("Connected to ...", "Login sent...", "Disconnected...", a login result).
    void status(const QString& line);
    // Connected (Log out can be used) or not (Log in can).
    void connectedChanged(bool connected);
    // A text the server sent, for the bridge's receive view.
    void received(const QString& text);
    // A message box without icon or title that must not hold up reception.
    void notice(const QString& prompt);
    // A failed Log out: "Error : " and the description, with the critical icon.
    void failed(const QString& prompt);

private:
    void sock1_Connect();
    void sock1_DataArrival();
    // Reads at most maxBytes of what the socket holds and queues the messages completed by them.
    void readArrival(qint64 maxBytes);
    // Reads all the socket still holds: the connection is ending and what came before is handled.
    void readRest();
    void sock1_Close();
    void sock1_Error(const QString& description);
    void disconnectSteps();
    void stopTimers();
    void receivedMessage(const QString& message);
    void receivedMessages(const QStringList& messages);
    void showReceived();
    // Writes a message while connected; false when nothing was written.
    bool sendToServer(const QByteArray& message);

    Login m_login;
    McsReceiveBuffer m_received;
    QStringList m_toShow;   // received messages not shown yet, in order
    bool m_showing = false; // a slice is being shown
    bool m_inUse = false;   // a connection is being made or held; socket events are ours to handle
};

// The program's bridge, owned by the program's services (services::Services); it outlives the
// windows.
McsBridge& mcs();

// Sends a position with its callsign while the bridge is connected.
void SendGPStoMCS(const QString& strMCSGPSLA, const QString& strMCSGPSLO, const QString& strMCSCallsign);
// Sends a chat line while the bridge is connected.
void SendMessageToMCS(const QString& text);

} // namespace gps
