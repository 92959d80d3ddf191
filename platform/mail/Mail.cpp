// The mail manager: SMTP and POP3 exchanges over libcurl (an easy handle driven by a multi handle
// of its own, so that another thread can wake and cancel it), and the jobs that run them on worker
// threads.
#include "mail/Mail.h"
#include "mail/MimeText.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QRegularExpression>
#include <QStringList>
#include <QThread>

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <sys/socket.h>
#include <unistd.h>

namespace mail {

void Email::AddTo(const QString& name, const QString& address)
{
    m_to.append({name, address});
}

Email EmailBundle::GetEmail(int index) const
{
    return index >= 0 && index < m_mails.size() ? m_mails.at(index) : Email();
}

// What another thread needs to stop an exchange: the connection's socket (shut down, which ends
// every wait on it), the multi handle (woken from its poll) and the cancel flag the transfer loop
// and libcurl's progress callback look at. It also carries the answer of the thread that keeps a
// fetched bundle back to the worker thread waiting for it.
class ExchangeControl {
public:
    bool cancelled() const { return m_cancelled.load(); }

    void cancel()
    {
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
        if (m_socket != CURL_SOCKET_BAD)
            ::shutdown(m_socket, SHUT_RDWR);
        if (m_multi)
            curl_multi_wakeup(m_multi);
        m_answered.notify_all();
    }

    // Ends the connection without a QUIT, so a POP3 server drops every deletion marked in the
    // session (libcurl would otherwise say QUIT when it closes a connection after a refused command).
    void dropConnection()
    {
        std::lock_guard lock(m_mutex);
        if (m_socket != CURL_SOCKET_BAD)
            ::shutdown(m_socket, SHUT_RDWR);
    }

    void socketOpened(curl_socket_t fd)
    {
        std::lock_guard lock(m_mutex);
        m_socket = fd;
    }

    // The socket is forgotten and closed under the lock, so a cancel never reaches a descriptor
    // number that was closed and reused.
    int closeSocket(curl_socket_t fd)
    {
        std::lock_guard lock(m_mutex);
        if (fd == m_socket)
            m_socket = CURL_SOCKET_BAD;
        return ::close(fd);
    }

    void setMulti(CURLM* multi)
    {
        std::lock_guard lock(m_mutex);
        m_multi = multi;
    }

    // The keeping of a fetched bundle: asked on the worker thread, answered on the job's thread.
    void askKeep()
    {
        std::lock_guard lock(m_mutex);
        m_answer.reset();
    }
    void answerKeep(bool keep)
    {
        std::lock_guard lock(m_mutex);
        m_answer = keep;
        m_answered.notify_all();
    }
    // Waits for the answer; false when the exchange is cancelled first.
    bool waitForKeep()
    {
        std::unique_lock lock(m_mutex);
        m_answered.wait(lock, [this] { return m_answer.has_value() || m_cancelled.load(); });
        return m_answer.value_or(false);
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_answered;
    std::atomic<bool> m_cancelled{false};
    curl_socket_t m_socket = CURL_SOCKET_BAD;
    CURLM* m_multi = nullptr;
    std::optional<bool> m_answer;
};

namespace {

enum class Protocol { Smtp, Pop3 };

QString kindName(Protocol p)
{
    return p == Protocol::Smtp ? QStringLiteral("SMTP") : QStringLiteral("POP3");
}

// The server of a host setting.
struct Target
{
    bool tls = false;
    QString host; // as it goes into a URL (an IPv6 address in brackets)
    int port = 0;
    QString error;

