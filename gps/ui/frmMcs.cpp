#include "frmMcs.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTcpSocket>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

#include "Convert.h"
#include "VbError.h"
#include "core/ui/Chat.h"
#include "core/FrameChars.h"
#include "core/Logs.h"
#include "core/RadioLink.h"
#include "core/SettingsStore.h"
#include "forms/MsgBox.h"
#include "forms/RichTextBox.h"

using namespace core;

namespace gps {

KESTRUNE_REGISTER_FORM(frmMcs)

namespace {

const QString CrLf = QStringLiteral("\r\n");

QString setting(const char* key)
{
    return Setting(QString::fromLatin1(key));
}

// The port box's text as a TCP port: error 13 when it is no number, 380 when no port has that number.
quint16 portNumber(const QString& text)
{
    const qint32 port = vb::CLng(text);
    if (port < 1 || port > 65535)
        throw vb::VbError(vb::errInvalidPropertyValue);
    return quint16(port);
}

} // namespace

frmMcs::frmMcs()
    : forms::Form(QString::fromLatin1(FormName))
{
    setWindowTitle(QStringLiteral("MCS Bridge"));

    auto named = [](QWidget* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    // Created in the order of the layout, top to bottom and left to right, which is the Tab order.
    fraConnection = new QGroupBox(QStringLiteral("MCS Connection Details"), this);
    fraConnection->setObjectName(QStringLiteral("fraConnection"));
    txtIP = new QLineEdit(fraConnection);
    txtPort = new QLineEdit(QStringLiteral("82"), fraConnection);
    txtUserName = new QLineEdit(fraConnection);
    txtPassword = new QLineEdit(fraConnection);
    txtPassword->setEchoMode(QLineEdit::Password);
    txtPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42")); // "*"
    txtChannel = new QLineEdit(fraConnection);
    txtChannel->setEnabled(false);
    chkResponse = new QCheckBox(QStringLiteral("Receive Data"), fraConnection);
    chkMCStoTX = new QCheckBox(QStringLiteral("Re-Broadcast"), fraConnection);
    chkMCStoTX->setToolTip(
        QStringLiteral("If enabled all received data from MCS will be re-broadcast to the connected Dstar Radio"));
    cmdConnect = new QPushButton(QStringLiteral("Log in"), this);
    cmdDisconnect = new QPushButton(QStringLiteral("Log out"), this);
    txtTX = new QPlainTextEdit(this);
    txtTX->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtTX->setEnabled(false);
    txtRX = new RichTextBox(this);
    txtRX->setReadOnly(true);
    named(txtIP, "txtIP");
    named(txtPort, "txtPort");
    named(txtUserName, "txtUserName");
    named(txtPassword, "txtPassword");
    named(txtChannel, "txtChannel");
    named(chkResponse, "chkResponse");
    named(chkMCStoTX, "chkMCStoTX");
    named(cmdConnect, "cmdConnect");
    named(cmdDisconnect, "cmdDisconnect");
    named(txtTX, "txtTX");
    named(txtRX, "txtRX");

    auto* details = new QGridLayout(fraConnection);
    auto row = [&](int r, int column, const QString& caption, QWidget* box) {
        auto* label = new QLabel(caption, fraConnection);
        label->setBuddy(box);
        details->addWidget(label, r, column);
        details->addWidget(box, r, column + 1);
    };
    row(0, 0, QStringLiteral("Server"), txtIP);
    row(0, 2, QStringLiteral("Port"), txtPort);
    row(1, 0, QStringLiteral("User Name"), txtUserName);
    row(1, 2, QStringLiteral("Password"), txtPassword);
    row(2, 0, QStringLiteral("Channel"), txtChannel);
    details->addWidget(chkResponse, 3, 1);
    details->addWidget(chkMCStoTX, 3, 3);
    details->setColumnStretch(1, 3);
    details->setColumnStretch(3, 1);
    txtPort->setMaximumWidth(txtPort->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 8 + 16);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdConnect);
    buttons->addWidget(cmdDisconnect);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fraConnection);
    layout->addLayout(buttons);
    layout->addWidget(txtTX, 1);
    auto* rxLabel = new QLabel(QStringLiteral("MCS Receive"), this);
    rxLabel->setBuddy(txtRX);
    layout->addWidget(rxLabel);
    layout->addWidget(txtRX, 2);
    resize(480, 520);

    sock1 = new QTcpSocket(this);
    sock1->setObjectName(QStringLiteral("sock1"));
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(50000);
    ConnectTimer = new QTimer(this);
    ConnectTimer->setObjectName(QStringLiteral("ConnectTimer"));
    ConnectTimer->setSingleShot(true);
    ConnectTimer->setInterval(ConnectTimeoutMs);
    LoginResultTimer = new QTimer(this);
    LoginResultTimer->setObjectName(QStringLiteral("LoginResultTimer"));
    LoginResultTimer->setSingleShot(true);
    LoginResultTimer->setInterval(LoginResultQuietMs);

