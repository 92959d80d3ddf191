#include "McsBridge.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include "Convert.h"
#include "VbError.h"
#include "core/FrameChars.h"
#include "core/Logs.h"
#include "core/Notices.h"
#include "core/RadioLink.h"
#include "core/SettingsStore.h"
#include "ini/INI.h"
#include "program/FrameBudget.h"

using namespace core;

namespace gps {

namespace {

// The port box's text as a TCP port: error 13 when it is no number, 380 when no port has that number.
quint16 portNumber(const QString& text)
{
    const qint32 port = vb::CLng(text);
    if (port < 1 || port > 65535)
        throw vb::VbError(vb::errInvalidPropertyValue);
    return quint16(port);
}

QTimer* namedTimer(QObject* parent, const char* name, int interval, bool singleShot)
{
    auto* t = new QTimer(parent);
    t->setObjectName(QString::fromLatin1(name));
    t->setInterval(interval);
    t->setSingleShot(singleShot);
    return t;
}

} // namespace

McsBridge::McsBridge(QObject* parent)
    : QObject(parent)
    , sock1(new QTcpSocket(this))
    , Timer1(namedTimer(this, "Timer1", 50000, false))
    , ConnectTimer(namedTimer(this, "ConnectTimer", ConnectTimeoutMs, true))
    , LoginResultTimer(namedTimer(this, "LoginResultTimer", LoginResultQuietMs, true))
    , NextSliceTimer(namedTimer(this, "NextSliceTimer", 0, true))
    , ReadMoreTimer(namedTimer(this, "ReadMoreTimer", 0, true))
{
    sock1->setObjectName(QStringLiteral("sock1"));
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1_Timer(); });
    connect(ConnectTimer, &QTimer::timeout, this, [this] {
        sock1_Error(QStringLiteral("No answer from the server within %1 seconds").arg(ConnectTimer->interval() / 1000.0));
    });
    connect(NextSliceTimer, &QTimer::timeout, this, [this] { showReceived(); });
    connect(ReadMoreTimer, &QTimer::timeout, this, [this] {
        if (m_inUse)
            sock1_DataArrival();
    });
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

bool McsBridge::isConnected() const
{
    return sock1->state() == QAbstractSocket::ConnectedState;
}

void McsBridge::stopTimers()
{
    Timer1->stop();
    ConnectTimer->stop();
    LoginResultTimer->stop();
    ReadMoreTimer->stop();
}

bool McsBridge::sendToServer(const QByteArray& message)
{
    if (!isConnected())
        return false;
    return sock1->write(message) == message.size();
}

void McsBridge::logIn(const Login& login)
{
    emit statusCleared();
    emit status(QStringLiteral("Trying to connect.."));
    m_inUse = false;
    stopTimers();
    sock1->abort();
    m_received.clear();
    const quint16 port = portNumber(login.port);
    m_login = login;
    m_inUse = true;
    ConnectTimer->start();
    sock1->connectToHost(login.host, port);
}

void McsBridge::sock1_Connect()
{
    ConnectTimer->stop();
    emit status(QStringLiteral("Connected to ") + sock1->peerAddress().toString());
    const QByteArray login = McsLogin(m_login.userName, m_login.password, m_login.receiveData, m_login.channel);
    if (!sendToServer(login)) {
        emit notice(QStringLiteral("Error : ") + sock1->errorString());
        disconnectSteps();
        return;
    }
    emit status(QStringLiteral("Login sent..."));
    emit connectedChanged(true);
    Timer1->start();
}

void McsBridge::Timer1_Timer()
{
    sendToServer(McsPing());
}

void McsBridge::sock1_DataArrival()
{
    readArrival(readChunk);
    if (sock1->bytesAvailable() > 0)
        ReadMoreTimer->start();
}

void McsBridge::readArrival(qint64 maxBytes)
{
    const McsReceiveBuffer::Result r = m_received.append(sock1->read(maxBytes));
    if (r.overflowed)
        emit status(QStringLiteral("*** Error : more than 1 MiB from the server without a message end; it was dropped"));
    if (m_received.holdsLoginResult())
        LoginResultTimer->start(); // the rest of it may still come
    else
        LoginResultTimer->stop();
    receivedMessages(r.messages);
}

void McsBridge::receivedMessages(const QStringList& messages)
{
    m_toShow.append(messages);
    if (!NextSliceTimer->isActive())
        showReceived(); // else the slice due next shows them after those before them
}

