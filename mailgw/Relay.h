#pragma once
// The SMTP relay gateway: relay frames received over the air go out as e-mail through the
// gateway's own SMTP account, and the asking station is answered on the air.
#include <QObject>
#include <QQueue>
#include <QString>
#include <QVariant>

class QTimer;

namespace mail {
class MailJob;
}

namespace services {
class Services;
}

namespace mailgw {

// A relay frame (begins with ESC): the whole received line, its ESC and line end included.
// Ignored unless relaying is on and the frame names this station as the gateway.
void ProcessEmail(const QString& line);

// Relays one mail: it joins the relay queue, is sent once the relays heard before it are done, and
// the asking station is then answered with the outcome ("sent", "not sent" or "failed"). Returns at
// once. Address: the recipient(s) as requested; From: the asking station's callsign; Reply: its reply
// address (line ends removed here).
void cmdSendEmaila(const QString& Address, const QString& Body, const QString& From, const QString& Subject,
                   QString Reply);

// The relays heard on the air, sent one at a time in the order they came, each exchange running
// beside the event loop (reception goes on meanwhile). Each request is kept in Data.db (EmailRelay)
// from the moment it is acknowledged until its outcome is known and its station was answered. It
// lives as long as the program; when the shutdown begins it stops, cancelling the relay in flight:
// what was not relayed stays kept, and the next start relays it (resume) and answers its station.
// Its progress goes to the status bar and the note of a relayed mail to the chat view, both through
// core::notices(); what went wrong goes to the e-mail error log (errorLog).
class RelayQueue : public QObject {
    Q_OBJECT
public:
    // The program's one, owned by its services (services::Services).
    static RelayQueue& instance();

    struct Relay {
        QString Address, Body, From, Subject, Reply;
        QVariant id;           // its row in EmailRelay
        bool restored = false; // kept by an earlier run of the program
    };
    // Keeps the request in Data.db; false (with why) when it could not be kept.
    static bool keep(Relay& relay, QString* why);
    void add(const Relay& relay);
    // The requests an earlier run acknowledged and did not relay join the queue, oldest first; they
    // go once the radio's port is open, so that their stations hear the outcome.
    void resume();
    // The request failed on this side (it could not be kept or built); the asking station is asked
    // to send it again.
    void failed(const QString& description);
    // Relays waiting behind the one in flight.
    int waiting() const { return int(m_waiting.size()); }
    bool busy() const { return m_job != nullptr; }

signals:
    // A relay ended and its station was answered.
    void relayed();
    // A text to append directly behind the e-mail error log's text; the log window is shown
    // without taking the keyboard focus.
    void errorLog(const QString& text);

private:
    friend class services::Services; // the one owner makes it
    RelayQueue();
    void next();
    // Builds the mail and starts its exchange; false when it ended at once (the station was answered).
    bool start(Relay relay);
    void finish();
    void stop();
    // The SMTP server refused the mail.
    void notSent(const QString& why);
    // The outcome is known: the request leaves Data.db.
    void forget(const Relay& relay);

    QQueue<Relay> m_waiting;
    mail::MailJob* m_job = nullptr;
    Relay m_current;
    QTimer* m_portWatch; // restored requests wait for the radio's port
};

// Records one relay in the gateway log (GatewayLog), through the gateway log's own data control.
// Returns why the row was not stored, empty when it was.
QString SaveGatewayLog(const QString& strEFrom, const QString& StrETo, const QString& strESu);

// The lines that follow every relayed body: the program's version and its home page.
QString RelayFooter();

// The mail exchange's time-outs for a relay (tests shorten them).
struct RelayTimeouts {
    int connectMs = 30000;
    int exchangeMs = 120000;
};
RelayTimeouts& relayTimeouts();

} // namespace mailgw
