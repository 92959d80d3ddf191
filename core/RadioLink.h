#pragma once
// The radio link: the one owner of the serial port to the radio, of what was last sent and when, and
// of the station's own callsign as the main window's callsign box holds it. Windows and handlers
// transmit through it instead of reaching into the main window.
#include <QDateTime>
#include <QObject>
#include <QString>

class MSComm;

namespace core {

class RadioLink : public QObject {
    Q_OBJECT
public:
    explicit RadioLink(QObject* parent = nullptr);

    // The serial-port control (the main window's MSComm1).
    MSComm* port() const { return m_port; }
    bool isOpen() const;

    // TXSendData: writes the text unchanged while the port is open and records the time in
    // strtimesent; does nothing while it is closed. Port errors go to the caller.
    void send(const QString& text);
    // The main window's own senders (Send, Connect, the automatic reply, the query frames): the text
    // becomes strDataToBeSent, which the echo filter compares, then goes out through send().
    void sendRemembered(const QString& text);
    // The direct writers (beacons, the private-message window, the compose window): written as is,
    // neither remembered nor timed. Error 8012 while the port is closed.
    void write(const QString& text);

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
    MSComm* m_port;
    QString m_callsign;
};

// The main window's radio link (touching it loads the main window hidden when it is not loaded).
RadioLink& radio();

} // namespace core