    QByteArray url(Protocol p, const QByteArray& path = QByteArray()) const
    {
        const char* scheme = p == Protocol::Smtp ? (tls ? "smtps://" : "smtp://") : (tls ? "pop3s://" : "pop3://");
        return scheme + host.toLatin1() + ':' + QByteArray::number(port) + '/' + path;
    }
};

Target parseTarget(const QString& text, Protocol p)
{
    const bool smtp = p == Protocol::Smtp;
    const QString plainScheme = smtp ? QStringLiteral("smtp://") : QStringLiteral("pop3://");
    const QString tlsScheme = smtp ? QStringLiteral("smtps://") : QStringLiteral("pop3s://");
    const int tlsPort = smtp ? 465 : 995;
    Target t;
    QString s = text.trimmed();
    if (s.isEmpty()) {
        t.error = QStringLiteral("No %1 server is set: enter the server's name in the settings.").arg(kindName(p));
        return t;
    }
    if (s.startsWith(tlsScheme, Qt::CaseInsensitive)) {
        t.tls = true;
        s = s.mid(tlsScheme.size());
    } else if (s.startsWith(plainScheme, Qt::CaseInsensitive)) {
        s = s.mid(plainScheme.size());
    }
    if (s.endsWith(u'/'))
        s.chop(1);
    static const QRegularExpression re(QStringLiteral(R"(^(\[[0-9A-Fa-f:.]+\]|[A-Za-z0-9._-]+)(?::(\d{1,5}))?$)"));
    const QRegularExpressionMatch m = re.match(s);
    const int port = m.captured(2).isEmpty() ? (t.tls ? tlsPort : (smtp ? 25 : 110)) : m.captured(2).toInt();
    if (!m.hasMatch() || port < 1 || port > 65535) {
        t.error = QStringLiteral("The %1 server \"%2\" is not a valid server name: use host, host:port, "
                                 "%3host or %3host:port.")
                      .arg(kindName(p), mime::oneLine(text), tlsScheme);
        return t;
    }
    t.host = m.captured(1);
    t.port = port;
    if (port == tlsPort)
        t.tls = true;
    return t;
}

// What the server said, collected from libcurl's debug output on the worker thread and read
// after the exchange ended.
struct Exchange
{
    explicit Exchange(ExchangeControl& c) : control(c) {}
    ExchangeControl& control;
    QStringList reply;      // lines of the reply being received
    bool replyDone = true;  // the next reply line starts a new reply
    QString command;        // the last command sent, as far as it may be shown
    QString refusal;        // the last reply that refused a command, and that command
    QString refusedCommand;
    bool answered = false;  // the server sent anything at all
    bool quitting = false;
    bool connected = false;
    long status = 0;        // the last reply code (SMTP)
    CURLcode result = CURLE_OK;
    QString curlError;
    qint64 waitedMs = 0;    // from the start of the exchange to the end of its last transfer
    bool offersUidl = false; // the POP3 server named UIDL among its capabilities
    // A refusal ends the connection at once, without a QUIT (ExchangeControl::dropConnection).
    bool abandonOnRefusal = false;
};

int onSocket(void* user, curl_socket_t fd, curlsocktype)
{
    static_cast<ExchangeControl*>(user)->socketOpened(fd);
    return CURL_SOCKOPT_OK;
}

int onCloseSocket(void* user, curl_socket_t fd)
{
    return static_cast<ExchangeControl*>(user)->closeSocket(fd);
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<ExchangeControl*>(user)->cancelled() ? 1 : 0;
}

constexpr int MaxReplyLines = 20;
constexpr qsizetype MaxLineLength = 300;

// Only these commands are remembered; the lines of a login carry the credentials, so for all but
// the address commands only the command word is kept.
QString shownCommand(const char* data, size_t size)
{
    static const QStringList words = {"HELO", "EHLO", "STARTTLS", "AUTH", "MAIL", "RCPT", "DATA", "QUIT",
                                      "RSET", "NOOP", "CAPA", "STLS", "USER", "PASS", "APOP", "LIST",
                                      "STAT", "RETR", "DELE", "UIDL", "TOP"};
    size_t n = 0;
    while (n < size && n < 10 && data[n] != ' ' && data[n] != '\r' && data[n] != '\n')
        ++n;
    const QString word = QString::fromLatin1(data, qsizetype(n)).toUpper();
    if (!words.contains(word))
        return QString();
    if (word == u"MAIL" || word == u"RCPT")
        return mime::oneLine(QString::fromUtf8(data, qsizetype(size)).left(MaxLineLength));
    return word;
}

bool completesReply(Protocol p, const QString& line)
{
    if (p == Protocol::Pop3)
        return line.startsWith(u'+') || line.startsWith(u'-');
    return line.size() == 3 || (line.size() > 3 && line.at(3) == u' ');
}

bool isRefusal(Protocol p, const QString& line)
{
    if (p == Protocol::Pop3)
        return line.startsWith(QLatin1String("-ERR"));
    return line.startsWith(u'4') || line.startsWith(u'5');
}

template <Protocol P> int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* user)
{
    auto* ex = static_cast<Exchange*>(user);
    if (type == CURLINFO_HEADER_OUT) {
        ex->replyDone = true;
        const QString command = shownCommand(data, size);
        if (command == u"QUIT")
            ex->quitting = true;
        else if (!command.isEmpty())
            ex->command = command;
    } else if (type == CURLINFO_HEADER_IN && !ex->quitting) {
        ex->answered = true;
        const QStringList lines = QString::fromUtf8(data, qsizetype(size)).split(u'\n', Qt::SkipEmptyParts);
        for (const QString& raw : lines) {
            const QString line = mime::oneLine(raw).left(MaxLineLength);
            if (line.isEmpty())
                continue;
            if (ex->replyDone) {
                ex->reply.clear();
                ex->replyDone = false;
            }
            if (ex->reply.size() < MaxReplyLines)
                ex->reply.append(line);
            if (P == Protocol::Pop3 && ex->command == u"CAPA" && line.section(u' ', 0, 0).compare(u"UIDL", Qt::CaseInsensitive) == 0)
                ex->offersUidl = true;
            if (completesReply(P, line)) {
                ex->replyDone = true;
                if (isRefusal(P, line)) {
                    ex->refusal = ex->reply.join(u' ');
                    ex->refusedCommand = ex->command;
                    if (ex->abandonOnRefusal)
                        ex->control.dropConnection();
                }
            }
        }
    }
    return 0;
}

void initCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Account
{
    Target target;
    QByteArray user;
    QByteArray password;
    int connectMs = 0;
    int exchangeMs = 0;
};

// One libcurl handle and its connection; lives on the worker thread only. Its end closes the
// connection (with QUIT when the connection is still sound).
class Session
{
public:
    Session(Protocol p, const Account& account, Exchange& ex)
        : m_ex(ex), m_exchangeMs(account.exchangeMs)
    {
        m_clock.start();
        m_multi = curl_multi_init();
        m_ex.control.setMulti(m_multi);
        m_h = curl_easy_init();
        curl_easy_setopt(m_h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(m_h, CURLOPT_PROTOCOLS_STR, p == Protocol::Smtp ? "smtp,smtps" : "pop3,pop3s");
        curl_easy_setopt(m_h, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
        curl_easy_setopt(m_h, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(m_h, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(m_h, CURLOPT_CONNECTTIMEOUT_MS, long(account.connectMs));
        curl_easy_setopt(m_h, CURLOPT_ERRORBUFFER, m_errbuf);
        curl_easy_setopt(m_h, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(m_h, CURLOPT_DEBUGFUNCTION, p == Protocol::Smtp ? onDebug<Protocol::Smtp> : onDebug<Protocol::Pop3>);
        curl_easy_setopt(m_h, CURLOPT_DEBUGDATA, &m_ex);
        curl_easy_setopt(m_h, CURLOPT_SOCKOPTFUNCTION, onSocket);
        curl_easy_setopt(m_h, CURLOPT_SOCKOPTDATA, &m_ex.control);
        curl_easy_setopt(m_h, CURLOPT_CLOSESOCKETFUNCTION, onCloseSocket);
        curl_easy_setopt(m_h, CURLOPT_CLOSESOCKETDATA, &m_ex.control);
        curl_easy_setopt(m_h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(m_h, CURLOPT_XFERINFOFUNCTION, onProgress);
        curl_easy_setopt(m_h, CURLOPT_XFERINFODATA, &m_ex.control);
        if (!account.user.isEmpty()) {
            curl_easy_setopt(m_h, CURLOPT_USERNAME, account.user.constData());
            curl_easy_setopt(m_h, CURLOPT_PASSWORD, account.password.constData());
        }
    }
    ~Session()
    {
        m_ex.control.setMulti(nullptr);
        curl_multi_cleanup(m_multi); // closes the connection kept for the next transfer
        curl_easy_cleanup(m_h);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    CURL* handle() const { return m_h; }

    // One transfer on the session's connection, within what is left of the exchange time. Only
    // the first transfer may connect: a later one that had to connect anew means the connection
    // was lost (a POP3 message cut short ends without an error), and it fails.
    bool perform()
    {
        const qint64 left = m_exchangeMs - m_clock.elapsed();
        CURLcode rc = CURLE_OPERATION_TIMEDOUT;
        m_errbuf[0] = 0;
        if (m_ex.control.cancelled()) {
            rc = CURLE_ABORTED_BY_CALLBACK;
        } else if (left > 0) {
            curl_easy_setopt(m_h, CURLOPT_TIMEOUT_MS, long(left));
            rc = transfer();
        }
        m_ex.waitedMs = m_clock.elapsed();
        curl_off_t connectTime = 0;
        curl_easy_getinfo(m_h, CURLINFO_CONNECT_TIME_T, &connectTime);
        m_ex.connected = m_ex.connected || connectTime > 0 || m_ex.answered;
        long code = 0;
        if (curl_easy_getinfo(m_h, CURLINFO_RESPONSE_CODE, &code) == CURLE_OK && code)
            m_ex.status = code;
        m_ex.curlError = QString::fromUtf8(m_errbuf);
        long connects = 0;
        curl_easy_getinfo(m_h, CURLINFO_NUM_CONNECTS, &connects);
        if (rc == CURLE_OK && connects > 0 && m_transfers > 0) {
            rc = CURLE_RECV_ERROR;
            m_ex.curlError = QStringLiteral("the connection was lost");
        }
        ++m_transfers;
        m_ex.result = rc;
        if (m_ex.curlError.isEmpty() && rc != CURLE_OK)
            m_ex.curlError = QString::fromUtf8(curl_easy_strerror(rc));
        return rc == CURLE_OK;
    }

private:
    // Drives the transfer until it ends or the exchange is cancelled; the poll wakes at once on a
    // cancel (curl_multi_wakeup) and at least once a second.
    CURLcode transfer()
    {
        curl_multi_add_handle(m_multi, m_h);
        CURLcode rc = CURLE_ABORTED_BY_CALLBACK;
        for (;;) {
            int running = 0;
            if (curl_multi_perform(m_multi, &running) != CURLM_OK) {
                rc = CURLE_OUT_OF_MEMORY;
                break;
            }
            bool done = false;
            int queued = 0;
            while (CURLMsg* msg = curl_multi_info_read(m_multi, &queued)) {
                if (msg->msg == CURLMSG_DONE && msg->easy_handle == m_h) {
                    rc = msg->data.result;
                    done = true;
                }
            }
            if (done)
                break;
            if (m_ex.control.cancelled()) {
                rc = CURLE_ABORTED_BY_CALLBACK;
                break;
            }
            if (!running) {
                rc = CURLE_RECV_ERROR;
                break;
            }
            curl_multi_poll(m_multi, nullptr, 0, 1000, nullptr);
        }
        // A transfer removed before its end closes its connection without a QUIT.
        curl_multi_remove_handle(m_multi, m_h);
        return rc;
    }

    CURL* m_h = nullptr;
    CURLM* m_multi = nullptr;
    Exchange& m_ex;
    int m_exchangeMs;
    int m_transfers = 0;
    QElapsedTimer m_clock;
    char m_errbuf[CURL_ERROR_SIZE] = {};
};

// A time waited, in whole seconds (at least one).
QString seconds(qint64 ms)
{
    const qint64 n = std::max<qint64>(1, (ms + 500) / 1000);
    return n == 1 ? QStringLiteral("1 second") : QStringLiteral("%1 seconds").arg(n);
}

// The operator's explanation of a failed exchange.
QString describe(Protocol p, const Exchange& ex, const Account& a)
{
    const QString server = QStringLiteral("The %1 server %2 (port %3)").arg(kindName(p), a.target.host).arg(a.target.port);
    const QString user = mime::oneLine(QString::fromUtf8(a.user));

    if (!ex.refusal.isEmpty()) {
        const QString c = ex.refusedCommand.section(u' ', 0, 0);
        QString what;
        if (c == u"AUTH" || c == u"USER" || c == u"PASS" || c == u"APOP")
            what = QStringLiteral("%1 refused the login of user \"%2\": check the user name and password.").arg(server, user);
        else if (c == u"MAIL")
            what = QStringLiteral("%1 refused the sender address (%2).").arg(server, ex.refusedCommand);
        else if (c == u"RCPT")
            what = QStringLiteral("%1 refused a recipient (%2).").arg(server, ex.refusedCommand);
        else if (c == u"DATA")
            what = QStringLiteral("%1 refused the mail.").arg(server);
        else if (c == u"STARTTLS" || c == u"STLS")
            what = QStringLiteral("%1 refused to start a secure connection.").arg(server);
        else if (c.isEmpty())
            what = QStringLiteral("%1 refused the connection.").arg(server);
        else
            what = QStringLiteral("%1 refused the command %2.").arg(server, c);
        return what + QStringLiteral(" Server reply: \"%1\"").arg(ex.refusal);
    }

    switch (ex.result) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("The %1 server name \"%2\" could not be found: check the server name in the "
                              "settings and the Internet connection.")
            .arg(kindName(p), a.target.host);
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("%1 could not be reached: no server answers on that port, or the network "
                              "blocks it (%2).")
            .arg(server, ex.curlError);
    // The time really waited: libcurl counts the wait for the greeting as part of the connection,
    // so a silent server is given up after the connect time, not the exchange time.
    case CURLE_OPERATION_TIMEDOUT:
        if (!ex.connected)
            return QStringLiteral("%1 could not be reached within %2.").arg(server, seconds(ex.waitedMs));
        if (!ex.answered)
            return QStringLiteral("%1 accepted the connection but did not answer within %2.")
                .arg(server, seconds(ex.waitedMs));
        return QStringLiteral("%1 stopped answering; the exchange was given up after %2.")
            .arg(server, seconds(ex.waitedMs));
    case CURLE_ABORTED_BY_CALLBACK:
        return QStringLiteral("The exchange with %1 was cancelled.").arg(server.mid(4));
    case CURLE_LOGIN_DENIED:
        return QStringLiteral("%1 refused the login of user \"%2\": check the user name and password.")
            .arg(server, user);
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
        return QStringLiteral("%1 could not prove its identity: its certificate was not accepted (%2).")
            .arg(server, ex.curlError);
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("%1: the secure connection could not be set up (%2).").arg(server, ex.curlError);
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        return QStringLiteral("%1 closed the connection in the middle of the exchange (%2).").arg(server, ex.curlError);
    default:
        return QStringLiteral("The exchange with %1 failed: %2.")
            .arg(server.mid(4), ex.curlError);
    }
}

struct Upload
{
    const QByteArray* data;
    qsizetype pos = 0;
};

size_t readUpload(char* buffer, size_t size, size_t count, void* user)
{
    auto* up = static_cast<Upload*>(user);
    const qsizetype n = qMin(qsizetype(size * count), up->data->size() - up->pos);
    memcpy(buffer, up->data->constData() + up->pos, size_t(n));
    up->pos += n;
    return size_t(n);
}

// A mailbox bigger than this is refused rather than held in memory.
constexpr qsizetype MaxMailboxBytes = qsizetype(256) * 1024 * 1024;

struct Download
{
    QByteArray* data;
    qsizetype* total;
    qsizetype limit = MaxMailboxBytes;
};

size_t writeDownload(char* buffer, size_t size, size_t count, void* user)
{
    auto* down = static_cast<Download*>(user);
    const size_t n = size * count;
    *down->total += qsizetype(n);
    if (*down->total > down->limit)
        return 0; // ends the transfer with a write error
    down->data->append(buffer, qsizetype(n));
    return n;
}

} // namespace

// Whatever a server or libcurl put into the text, a password never reaches the operator.
void MailMan::fail(const QString& text)
{
    m_error = text;
    for (const QString& secret : {SmtpPassword, PopPassword})
        if (!secret.isEmpty())
            m_error.replace(secret, QStringLiteral("********"));
}

ExchangeControl& MailMan::control()
{
    if (!m_control)
        m_control = std::make_shared<ExchangeControl>();
    return *m_control;
}

int MailMan::SendEmail(const Email& mail)
{
    m_error.clear();
    initCurl();
    Account a{parseTarget(SmtpHost, Protocol::Smtp), SmtpUsername.toUtf8(), SmtpPassword.toUtf8(),
              ConnectTimeoutMs, ExchangeTimeoutMs};
    if (!a.target.error.isEmpty()) {
        fail(a.target.error);
        return 0;
    }
    const mime::Outgoing out = mime::build(mail);
    if (!out.error.isEmpty()) {
        fail(out.error);
        return 0;
    }

    Exchange ex(control());
    {
        Session s(Protocol::Smtp, a, ex);
        CURL* h = s.handle();
        const QByteArray url = a.target.url(Protocol::Smtp);
        const QByteArray from = '<' + out.envelopeFrom + '>';
        curl_slist* rcpts = nullptr;
        for (const QByteArray& to : out.envelopeTo)
            rcpts = curl_slist_append(rcpts, ('<' + to + '>').constData());
        Upload up{&out.message};
        curl_easy_setopt(h, CURLOPT_URL, url.constData());
        curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.constData());
        curl_easy_setopt(h, CURLOPT_MAIL_RCPT, rcpts);
        curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, curl_off_t(out.message.size()));
        curl_easy_setopt(h, CURLOPT_READFUNCTION, readUpload);
        curl_easy_setopt(h, CURLOPT_READDATA, &up);
        s.perform();
        curl_easy_setopt(h, CURLOPT_MAIL_RCPT, nullptr);
        curl_slist_free_all(rcpts);
    }
    m_smtpStatus = int(ex.status);
    if (ex.result != CURLE_OK) {
        fail(describe(Protocol::Smtp, ex, a));
        return 0;
    }
    return 1;
}

namespace {

// The messages of a fetch as e-mails, each with its unique id when the server gave one.
EmailBundle readBundle(const QList<QByteArray>& raws, const QStringList& uidls, bool hasUidls)
{
    EmailBundle bundle;
    for (int i = 0; i < raws.size(); ++i) {
        Email m = mime::read(raws.at(i));
        m.Uidl = uidls.value(i);
        bundle.m_mails.append(m);
    }
    bundle.HasUidls = hasUidls;
    return bundle;
}

// The lines "number text" of a POP3 listing (LIST: the size, UIDL: the unique id), by number.
QList<QPair<QByteArray, QByteArray>> listing(const QByteArray& text)
{
    QList<QPair<QByteArray, QByteArray>> out;
    for (const QByteArray& line : text.split('\n')) {
        const QByteArray l = line.trimmed();
        const qsizetype space = l.indexOf(' ');
        const QByteArray n = space < 0 ? l : l.left(space);
        bool ok = false;
        if (n.toUInt(&ok) > 0 && ok)
            out.append({n, space < 0 ? QByteArray() : l.mid(space + 1).trimmed()});
    }
    return out;
}

// A keeper takes the mail in parts of at most this many messages or bytes, so that memory stays
// bounded whatever the mailbox holds and each part is stored quickly.
constexpr int PartMessages = 200;
constexpr qsizetype PartBytes = 4 * 1024 * 1024;

} // namespace

std::optional<EmailBundle> MailMan::fetch(bool remove, const KeepMail* keep)
{
    m_error.clear();
    initCurl();
    Account a{parseTarget(MailHost, Protocol::Pop3), PopUsername.toUtf8(), PopPassword.toUtf8(),
              ConnectTimeoutMs, ExchangeTimeoutMs};
    if (!a.target.error.isEmpty()) {
        fail(a.target.error);
        return std::nullopt;
    }

    Exchange ex(control());
    QList<QByteArray> raws;  // the part in hand (the whole mailbox without a keeper)
    QStringList uidls;       // of the messages in raws
    bool hasUidls = false;
    bool tooBig = false;
    bool keptAny = false;    // a part was handed to the keeper
    bool keptAll = false;    // the last part too
    QList<EmailBundle::Skipped> skipped;
    [&] {
        Session s(Protocol::Pop3, a, ex);
        CURL* h = s.handle();
        qsizetype total = 0;
        QByteArray list;
        Download down{&list, &total};
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, writeDownload);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &down);
        QByteArray url = a.target.url(Protocol::Pop3);
        curl_easy_setopt(h, CURLOPT_URL, url.constData());
        if (!s.perform())
            return;
        const QList<QPair<QByteArray, QByteArray>> listed = listing(list);
        list.clear();

        // The unique ids, when the server offers them (asked only then: a refused command would end
        // the connection).
        QHash<QByteArray, QString> uidOf;
        if (ex.offersUidl) {
            QByteArray ids;
            down.data = &ids;
            curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "UIDL");
            if (!s.perform())
                return;
            curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, nullptr);
            for (const auto& [n, id] : listing(ids))
                uidOf.insert(n, QString::fromLatin1(id));
            hasUidls = true;
            if (LoadKnownUidls)
                KnownUidls.unite(LoadKnownUidls());
        }

