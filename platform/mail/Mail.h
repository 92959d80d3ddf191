#pragma once
// The mail manager: sends one e-mail over SMTP and fetches a POP3 mailbox, over libcurl, with the
// messages built and read by GMime. A caller creates a manager, sets the server and account, makes
// one call and drops it; nothing survives from one manager to the next.
//
// Every call returns only when the server exchange has ended, but the exchange itself runs on a
// worker thread while the calling thread keeps its event loop running, so windows keep painting
// (and timers and sockets keep working) during a send or a fetch.
//
// Server names: "host" (SMTP port 25, POP3 port 110), "host:port", "smtps://host[:port]" and
// "pop3s://host[:port]" (TLS from the start; so do the ports 465 and 995). On a plain connection
// STARTTLS (STLS) is used whenever the server offers it; certificates are checked against the
// system's store.
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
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
};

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

    // The code of the last SMTP reply received (0 before any exchange).
    int LastSmtpStatus() const { return m_smtpStatus; }
    // What went wrong in the last call, in words for the operator, with the server's own reply
    // where it refused; empty after a call that succeeded. It never holds a password.
    QString LastErrorText() const { return m_error; }

    // Sends the mail: 1 = sent (every recipient accepted), 0 = not sent (see LastErrorText).
    int SendEmail(const Email& mail);
    // Each send closes its connection when it ends, so this only confirms it: 1.
    int CloseSmtpConnection() { return 1; }

    // The whole mailbox, or no bundle on failure. CopyMail leaves the messages on the server;
    // TransferMail then deletes exactly the messages it fetched, over the same connection, and
    // deletes nothing when any step fails.
    std::optional<EmailBundle> CopyMail() { return fetch(false, nullptr); }
    std::optional<EmailBundle> TransferMail() { return fetch(true, nullptr); }
    // TransferMail that lets the caller keep the mail before it is deleted: keep gets the fetched
    // bundle on the calling thread while the connection waits, and the messages are deleted on the
    // server only when it returns true. When keep was called, the bundle is returned even if the
    // deletion then fails (LastErrorText says so, and the mail stays on the server).
    using KeepMail = std::function<bool(const EmailBundle&)>;
    std::optional<EmailBundle> TransferMail(const KeepMail& keep) { return fetch(true, &keep); }

private:
    std::optional<EmailBundle> fetch(bool remove, const KeepMail* keep);
    void fail(const QString& text);

    int m_smtpStatus = 0;
    QString m_error;
};

} // namespace mail