    chkResponse->setChecked(true);
    showButtons(false);
    txtIP->setFocus();

    connect(cmdConnect, &QPushButton::clicked, this, [this] { cmdConnect_Click(); });
    connect(cmdDisconnect, &QPushButton::clicked, this, [this] { cmdDisconnect_Click(); });
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1_Timer(); });
    connect(ConnectTimer, &QTimer::timeout, this, [this] {
        sock1_Error(QStringLiteral("No answer from the server within %1 seconds")
                        .arg(ConnectTimer->interval() / 1000.0));
    });
    NextSliceTimer = new QTimer(this);
    NextSliceTimer->setObjectName(QStringLiteral("NextSliceTimer"));
    NextSliceTimer->setSingleShot(true);
    NextSliceTimer->setInterval(0);
    connect(NextSliceTimer, &QTimer::timeout, this, [this] { showReceived(); });
    connect(LoginResultTimer, &QTimer::timeout, this, [this] { receivedMessages(m_received.flush()); });
    connect(sock1, &QTcpSocket::connected, this, [this] {
        if (m_inUse)
            sock1_Connect();
    });
    connect(sock1, &QTcpSocket::readyRead, this, [this] {
        if (m_inUse)
            sock1_DataArrival();
        else
            sock1->readAll(); // left over from a connection already ended
    });
    connect(sock1, &QTcpSocket::disconnected, this, [this] {
        if (m_inUse)
            sock1_Close();
    });
    connect(sock1, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // The server closing the connection is the Close event (disconnected follows), not an error.
        if (m_inUse && error != QAbstractSocket::RemoteHostClosedError)
            sock1_Error(sock1->errorString());
    });
}

void frmMcs::Form_Load()
{
    // The channel is a value of the installation: read here, never written by this window.
    txtChannel->setText(setting(ChannelKey));
    try {
        txtIP->setText(setting("MCSIP"));
        txtPort->setText(setting("MCSPORT"));
        txtUserName->setText(setting("MCSUSERNAME"));
        txtPassword->setText(ReadPassword(QStringLiteral("MCSPASSWORD")));
        const qint16 tick = vb::CInt(setting("MCStoTX"));
        if (tick != 0 && tick != 1)
            throw vb::VbError(vb::errInvalidPropertyValue);
        chkMCStoTX->setChecked(tick == 1);
    } catch (const vb::VbError&) {
        // A setting that cannot be read stops the load there; the boxes after it keep their text.
    }
}

void frmMcs::Form_Unload()
{
    // Closing the window ends the connection; what was still to be shown goes with the window.
    m_inUse = false;
    m_toShow.clear();
    NextSliceTimer->stop();
    stopTimers();
    sock1->abort();
}

bool frmMcs::isConnected() const
{
    return sock1->state() == QAbstractSocket::ConnectedState;
}

void frmMcs::stopTimers()
{
    Timer1->stop();
    ConnectTimer->stop();
    LoginResultTimer->stop();
}

void frmMcs::showButtons(bool connected)
{
    cmdConnect->setEnabled(!connected);
    cmdDisconnect->setEnabled(connected);
}

void frmMcs::status(const QString& line)
{
    QTextCursor c(txtTX->document());
    c.movePosition(QTextCursor::End);
    c.insertText(line + CrLf);
    txtTX->verticalScrollBar()->setValue(txtTX->verticalScrollBar()->maximum());
}

bool frmMcs::sendToServer(const QByteArray& message)
{
    if (!isConnected())
        return false;
    return sock1->write(message) == message.size();
}