        // The connection is asked whether it is still there (the last message fetched was complete
        // only then), and the part in hand goes to the keeper.
        const auto handOver = [&](bool last) {
            curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
            curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "NOOP");
            url = a.target.url(Protocol::Pop3);
            curl_easy_setopt(h, CURLOPT_URL, url.constData());
            if (!s.perform())
                return false;
            curl_easy_setopt(h, CURLOPT_NOBODY, 0L);
            curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, nullptr);
            if (!keep)
                return true;
            EmailBundle part = readBundle(raws, uidls, hasUidls);
            raws.clear();
            uidls.clear();
            part.Final = last;
            if (last)
                part.TooBig = skipped;
            keptAny = true;
            if (!(*keep)(part)) {
                if (ex.control.cancelled())
                    ex.result = CURLE_ABORTED_BY_CALLBACK;
                return false; // the session ends with QUIT and nothing marked
            }
            keptAll = last;
            return true;
        };

        QList<QByteArray> toDelete; // fetched, or known already
        qsizetype partBytes = 0;
        for (const auto& [n, size] : listed) {
            const QString uid = uidOf.value(n);
            if (!uid.isEmpty() && KnownUidls.contains(uid)) {
                toDelete.append(n);
                continue;
            }
            const qint64 listedSize = size.toLongLong();
            if (MaxMessageBytes > 0 && listedSize > MaxMessageBytes) {
                skipped.append({uid, listedSize});
                continue;
            }
            QByteArray raw;
            down.data = &raw;
            if (keep) {
                // Parts are handed over as they fill: the bound is per message, and a message may
                // not be much bigger than the server listed it.
                total = 0;
                if (MaxMessageBytes > 0)
                    down.limit = qsizetype(std::min<qint64>(MaxMailboxBytes, MaxMessageBytes + 64 * 1024));
            }
            url = a.target.url(Protocol::Pop3, n);
            curl_easy_setopt(h, CURLOPT_URL, url.constData());
            if (!s.perform()) {
                tooBig = total > down.limit;
                return;
            }
            partBytes += raw.size();
            raws.append(raw);
            uidls.append(uid);
            toDelete.append(n);
            if (keep && (raws.size() >= PartMessages || partBytes >= PartBytes)) {
                partBytes = 0;
                if (!handOver(false))
                    return;
            }
        }
        if (!handOver(true))
            return;
        if (!remove)
            return;
        // Mark the messages fetched and known; the server deletes them when the session ends with
        // QUIT. Any failure from here on ends the connection without QUIT, so nothing is deleted.
        ex.abandonOnRefusal = true;
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L); // a single-line answer
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "DELE");
        for (const QByteArray& n : toDelete) {
            url = a.target.url(Protocol::Pop3, n);
            curl_easy_setopt(h, CURLOPT_URL, url.constData());
            if (!s.perform()) {
                ex.control.dropConnection();
                return;
            }
        }
    }();
    if (keptAny) {
        // What the keeper took is its own; the result tells only how the exchange ended.
        if (ex.result != CURLE_OK) {
            const QString what = tooBig ? QStringLiteral("A message on the server was bigger than the server listed "
                                                         "it; the fetch stopped there and nothing was deleted from "
                                                         "the server. ")
                                 : !keptAll ? QStringLiteral("The fetch broke off; nothing was deleted from the server. ")
                                 : remove ? QStringLiteral("The messages were fetched, but deleting them failed; they "
                                                           "stay on the server. ")
                                          : QString();
            fail(what + describe(Protocol::Pop3, ex, a));
        }
        EmailBundle summary;
        summary.HasUidls = hasUidls;
        summary.TooBig = skipped;
        return summary;
    }
    if (ex.result != CURLE_OK) {
        fail(!tooBig ? describe(Protocol::Pop3, ex, a)
             : keep  ? QStringLiteral("A message on the POP3 server %1 was bigger than the server listed it; nothing "
                                      "was deleted from the server.")
                          .arg(a.target.host)
                     : QStringLiteral("The mailbox on the POP3 server %1 holds more than %2 MiB; nothing was fetched.")
                          .arg(a.target.host)
                          .arg(MaxMailboxBytes / (1024 * 1024)));
        return std::nullopt;
    }
    EmailBundle bundle = readBundle(raws, uidls, hasUidls);
    bundle.TooBig = skipped;
    return bundle;
}