void McsBridge::showReceived()
{
    // A burst of thousands of messages is shown a frame's worth at a time; between the slices the
    // windows paint once and input, timers and the radio are served. Messages keep their order.
    if (m_showing)
        return; // a handler ran a nested event loop (a modal box): the slice below goes on with the queue
    // The slice takes its time from the frame's budget it shares with the chat view's slices.
    app::FrameBudget& budget = app::frameBudget();
    const qint64 left = budget.leftNs();
    if (left <= 0) {
        NextSliceTimer->start(budget.msToNextFrame());
        return;
    }
    m_showing = true;
    QElapsedTimer slice;
    slice.start();
    const ini::ReadBatch settings; // setup.ini is looked at once for the slice, not for every message
    while (!m_toShow.isEmpty() && slice.nsecsElapsed() < left)
        receivedMessage(m_toShow.takeFirst());
    budget.spend(slice.nsecsElapsed());
    if (!m_toShow.isEmpty())
        NextSliceTimer->start(0);
    m_showing = false;
}

void McsBridge::receivedMessage(const QString& message)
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
    emit this->received(received.text);
    try {
        ShowInWindow(received.text);
    } catch (const vb::VbError& e) {
        // What the server sends never stops the link; the failure is logged.
        SaveLogIfEnabled(e.description(), QStringLiteral("ShowInWindow"));
    }
}

void McsBridge::ShowInWindow(const QString& strMessage)
{
    const QString line =
        (SettingIs1(keys::txtime) ? TimeText() + QLatin1Char(' ') : QString()) + QStringLiteral("(MCS) ") + strMessage;
    // An unreadable colour fails before anything changes.
    AddChatLine(line + QStringLiteral("\r\n"), keys::TXcolour.key());
    WriteChatLog(line);
    if (reBroadcast) {
        // The server's text goes out as one line of its own: it never ends early or starts a frame.
        strDataToBeSent = FieldForAir(strMessage) + QLatin1Char('\r');
        radio().send(strDataToBeSent);
    }
}

void McsBridge::loginresult(const QString& dat)
{
    try {
        const QString result = McsLoginResultField(dat);
        emit status(result);
        if (!McsLoginAccepted(result))
            disconnectSteps();
    } catch (const vb::VbError& e) {
        emit notice(e.description());
    }
}

void McsBridge::logOut()
{
    stopTimers();
    m_inUse = false;
    if (isConnected() && sock1->write(McsLogout()) < 0)
        emit failed(QStringLiteral("Error : ") + sock1->errorString());
    emit status(QStringLiteral("Logged out..."));
    sock1->close();
    m_received.clear();
    emit connectedChanged(false);
}

void McsBridge::end()
{
    m_inUse = false;
    m_toShow.clear();
    NextSliceTimer->stop();
    stopTimers();
    sock1->abort();
    m_received.clear();
    reBroadcast = false;
}

void McsBridge::disconnectSteps()
{
    m_inUse = false;
    stopTimers();
    emit status(QStringLiteral("Disconnected..."));
    sock1->close();
    m_received.clear();
    emit connectedChanged(false);
}

void McsBridge::sock1_Close()
{
    // What the socket still holds came before the close; a login result the server sent without its
    // NUL just before it closed is complete now.
    readRest();
    receivedMessages(m_received.flush());
    if (m_inUse)
        disconnectSteps();
}

void McsBridge::readRest()
{
    ReadMoreTimer->stop();
    while (m_inUse && sock1->bytesAvailable() > 0)
        readArrival(sock1->bytesAvailable());
}

void McsBridge::sock1_Error(const QString& description)
{
    readRest(); // what came before the error is handled first, as it was when it came
    emit status(QStringLiteral("*** Error : ") + description);
    sock1->abort();
    disconnectSteps();
}

void McsBridge::SendMessageToMCS(const QString& text)
{
    if (!isConnected())
        return; // every shown line comes here; without a server nothing is built
    sendToServer(McsMessage(text, radio().callsign()));
}

void McsBridge::SendGPStoMCS(const QString& strMCSGPSLA, const QString& strMCSGPSLO, const QString& strMCSCallsign)
{
    try {
        sendToServer(McsGpsDataFromPositions(strMCSGPSLA, strMCSGPSLO, strMCSCallsign));
    } catch (const vb::VbError&) {
        return; // a position that does not convert is not sent
    }
}

void SendGPStoMCS(const QString& strMCSGPSLA, const QString& strMCSGPSLO, const QString& strMCSCallsign)
{
    mcs().SendGPStoMCS(strMCSGPSLA, strMCSGPSLO, strMCSCallsign);
}

void SendMessageToMCS(const QString& text)
{
    mcs().SendMessageToMCS(text);
}

} // namespace gps
