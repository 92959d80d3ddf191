#pragma once
// The radio link: the one owner of the serial port to the radio, of what was last sent and when, and
// of the station's own callsign as the main window's callsign box holds it. Windows and handlers
// transmit through it instead of reaching into the main window.
#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <map>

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

    QString strDataToBeSent; // the last text of the main window's own senders
    QDateTime strtimesent;   // when send() last wrote to the port; invalid until the first time
    QString strcallsign;     // the callsign read at Connect; the asking station while a query reply waits

signals:
    // Text read from the port at a receive event, before it is dispatched.
    void received(const QString& text);

private:
    quint64 track(quint64 ticket, Done done);
    void finished(quint64 ticket, bool written);

    MSComm* m_port;
    QString m_callsign;
    std::map<quint64, Done> m_done; // the sends whose caller waits to hear what became of them
};

// The station's radio link: one for the program, made at its first use; it outlives the windows.
RadioLink& radio();
// Ends the link (its port closes without a word); the next radio() makes a new one. Tests start
// each case with a fresh link this way.
void resetRadio();

} // namespace core