// ---------------------------------------------------------------------------------------------
// Jobs

struct MailJob::State
{
    MailMan mm;
    QPointer<MailJob> job; // set on the job's thread before the start, never changed
    int result = 0;
    std::optional<EmailBundle> bundle;
};

namespace {

// The exchanges started and not known to be over (touched on the main thread only).
struct Running
{
    QPointer<MailJob> job;
    std::weak_ptr<ExchangeControl> control;
    QPointer<QThread> thread;
};

QList<Running>& running()
{
    static QList<Running> list;
    return list;
}

} // namespace

MailJob::MailJob(QObject* parent)
    : QObject(parent)
    , m_state(std::make_shared<State>())
{
    m_state->job = this;
    m_state->mm.control(); // made here, before any other thread can ask for it
}

MailJob::~MailJob()
{
    if (m_running)
        m_state->mm.control().cancel();
}

MailMan& MailJob::mailman()
{
    return m_state->mm;
}

QString MailJob::LastErrorText() const
{
    return m_state->mm.LastErrorText();
}

int MailJob::LastSmtpStatus() const
{
    return m_state->mm.LastSmtpStatus();
}

void MailJob::cancel()
{
    if (!m_running)
        return;
    m_cancelled = true;
    m_state->mm.control().cancel();
}

void MailJob::SendEmail(const Email& mail)
{
    start([mail](State& st) { st.result = st.mm.SendEmail(mail); });
}

