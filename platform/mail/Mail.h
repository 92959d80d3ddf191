#pragma once
// The mail manager: sends one e-mail over SMTP and fetches a POP3 mailbox, over libcurl, with the
// messages built and read by GMime. A caller creates a manager, sets the server and account, makes
// one call and drops it; nothing survives from one manager to the next.
//
// The manager's calls block the thread that makes them until the server exchange has ended. The
// program never makes them on its main thread: a MailJob runs one call on a worker thread and
// reports its end by a signal, so the event loop (reception, timers, painting) goes on meanwhile.
//
//   auto* job = new mail::MailJob(owner);        // owner: a service that outlives every window
//   job->mailman().SmtpHost = host; ...
//   QObject::connect(job, &mail::MailJob::finished, owner, [job] {
//       if (job->Result() == 1) ...; else show(job->LastErrorText());
//       job->deleteLater();
//   });
//   job->SendEmail(mail);                        // returns at once
//
// Server names: "host" (SMTP port 25, POP3 port 110), "host:port", "smtps://host[:port]" and
// "pop3s://host[:port]" (TLS from the start; so do the ports 465 and 995). On a plain connection
// STARTTLS (STLS) is used whenever the server offers it; certificates are checked against the
// system's store.
#include <QDateTime>
#include <QList>
#include <QString>

#include <QObject>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace mail {

// One e-mail: built by the caller for a send, or read from a fetched message.
class Email
{
public:
    QString Subject;
    QString Body;
    // Sender address (the From address) and its display name.
    QString FromAddress;
    QString FromName;
    // Reply-To address; empty = no Reply-To header.
    QString ReplyTo;
    // Envelope sender (SMTP MAIL FROM); empty = FromAddress.
    QString EnvelopeSender;
    // The message's date; a fetched message without a readable Date header gives an invalid value.
    QDateTime Date;
    // A fetched message's unique id on its server (UIDL); empty when the server gives none.
    QString Uidl;

    struct Recipient
    {
        QString name;
        QString address;
    };
    // Adds a recipient. The address may hold several addresses separated by commas ("a@x, b@y"):
    // each of them receives the mail; the display name is used only with a single address that
    // differs from it.
    void AddTo(const QString& name, const QString& address);
    const QList<Recipient>& recipients() const { return m_to; }

private:
    QList<Recipient> m_to;
};

// The result of a fetch: the messages of the mailbox in the server's order.
class EmailBundle
{
public:
    int MessageCount() const { return int(m_mails.size()); }
    // Message i (0 to MessageCount() - 1); an index out of range gives an empty e-mail.
    Email GetEmail(int index) const;

    QList<Email> m_mails;
    // Whether the server listed its messages' unique ids.
    bool HasUidls = false;
    // A fetch that hands its mail over in parts (a keeper): whether this part is the last one.
    bool Final = true;
    // The messages the server listed as bigger than the manager's MaxMessageBytes: neither fetched
    // nor deleted (given with the last part).
    struct Skipped {
        QString uidl;
        qint64 size = 0;
    };
    QList<Skipped> TooBig;
};

// Lets an exchange running on a worker thread be cancelled from another thread (Mail.cpp).
class ExchangeControl;


class MailMan
{
public:
    MailMan() = default;
    MailMan(const MailMan&) = delete;
    MailMan& operator=(const MailMan&) = delete;

    // SMTP account.
    QString SmtpHost;
    QString SmtpUsername;
    QString SmtpPassword;
    // POP3 account.
    QString MailHost;
    QString PopUsername;
    QString PopPassword;

    // Time allowed to set up the connection, and for a whole exchange (a server that accepts the
    // connection and then says nothing fails when the exchange time is up).
    int ConnectTimeoutMs = 30000;
    int ExchangeTimeoutMs = 120000;

    // Unique ids of messages the caller already has. When the server lists unique ids (UIDL), a
    // fetch neither fetches nor hands over these messages again; TransferMail still deletes them.
    QSet<QString> KnownUidls;
    // When set, called on the exchange's thread once the server has listed unique ids: more ids the
    // caller has (a large set is read there, beside the event loop).
    std::function<QSet<QString>()> LoadKnownUidls;
    // A message the server lists as bigger than this many bytes (0: no bound) is neither fetched nor
    // deleted; the bundle names it in TooBig.
    qint64 MaxMessageBytes = 0;

