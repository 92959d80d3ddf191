/*
 * Runs the serial connection to the radio, from opening the port to handing over received text.
 * Transmissions go to the port control, which answers with a ticket; a caller's callback waits in
 * a map under that ticket until the port reports the text written or dropped. Receive events
 * travel the other way: the text read is cut at line ends and handed on piece by piece to
 * HandleInput. The time and text of the last send kept here are what the echo filter later
 * compares. Port errors arrive as VbError exceptions, which connecting, disconnecting and
 * receiving turn into log entries and signals.
 */
#include "RadioLink.h"

#include <QCoreApplication>
#include <QPointer>

#include "Convert.h"
#include "Logs.h"
#include "Notices.h"
#include "Receive.h"
#include "SettingsStore.h"
#include "VbError.h"
#include "ini/INI.h"
#include "program/App.h"
#include "serial/MSComm.h"

namespace core {

RadioLink::RadioLink(QObject* parent)
    : QObject(parent)
    , m_port(new MSComm(this))
{
    setObjectName(QStringLiteral("RadioLink"));
    m_port->setObjectName(QStringLiteral("MSComm1"));
    // Both outcomes end in finished(), which removes the entry, so a ticket is answered at most
    // once.
    connect(m_port, &MSComm::OutputWritten, this, [this](quint64 ticket) { finished(ticket, true); });
    connect(m_port, &MSComm::OutputDropped, this, [this](quint64 ticket) { finished(ticket, false); });
    connect(m_port, &MSComm::OnComm, this, &RadioLink::OnComm);
    connect(m_port, &MSComm::PortLost, this, &RadioLink::PortLost);
}

RadioLink::~RadioLink()
{
    // The port goes with the link and says nothing more: every send still waited for is dropped.
    while (!m_done.empty())
        finished(m_done.begin()->first, false);
}

quint64 RadioLink::track(quint64 ticket, Done done)
{
    // Ticket 0 means nothing was queued, so no signal would ever take such an entry out again; an
    // empty callback is not stored because finished() calls what it finds.
    if (ticket && done)
        m_done.emplace(ticket, std::move(done));
    return ticket;
}

void RadioLink::finished(quint64 ticket, bool written)
{
    // Sends made without a callback have no entry, so their tickets end here.
    const auto it = m_done.find(ticket);
    if (it == m_done.end())
        return;
    // The callback is moved out and its entry erased before the call. It may therefore send again
    // and change m_done, and the destructor's loop gets a shorter map on each turn.
    const Done done = std::move(it->second);
    m_done.erase(it);
    done(written);
}

bool RadioLink::isOpen() const
{
    return m_port->PortOpen();
}

quint64 RadioLink::send(const QString& text, Done done)
{
    if (!m_port->PortOpen())
        return 0;
    const quint64 ticket = m_port->Output(text);
    // Reached only when Output has not thrown, so a failed send leaves the previous time standing.
    strtimesent = QDateTime::currentDateTime();
    return track(ticket, std::move(done));
}

quint64 RadioLink::sendRemembered(const QString& text)
{
    // Set before the text is queued, so the echo filter already has it when the radio sends the
    // text back.
    strDataToBeSent = text;
    return send(text);
}

quint64 RadioLink::write(const QString& text, Done done)
{
    return track(m_port->Output(text), std::move(done));
}

QString ConnectLine(const QString& callsign)
{
    // The numbers are filled into the literal before the callsign is joined to it, so a percent
    // sign in the callsign is not taken for a placeholder. Versions 1, 2 and 3 give "1.2.3".
    return callsign + QStringLiteral("> *** User connected using Kestrune version %1.%2.%3 ***\r")
                          .arg(app::major()).arg(app::minor()).arg(app::revision());
}

QString DisconnectLine(const QString& callsign)
{
    return callsign + QStringLiteral("> *** User disconnected! *** \r");
}

void TXSendData(const QString& strDataToBeSent)
{
    radio().send(strDataToBeSent);
}

namespace {

std::function<bool()>& beaconRunning()
{
    // A local static is built at first use, so the test can be installed at any point of the
    // program's start.
    static std::function<bool()> test;
    return test;
}

} // namespace

void setBeaconRunningTest(std::function<bool()> test)
{
    beaconRunning() = std::move(test);
}

bool RadioLink::Connect()
{
    // Both live outside the try so that the handler can report them. With commport "abc" the
    // conversion throws, and connectFailed carries "abc" with port number 0.
    QString commport;
    int portNumber = 0;
    try {
        strcallsign = Setting(keys::callsign);
        const QString baud = Setting(keys::baud);
        commport = Setting(keys::commport);
        if (SettingIs1(keys::ErrorLog))
            SaveLog(TimeText(), QStringLiteral("Connect"), strcallsign + QStringLiteral(" : ") + baud + QStringLiteral(" : ") + commport);
        MSComm& port = *m_port;
        // The control takes a new port number only while it is closed, so an open port is closed
        // before the setup.
        if (port.PortOpen())
            port.setPortOpen(false);
        portNumber = vb::CInt(commport);
        port.setCommPort(portNumber);
        // A baud setting of "9600" gives "9600,N,8,1": no parity, eight data bits, one stop bit.
        port.setSettings(baud + QStringLiteral(",N,8,1"));
        port.setDTREnable(false);
        port.setRTSEnable(true);
        port.setHandshaking(MSComm::comXOnXoff);
        // A threshold of 1 raises the receive event as soon as one character is there; at 0 OnComm
        // would get no receive events. The send threshold of 0 keeps transmit events off.
        port.setRThreshold(1);
        port.setSThreshold(0);
        port.setPortOpen(true);
    } catch (const vb::VbError& e) {
        emit connectFailed(e.number(), e.description(), portNumber, commport);
        // A bad port number or a setting that is no number is only signalled; other errors are
        // also logged.
        if (e.number() != vb::errInvalidPortNumber && e.number() != vb::errTypeMismatch)
            SaveLogIfEnabled(e.description(), QStringLiteral("cmdConnect"));
        return false;
    }
    emit connectedChanged(true);
    // The line carries the callsign box's text, which can differ from the setting read into
    // strcallsign above.
    sendRemembered(ConnectLine(callsign()));
    return true;
}

void RadioLink::Disconnect()
{
    try {
        // The first check is needed because calling an empty std::function throws; with no test
        // installed, no beacon counts as running.
        if (beaconRunning() && beaconRunning()()) {
            emit disconnectRefused();
            return;
        }
        if (SettingIs1(keys::ErrorLog))
            SaveLog(TimeText(), QStringLiteral("Disconnect"), QStringLiteral(" "));
        if (isOpen()) {
            // The port closes once the line has gone out; nothing sent after it goes out.
            write(DisconnectLine(callsign()));
            m_port->closeAfterOutput();
            // Announced at once, while the disconnect line may still be going out.
            emit connectedChanged(false);
        }
    } catch (const vb::VbError& e) {
        SaveLogIfEnabled(e.description(), QStringLiteral("cmdDisconnect"));
    }
}

void RadioLink::ClearCommsBuffer()
{
    // Setting the count to 0 empties the control's receive buffer.
    m_port->setInBufferCount(0);
}

namespace {

QString portEventText(int event)
{
    switch (event) {
    case MSComm::comEventBreak: return QStringLiteral("Break Error");
    case MSComm::comEventFrame: return QStringLiteral("Framing Error");
    case MSComm::comEventOverrun: return QStringLiteral("Data Lost");
    case MSComm::comEventRxOver: return QStringLiteral("Receive Buffer Overflow");
    case MSComm::comEventRxParity: return QStringLiteral("Parity Error");
    case MSComm::comEventTxFull: return QStringLiteral("Transmit Buffer Full");
    case MSComm::comEventDCB: return QStringLiteral("Unexpected Error");
    default: return QString();
    }
}

} // namespace

// The whole read is cut before its first piece is dispatched, so m_afterCr already describes the
// end of this read while the handlers run.
void RadioLink::OnComm()
{
    // A failure is logged and reported (the main window shows "On Comm :" and the description once
    // the event has returned, so reception goes on while the box is open).
    const auto failed = [this](const vb::VbError& e) {
        SaveLogIfEnabled(QStringLiteral(" On Comm Error "), e.description());
        emit receiveFailed(e.description());
    };
    try {
        const int event = m_port->CommEvent();
        if (event == MSComm::comEvReceive) {
            const QString text = m_port->Input();
            emit received(text);
            // setup.ini is looked at once for the whole read, not at every setting each line reads.
            const ini::ReadBatch batch;
            // Each line is dispatched on its own; a line whose dispatch fails does not take the
            // lines behind it in the same read with it.
            for (const QString& piece : CutAtLineEnds(text, m_afterCr)) {
                try {
                    HandleInput(piece);
                } catch (const vb::VbError& e) {
                    failed(e);
                }
            }
        } else {
            const QString text = portEventText(event);
            // Events without a text of their own leave the status bar as it is.
            if (!text.isEmpty())
                ShowStatus(text);
        }
    } catch (const vb::VbError& e) {
        failed(e);
    }
}

void RadioLink::PortLost(const QString& description)
{
    emit connectedChanged(false);
    ShowStatus(QStringLiteral("Radio connection lost, port closed: %1").arg(description));
    SaveLogIfEnabled(QStringLiteral(" On Comm Error "), description);
}

} // namespace core