void MailJob::CopyMail(MailMan::KeepMail keep, KeepOn on)
{
    fetchMail(false, std::move(keep), on);
}

void MailJob::TransferMail(MailMan::KeepMail keep, KeepOn on)
{
    fetchMail(true, std::move(keep), on);
}

void MailJob::fetchMail(bool remove, MailMan::KeepMail keep, KeepOn on)
{
    if (on == KeepOn::ExchangeThread && keep) {
        // Kept where the mail is fetched; never once the job was cancelled.
        start([remove, keep = std::move(keep)](State& st) {
            const MailMan::KeepMail beside = [&st, &keep](const EmailBundle& part) {
                try {
                    return !st.mm.control().cancelled() && keep(part);
                } catch (...) {
                    return false;
                }
            };
            st.bundle = remove ? st.mm.TransferMail(beside) : st.mm.CopyMail(beside);
        });
        return;
    }
    m_keep = std::move(keep);
    const bool bridged = bool(m_keep);
    start([remove, bridged](State& st) {
        if (bridged)
            st.bundle = remove ? st.mm.TransferMail(bridge(st)) : st.mm.CopyMail(bridge(st));
        else
            st.bundle = remove ? st.mm.TransferMail() : st.mm.CopyMail();
    });
}

// The worker thread's keep: hands a copy of the bundle to the job's thread and waits for its answer
// (false when the job is cancelled or gone meanwhile).
MailMan::KeepMail MailJob::bridge(State& st)
{
    return [&st](const EmailBundle& bundle) {
        ExchangeControl& control = st.mm.control();
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return false;
        control.askKeep();
        const QPointer<MailJob> job = st.job;
        auto copy = std::make_shared<EmailBundle>(bundle);
        auto shared = st.mm.m_control;
        QMetaObject::invokeMethod(
            app,
            [job, copy, shared] {
                bool keep = false;
                if (job && !shared->cancelled())
                    keep = job->keepNow(*copy);
                shared->answerKeep(keep);
            },
            Qt::QueuedConnection);
        return control.waitForKeep();
    };
}

