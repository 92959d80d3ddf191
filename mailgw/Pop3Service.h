#pragma once
// The POP3 gateway's fetches: one request at a time, each exchange running beside the event loop,
// the fetched mail queued in EmailTemp while the connection waits and removed from the server only
// once it is safely queued. The service lives as long as the program; the gateway window shows what
// it reports and may come and go (a fetch whose window was closed still queues what it fetched, and
// the queue is delivered when the window is loaded again).
#include <QObject>
#include <QQueue>
#include <QStringList>

namespace mail {
class EmailBundle;
class MailJob;
} // namespace mail

namespace mailgw {

class Pop3Service : public QObject {
    Q_OBJECT
public:
    static Pop3Service& instance();

    // One request: the fields callsign, POP3 user, POP3 password, leave-copy flag; the POP3 host as
    // the gateway window held it when the request was heard; the time-outs.
    struct Request {
        QStringList fields;
        QString host;
        int connectMs = 30000;
        int exchangeMs = 120000;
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
    Pop3Service();
    void next();
    bool start(const Request& request);
    void finish();
    void stop();
    // The notice, then the whole bundle into the queue and its ids into EmailQueued in one
    // transaction. True when the mail is safe in the queue (or there was none), so it may go from
    // the server.
    bool queueMail(const Request& request, const mail::EmailBundle& bundle);

    QQueue<Request> m_waiting;
    mail::MailJob* m_job = nullptr;
};

} // namespace mailgw
