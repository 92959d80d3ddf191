#pragma once
// The "MCS Bridge" window: one TCP connection to an outside MCS server. It logs in, keeps the link
// alive, forwards chat lines and captured positions to the server and shows (and, when asked,
// re-broadcasts on the radio) what the server sends.
#include <QString>
#include <QStringList>

#include "forms/Forms.h"
#include "gps/McsProtocol.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTcpSocket;
class QTimer;
class RichTextBox;

namespace gps {

class frmMcs : public forms::Form {
    Q_OBJECT
public:
    static constexpr const char* FormName = "frmMcs";
    // How long a connection attempt may take before it is given up.
    static constexpr int ConnectTimeoutMs = 15000;
    static constexpr int LoginResultQuietMs = 500;
    // setup.ini key holding the channel of this installation; the window reads it and never writes it.
    static constexpr const char* ChannelKey = "MCSCHANNEL";

    frmMcs();

    void Form_Load() override;
    void Form_Unload() override;

    QGroupBox* fraConnection;
    QLineEdit* txtIP;
    QLineEdit* txtPort;
    QLineEdit* txtUserName;
    QLineEdit* txtPassword;
    QLineEdit* txtChannel;
    QCheckBox* chkResponse;
    QCheckBox* chkMCStoTX;
    QPushButton* cmdConnect;
    QPushButton* cmdDisconnect;
    QPlainTextEdit* txtTX;
    RichTextBox* txtRX;
    QTcpSocket* sock1;
    QTimer* Timer1;        // the keep-alive, every 50 s while connected
    QTimer* ConnectTimer;  // gives up a connection attempt that does not complete (interval settable)
    // A login result without its NUL is taken as it stands once the server has been quiet this long
    // (interval settable).
    QTimer* LoginResultTimer;
    // Shows the next slice of a burst of received messages once the event loop has turned.
    QTimer* NextSliceTimer;

    QString strDataToBeSent; // the last text this window gave to the radio

    void cmdConnect_Click();
    void cmdDisconnect_Click();

    // Forwarding: both send only while the socket is connected and never queue anything.
    void SendMessageToMCS(const QString& text);
    void SendGPStoMCS(const QString& strMCSGPSLA, const QString& strMCSGPSLO, const QString& strMCSCallsign);
    // A server text in the main chat view, the chat log and, with "Re-Broadcast" ticked, on the radio.
    void ShowInWindow(const QString& strMessage);
    // A login result: shown in the status box; anything but "Login Success" ends the connection.
    void loginresult(const QString& dat);

    bool isConnected() const;
    // The keep-alive tick: a ping while connected.
    void Timer1_Timer();

private:
    void sock1_Connect();
    void sock1_DataArrival();
    void sock1_Close();
    void sock1_Error(const QString& description);
    void disconnectSteps();
    void showButtons(bool connected);
    void stopTimers();
    void status(const QString& line);
    void receivedMessage(const QString& message);
    void receivedMessages(const QStringList& messages);
    void showReceived();
    // Writes a message while connected; false when nothing was written.
    bool sendToServer(const QByteArray& message);

    McsReceiveBuffer m_received;
    QStringList m_toShow;   // received messages not shown yet, in order
    bool m_showing = false; // a slice is being shown
    bool m_inUse = false; // a connection is being made or held; socket events are ours to handle
};

} // namespace gps