bool MailJob::keepNow(const EmailBundle& bundle)
{
    try {
        return m_keep && m_keep(bundle);
    } catch (...) {
        return false;
    }
}

void MailJob::start(std::function<void(State&)> work)
{
    if (m_running)
        return;
    m_running = true;
    std::shared_ptr<State> st = m_state;
    QThread* thread = QThread::create([st, work = std::move(work)] { work(*st); });
    thread->setObjectName(QStringLiteral("mail exchange"));
    connect(thread, &QThread::finished, this, &MailJob::done);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    QList<Running>& list = running();
    list.removeIf([](const Running& r) { return r.thread.isNull() || r.thread->isFinished(); });
    list.append({this, st->mm.m_control, thread});
    thread->start();
}

void MailJob::done()
{
    m_running = false;
    m_result = m_state->result;
    m_bundle = m_state->bundle;
    emit finished();
}

void cancelAll()
{
    for (const Running& r : running()) {
        if (r.job)
            r.job->cancel();
        else if (auto control = r.control.lock())
            control->cancel();
    }
}

bool waitAll(int ms)
{
    const QDeadlineTimer deadline(ms);
    bool all = true;
    for (const Running& r : running())
        if (r.thread && !r.thread->wait(deadline))
            all = false;
    if (all)
        running().clear();
    return all;
}

} // namespace mail