void frmMcs::cmdConnect_Click()
{
    try {
        WriteSetting(QStringLiteral("MCSIP"), txtIP->text());
        WriteSetting(QStringLiteral("MCSPORT"), txtPort->text());
        WriteSetting(QStringLiteral("MCSUSERNAME"), txtUserName->text());
        WriteSetting(QStringLiteral("MCSPASSWORD"), txtPassword->text());
        WriteSetting(QStringLiteral("MCStoTX"), chkMCStoTX->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
        txtTX->clear();
        status(QStringLiteral("Trying to connect.."));

        m_inUse = false;
        stopTimers();
        sock1->abort();
        m_received.clear();
        const QString host = txtIP->text();
        const quint16 port = portNumber(txtPort->text());
        m_inUse = true;
        ConnectTimer->start();
        sock1->connectToHost(host, port);
    } catch (const vb::VbError& e) {
        forms::MsgBox(QStringLiteral("Error : ") + e.description(), forms::vbCritical);
        showButtons(false);
    }
}

void frmMcs::sock1_Connect()
{
    ConnectTimer->stop();
    status(QStringLiteral("Connected to ") + sock1->peerAddress().toString());
    const QByteArray login =
        McsLogin(txtUserName->text(), txtPassword->text(), chkResponse->isChecked(), txtChannel->text());
    if (!sendToServer(login)) {
        forms::Notice(QStringLiteral("Error : ") + sock1->errorString());
        disconnectSteps();
        return;
    }
    status(QStringLiteral("Login sent..."));
    showButtons(true);
    Timer1->start();
}

void frmMcs::Timer1_Timer()
{
    sendToServer(McsPing());
}

void frmMcs::sock1_DataArrival()
{
    const McsReceiveBuffer::Result r = m_received.append(sock1->readAll());
    if (r.overflowed)
        status(QStringLiteral("*** Error : more than 1 MiB from the server without a message end; it was dropped"));
    if (m_received.holdsLoginResult())
        LoginResultTimer->start(); // the rest of it may still come
    else
        LoginResultTimer->stop();
    receivedMessages(r.messages);
}

void frmMcs::receivedMessages(const QStringList& messages)
{
    m_toShow.append(messages);
    showReceived();
}

void frmMcs::showReceived()
{
    // A burst of thousands of messages is shown a frame's worth at a time; between the slices the
    // window paints once and input, timers and the radio are served. Messages keep their order.
    if (m_showing)
        return; // a handler yielded: the slice running below goes on with the queue
    m_showing = true;
    const QScreen* shown = screen();
    const qreal rate = shown ? shown->refreshRate() : 60;
    const qint64 frameNs = rate > 0 ? qint64(1e9 / rate) : 16666667;
    QElapsedTimer slice;
    slice.start();
    while (!m_toShow.isEmpty()) {
        if (slice.nsecsElapsed() >= frameNs) {
            NextSliceTimer->start();
            break;
        }
        receivedMessage(m_toShow.takeFirst());
    }
    m_showing = false;
}

void frmMcs::receivedMessage(const QString& message)
{
    const McsReceived received = ParseMcsReceived(message);
    if (received.kind == McsReceived::Ignored)
        return;
    if (received.kind == McsReceived::LoginResult) {
        if (!m_inUse)
            return; // the connection it answers has ended
        loginresult(received.text);
        if (!m_inUse)
            m_toShow.clear(); // the login was refused: what followed it is not for us
        return;
    }
    QTextCursor c(txtRX->document());
    c.movePosition(QTextCursor::End);
    c.insertText(viewText(QStringLiteral("From MCS: ") + received.text + CrLf));
    txtRX->setTextCursor(c);
    try {
        ShowInWindow(received.text);
    } catch (const vb::VbError& e) {
        // What the server sends never stops the link; the failure is logged.
        SaveLogIfEnabled(e.description(), QStringLiteral("ShowInWindow"));
    }
}

void frmMcs::ShowInWindow(const QString& strMessage)
{
    const QString line = (SettingIs1(QStringLiteral("txtime")) ? TimeText() + QLatin1Char(' ') : QString())
        + QStringLiteral("(MCS) ") + strMessage;
    ChatAppend(line + CrLf, QStringLiteral("TXcolour"));
    WriteChatLog(line);
    if (chkMCStoTX->isChecked()) {
        // The server's text goes out as one line of its own: it never ends early or starts a frame.
        strDataToBeSent = FieldForAir(strMessage) + QLatin1Char('\r');
        radio().send(strDataToBeSent);
    }
}

void frmMcs::loginresult(const QString& dat)
{
    try {
        const QString result = McsLoginResultField(dat);
        status(result);
        if (!McsLoginAccepted(result))
            disconnectSteps();
    } catch (const vb::VbError& e) {
        forms::Notice(e.description());
    }
}

void frmMcs::cmdDisconnect_Click()
{
    stopTimers();
    m_inUse = false;
    if (isConnected() && sock1->write(McsLogout()) < 0)
        forms::MsgBox(QStringLiteral("Error : ") + sock1->errorString(), forms::vbCritical);
    status(QStringLiteral("Logged out..."));
    sock1->close();
    m_received.clear();
    showButtons(false);
}

void frmMcs::disconnectSteps()
{
    m_inUse = false;
    stopTimers();
    status(QStringLiteral("Disconnected..."));
    sock1->close();
    m_received.clear();
    showButtons(false);
}

void frmMcs::sock1_Close()
{
    // A login result the server sent without its NUL just before it closed is complete now.
    receivedMessages(m_received.flush());
    if (m_inUse)
        disconnectSteps();
}

void frmMcs::sock1_Error(const QString& description)
{
    status(QStringLiteral("*** Error : ") + description);
    sock1->abort();
    disconnectSteps();
}

void frmMcs::SendMessageToMCS(const QString& text)
{
    sendToServer(McsMessage(text, radio().callsign()));
}

void frmMcs::SendGPStoMCS(const QString& strMCSGPSLA, const QString& strMCSGPSLO, const QString& strMCSCallsign)
{
    try {
        const QByteArray message = McsGpsDataFromPositions(strMCSGPSLA, strMCSGPSLO, strMCSCallsign);
        sendToServer(message);
    } catch (const vb::VbError&) {
        return; // a position that does not convert is not sent
    }
    QCoreApplication::processEvents();
}

} // namespace gps
