#pragma once
// The POP3-to-radio gateway: collects a station's mail on request and delivers it over the air.
#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QVariant>

#include "data/Data.h"

namespace services {
class Services;
}

namespace mailgw {

// Code 10: a request for the mail waiting at the POP3 gateway; the frame without CRs from its first field.
// Served only while the saved setting pop3enable (section Email) is exactly "1".
void RequestEmails(const QString& payload);

// The POP3 gateway: takes the requests heard on the air to its fetches (Pop3Service) and works off
// the delivery queue EmailTemp on the air, one message every three seconds, newest first. The
// delivery tick runs while the gateway window is loaded, shown or hidden: the wiring starts it when
// the window loads and stops it when the window unloads, and a request heard while the window is
// not loaded loads it hidden (requestHeard). It lives as long as the program.
class Pop3Gateway : public QObject {
    Q_OBJECT
public:
    // The program's one, owned by its services (services::Services).
    static Pop3Gateway& instance();

    // Serves one request: callsign ESC POP3 user ESC POP3 password ESC leave-copy flag. The fetch
    // runs beside the event loop (Pop3Service) and this returns at once; a request heard while
    // another is being served waits for it.
    void GetEmails(QString strEmailUser);
    // Sends the newest queued message; it leaves the queue once its frame's last byte has left the
    // device (see RadioLink::Done). No frame starts while the last one is still going out, nor while a request is
    // being served.
    void DeliveryTick();
    // Opens the queue and runs the delivery tick every 3000 ms from now on; stops it.
    void start();
    void stop();
    bool running() const { return Timer1.isActive(); }

    // The POP3 host handed to every fetch: the gateway window's box as it stands, saved or not.
    void setPop3Server(const QString& host) { m_pop3Server = host; }
    const QString& pop3Server() const { return m_pop3Server; }

    // Points a data control at the delivery queue as its writer, refreshed; returns it.
    static data::Adodc& QueueWriter(data::Adodc& a);

    QTimer Timer1;      // the delivery tick
    data::Adodc Adodc1; // the delivery tick's view of the queue
    // The last delivery frame built, CR included.
    QString strDataToBeSent;
    // Time allowed to reach the POP3 server, and for a whole fetch.
    int ConnectTimeoutMs = 30000;
    int ExchangeTimeoutMs = 120000;

    // The largest message, as the POP3 server lists it, whose delivery frame fits into the transmit
    // queue whole; a bigger one is left on the server.
    static qint64 largestMessage();
    static constexpr qint64 FrameReserve = 4096;

signals:
    // A queued message whose frame can never go on the air whole (told once; it stays queued).
    void tooBig(const QString& text);
    // A request is being taken: the gateway window is loaded (hidden when it was not loaded).
    void requestHeard();
    // A line for the gateway's activity log.
    void logLine(const QString& text);

private:
    friend class services::Services; // the one owner makes it
    Pop3Gateway();
    void deleteQueued(const QVariant& id);
    void deliveryDone(const QVariant& id, bool written);

    QString m_pop3Server;
    bool m_onAir = false;     // a delivery frame is still going out
    QVariant m_sentId;        // a message that went out whole and whose row could not be deleted yet
    QString m_lastTickError;  // a failing tick is logged once, not every three seconds
    QSet<qint64> m_tooBig;    // queued messages too big to send, told already
};

// The frames of the mail collection, CR included.
// Code 10: callsign ESC POP3 user ESC POP3 password ESC leave-copy flag ("1" or "0").
QString EmailCollectionRequestFrame(const QString& callsign, const QString& user, const QString& password,
                                    bool leaveCopy);
// Code 11: addressee ESC sender ESC subject ESC body ESC date. The body goes on one line: each LF
// becomes a blank and each CR is dropped.
QString EmailDeliveryFrame(const QString& callsign, const QString& from, const QString& subject,
                           const QString& body, const QString& date);
// Codes 12 and 13: the answer to a request, whether the mailbox held mail.
QString MailNoticeFrame(bool hasMail);

// A date and time in the system's general form (short date, long time, local time); empty when invalid.
QString GeneralDateText(const QDateTime& when);

} // namespace mailgw