    // The code of the last SMTP reply received (0 before any exchange).
    int LastSmtpStatus() const { return m_smtpStatus; }
    // What went wrong in the last call, in words for the operator, with the server's own reply
    // where it refused; empty after a call that succeeded. It never holds a password.
    QString LastErrorText() const { return m_error; }

    // Sends the mail: 1 = sent (every recipient accepted), 0 = not sent (see LastErrorText).
    int SendEmail(const Email& mail);
    // Each send closes its connection when it ends, so this only confirms it: 1.
    int CloseSmtpConnection() { return 1; }

    // The whole mailbox less the known messages, or no bundle on failure. CopyMail leaves the
    // messages on the server; TransferMail then deletes exactly the messages it listed (fetched or
    // known; never one too big to fetch), over the same connection, and deletes nothing when any
    // step fails.
    std::optional<EmailBundle> CopyMail() { return fetch(false, nullptr); }
    std::optional<EmailBundle> TransferMail() { return fetch(true, nullptr); }
    // The same, letting the caller keep the mail while the connection waits: keep gets the mail in
    // parts (a few hundred messages or a few megabytes each, the last one marked Final, so memory
    // stays bounded), and TransferMail deletes the messages on the server only when it returned true
    // for every part. When keep was called, a bundle without messages is returned even if the fetch
    // then broke off or the deletion failed (LastErrorText says so, and the mail stays on the server).
    using KeepMail = std::function<bool(const EmailBundle&)>;
    std::optional<EmailBundle> CopyMail(const KeepMail& keep) { return fetch(false, &keep); }
    std::optional<EmailBundle> TransferMail(const KeepMail& keep) { return fetch(true, &keep); }

private:
    friend class MailJob;
    std::optional<EmailBundle> fetch(bool remove, const KeepMail* keep);
    void fail(const QString& text);
    ExchangeControl& control();

    int m_smtpStatus = 0;
    QString m_error;
    std::shared_ptr<ExchangeControl> m_control;
};

// One mail exchange beside the event loop: a manager's call runs on a worker thread, the call that
// starts it returns at once, and finished() is emitted on the job's thread when the exchange has
// ended. The job belongs to whoever started it (a service that outlives the windows, or nobody when
// it deletes itself after finished()); destroying a running job cancels it and drops its result.
class MailJob : public QObject {
    Q_OBJECT
public:
    explicit MailJob(QObject* parent = nullptr);
    ~MailJob() override;

    // The manager: its server, account, time-outs and known ids are set before the start; its
    // results are read after finished(). Not to be touched while the job runs.
    MailMan& mailman();

    // Start the exchange; a job runs one. keep is called while the connection waits (see MailMan),
    // never after the job was cancelled: on the job's thread (which waits for its answer), or on the
    // exchange's own thread, beside the event loop (then it must touch nothing of the job's thread
    // but by queued calls).
    enum class KeepOn { JobThread, ExchangeThread };
    void SendEmail(const Email& mail);
    void CopyMail(MailMan::KeepMail keep = {}, KeepOn on = KeepOn::JobThread);
    void TransferMail(MailMan::KeepMail keep = {}, KeepOn on = KeepOn::JobThread);

    bool isRunning() const { return m_running; }
    bool wasCancelled() const { return m_cancelled; }
    // SendEmail's result: 1 sent, 0 not sent.
    int Result() const { return m_result; }
    // A fetch's bundle; none when the fetch failed.
    const std::optional<EmailBundle>& Bundle() const { return m_bundle; }
    QString LastErrorText() const;
    int LastSmtpStatus() const;

    // Ends the exchange at once: the connection is dropped without a QUIT (so a POP3 server deletes
    // nothing), and finished() follows with a failure.
    void cancel();

signals:
    void finished();

private:
    struct State;
    void start(std::function<void(State&)> work);
    void fetchMail(bool remove, MailMan::KeepMail keep, KeepOn on);
    static MailMan::KeepMail bridge(State& st);
    bool keepNow(const EmailBundle& bundle);
    void done();

    std::shared_ptr<State> m_state;
    MailMan::KeepMail m_keep;
    bool m_running = false;
    bool m_cancelled = false;
    int m_result = 0;
    std::optional<EmailBundle> m_bundle;
};

// Cancels every exchange still running (the program is closing).
void cancelAll();
// Waits at most ms for the worker threads of every exchange to end; true when none is left.
bool waitAll(int ms);

} // namespace mail
