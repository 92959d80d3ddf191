#pragma once
// The POP3 gateway's fetches: one request at a time, each exchange running beside the event loop,
// the fetched mail queued in EmailTemp part by part while the connection waits (each part a short
// store, so the window never stands still) and removed from the server only once it is all safely
// queued. A message too big to go on the air whole is neither fetched nor removed; it is reported.
// A request that removes the mail remembers what it queued (EmailQueued, by the server's unique
// ids) until the server has deleted it, so a deletion that did not complete never has it queued
// twice; a leave-copy request delivers whatever the server holds. The service lives as long as the
// program; the gateway window shows what it reports and may come and go (a fetch whose window was
// closed still queues what it fetched, and the queue is delivered when the window is loaded again).
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QQueue>
#include <QVariantList>

#include <functional>
#include <memory>
#include <QStringList>

namespace mail {
class EmailBundle;
class MailJob;
} // namespace mail

namespace services {
class Services;
}

namespace mailgw {

class Pop3Service : public QObject {
    Q_OBJECT
public:
    // The program's one, owned by its services (services::Services).
    static Pop3Service& instance();

    // One request: the fields callsign, POP3 user, POP3 password, leave-copy flag; the POP3 host as
    // the gateway window held it when the request was heard; the time-outs.
    struct Request {
        QStringList fields;
        QString host;
        int connectMs = 30000;
        int exchangeMs = 120000;
        // A message the server lists as bigger than this is left on the server (0: no bound).
        qint64 maxMessageBytes = 0;
    };
    // Requests that may wait while one is served; more are turned away.
    static constexpr int MaxWaitingRequests = 8;
    // Serves the request now, or after those heard before it. False when too many wait already (or
    // the program is closing): the request is not served.
    bool add(const Request& request);
    bool serving() const { return m_job != nullptr; }

signals:
    // A line for the gateway's activity log.
    void logLine(const QString& text);
    // A fetch succeeded with this many new messages (the "Just sent" label).
    void fetched(int count);
    // A request is being served, or none any longer.
    void servingChanged(bool serving);
    // A request was served (whatever its outcome).
    void served();
    // A text to append directly behind the e-mail error log's text (a failed fetch, mail that could
    // not be queued); the log window is shown without taking the keyboard focus.
    void errorLog(const QString& text);

private:
    friend class services::Services; // the one owner makes it
    Pop3Service();
    void next();
    bool start(const Request& request);
    void finish();
    void stop();
    // What the fetch being served has done, kept on the exchange's thread while it runs.
    struct Fetch {
        bool noticeSent = false;
        int count = 0;        // messages fetched
        bool keptAll = false; // its last part was queued: the mail may go from the server
    };
    // One part of the fetched mail, on the exchange's thread: the notice before the first, then the
    // part into the queue (and, for a request that removes the mail, its ids into EmailQueued) in one
    // transaction on a connection of its own. True when the part is safe in the queue, so the fetch
    // may go on and the mail may go from the server.
    bool queuePart(const Request& request, Fetch& fetch, const QString& path, const mail::EmailBundle& part);
    // Runs a report on the service's thread (unless the program is closing by then).
    void post(const std::function<void()>& report);
    // The server has deleted the mail of the request just served: the mailbox's remembered ids go.
    void forgetRemoved();

    QQueue<Request> m_waiting;
    mail::MailJob* m_job = nullptr;
    Request m_current;
    std::shared_ptr<Fetch> m_fetch; // read once its exchange has ended
    QPointer<QThread> m_forgetting;
};

} // namespace mailgw
