#pragma once
// The radio link: the one owner of the serial port to the radio and of everything it receives, of what
// was last sent and when, and of the station's own callsign as the main window's callsign box holds
// it. It opens and closes the port (Connect, Disconnect, a lost device), reads what arrives, cuts it
// at line ends and hands each piece to the dispatcher (Receive.h). It reports by signals; the main
// window shows what it reports and calls it. Windows and handlers transmit through it.
#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <map>

#include "Receive.h"

class MSComm;

namespace core {

class RadioLink : public QObject {
    Q_OBJECT
public:
    explicit RadioLink(QObject* parent = nullptr);
    ~RadioLink() override;

    // The serial-port control (the main window's MSComm1).
    MSComm* port() const { return m_port; }
    bool isOpen() const;

    // Told once what became of a send: true when its last byte has left the device (the driver's
    // pending output no longer holds it, where the device can tell), false when the port closed or
    // failed first (or the link went away).
    using Done = std::function<void(bool written)>;

    // Every send returns at once: the text joins the port's transmit queue and goes out whole, after
    // what was sent before it. The result is the send's ticket (see MSComm's OutputWritten and
    // OutputDropped), 0 when nothing was queued; `done` is called only for a ticket.
    //
    // TXSendData: queues the text unchanged while the port is open and records the time in
    // strtimesent; does nothing while it is closed. Port errors go to the caller.
    quint64 send(const QString& text, Done done = {});
    // The main window's own senders (Send, Connect, the automatic reply, the query frames): the text
    // becomes strDataToBeSent, which the echo filter compares, then goes out through send().
    quint64 sendRemembered(const QString& text);
    // The direct writers (beacons, the private-message window, the compose window): written as is,
    // neither remembered nor timed. Error 8012 while the port is closed.
    quint64 write(const QString& text, Done done = {});

    // The own callsign: the callsign box's text at this moment.
    QString callsign() const { return m_callsign; }
    void setCallsign(const QString& callsign) { m_callsign = callsign; }

    // Connect: reads callsign (into strcallsign), baud and commport, logs "Connect" when the error log
    // is on, closes the port when it is open (nothing is sent), sets the port up and opens it, then
    // announces the station with the connect line. A failure ends it at that step and is reported by
    // connectFailed (other errors than 8002 and 13 are logged here). True when the port opened.
    bool Connect();
    // Disconnect: refused while a beacon runs (disconnectRefused, nothing logged); otherwise logs
    // "Disconnect" when the error log is on, and when the port is open the disconnect line goes
    // straight to it (not timed) and the port closes once the line has gone out.
    void Disconnect();
    // Tools > Clear Comms Buffer: discards what the port received and nobody has read yet; the
    // dispatcher's buffer is not touched.
    void ClearCommsBuffer();

    QString strDataToBeSent; // the last text of the main window's own senders
    QDateTime strtimesent;   // when send() last wrote to the port; invalid until the first time
    QString strcallsign;     // the callsign read at Connect; the asking station while a query reply waits
    QString RXBuffer;        // the dispatcher's buffer: text received since the last dispatched line
    ReceiveHandlers receiveHandlers; // the dispatcher's handlers (setReceiveHandlers)
    DispatchWatcher dispatchWatcher; // who watches the dispatcher (setDispatchWatcher)

signals:
    // Text read from the port at a receive event, before it is dispatched.
    void received(const QString& text);
    // Connect opened the port (true); Disconnect or a lost device closed it (false).
    void connectedChanged(bool connected);
    // Connect failed with this error (8002: no such port, 8005: another program has the device, 13: a
    // setting that is no number; port()->OpenFault() says why the port did not open); portNumber and
    // commport are what it had read by then.
    void connectFailed(int number, const QString& description, int portNumber, const QString& commport);
    // Disconnect was refused because a beacon runs; the port stays open.
    void disconnectRefused();
    // Handling a received text failed (the error's description); reception goes on. Logged already.
    void receiveFailed(const QString& description);

private:
    // The port's event: received text goes to the dispatcher, an error reason to the status bar.
    void OnComm();
    // The device went away: the port is closed already.
    void PortLost(const QString& description);
    quint64 track(quint64 ticket, Done done);
    void finished(quint64 ticket, bool written);

    MSComm* m_port;
    QString m_callsign;
    std::map<quint64, Done> m_done; // the sends whose caller waits to hear what became of them
    bool m_afterCr = false; // the last piece handed to the dispatcher ended in CR (see CutAtLineEnds)
};

// The announcement lines (callsign = the own callsign at that moment).
QString ConnectLine(const QString& callsign);    // callsign + "> *** User connected using Kestrune version x.y.z ***" + CR
QString DisconnectLine(const QString& callsign); // callsign + "> *** User disconnected! *** " + CR

// Disconnect refuses while this test says a beacon runs (true); the beacon windows install it.
void setBeaconRunningTest(std::function<bool()> test);

// TXSendData: the radio link's send() (writes the text unchanged while the port is open and records
// the time; nothing while it is closed).
void TXSendData(const QString& strDataToBeSent);

// The station's radio link: one for the program, owned by its services (services::Services); it
// outlives the windows.
RadioLink& radio();

} // namespace core
