// The mail manager: SMTP and POP3 exchanges over libcurl's easy interface, each run on a worker
// thread while the calling thread's event loop keeps running.
#include "mail/Mail.h"
#include "mail/MimeText.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRegularExpression>
#include <QStringList>

#include <curl/curl.h>

#include <future>
#include <mutex>
#include <sys/socket.h>
#include <thread>

namespace mail {

void Email::AddTo(const QString& name, const QString& address)
{
    m_to.append({name, address});
}

Email EmailBundle::GetEmail(int index) const
{
    return index >= 0 && index < m_mails.size() ? m_mails.at(index) : Email();
}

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
    // The socket of the latest connection, and whether a refusal ends it at once (see abandon).
    curl_socket_t socket = CURL_SOCKET_BAD;
    bool abandonOnRefusal = false;
};

// Ends the connection without a QUIT, so a POP3 server drops every deletion marked in the
// session (libcurl would otherwise say QUIT when it closes a connection after a refused command).
void abandon(Exchange& ex)
{
    if (ex.socket != CURL_SOCKET_BAD)
        ::shutdown(ex.socket, SHUT_RDWR);
}

int onSocket(void* user, curl_socket_t fd, curlsocktype)
{
    static_cast<Exchange*>(user)->socket = fd;
    return CURL_SOCKOPT_OK;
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
            if (completesReply(P, line)) {
                ex->replyDone = true;
                if (isRefusal(P, line)) {
                    ex->refusal = ex->reply.join(u' ');
                    ex->refusedCommand = ex->command;
                    if (ex->abandonOnRefusal)
                        abandon(*ex);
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
        curl_easy_setopt(m_h, CURLOPT_SOCKOPTDATA, &m_ex);
        if (!account.user.isEmpty()) {
            curl_easy_setopt(m_h, CURLOPT_USERNAME, account.user.constData());
            curl_easy_setopt(m_h, CURLOPT_PASSWORD, account.password.constData());
        }
    }
    ~Session() { curl_easy_cleanup(m_h); }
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
        if (left > 0) {
            curl_easy_setopt(m_h, CURLOPT_TIMEOUT_MS, long(left));
            rc = curl_easy_perform(m_h);
        }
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
    CURL* m_h = nullptr;
    Exchange& m_ex;
    int m_exchangeMs;
    int m_transfers = 0;
    QElapsedTimer m_clock;
    char m_errbuf[CURL_ERROR_SIZE] = {};
};

// Runs the work on a worker thread and returns when it has ended; meanwhile the calling thread's
// events are processed (windows paint, timers and sockets work).
template <class F> void runAside(F&& work)
{
    if (!QCoreApplication::instance()) {
        work();
        return;
    }
    QEventLoop loop;
    std::thread worker([&] {
        work();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
}

QString seconds(int ms)
{
    const int n = (ms + 999) / 1000;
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
    case CURLE_OPERATION_TIMEDOUT:
        if (!ex.connected)
            return QStringLiteral("%1 could not be reached within %2.").arg(server, seconds(a.connectMs));
        if (!ex.answered)
            return QStringLiteral("%1 accepted the connection but did not answer within %2.")
                .arg(server, seconds(a.exchangeMs));
        return QStringLiteral("%1 stopped answering; the exchange was given up after %2.")
            .arg(server, seconds(a.exchangeMs));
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
};

size_t writeDownload(char* buffer, size_t size, size_t count, void* user)
{
    auto* down = static_cast<Download*>(user);
    const size_t n = size * count;
    *down->total += qsizetype(n);
    if (*down->total > MaxMailboxBytes)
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

    Exchange ex;
    runAside([&] {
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
    });
    m_smtpStatus = int(ex.status);
    if (ex.result != CURLE_OK) {
        fail(describe(Protocol::Smtp, ex, a));
        return 0;
    }
    return 1;
}

namespace {

// The messages of a fetch as e-mails.
EmailBundle readBundle(const QList<QByteArray>& raws)
{
    EmailBundle bundle;
    for (const QByteArray& raw : raws)
        bundle.m_mails.append(mime::read(raw));
    return bundle;
}

// Runs f on the thread of the application object (whose event loop runAside keeps running) and
// waits for its answer.
bool onCallerThread(const std::function<bool()>& f)
{
    if (!QCoreApplication::instance())
        return f();
    std::promise<bool> answer;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] {
        try {
            answer.set_value(f());
        } catch (...) {
            answer.set_value(false);
        }
    }, Qt::QueuedConnection);
    return answer.get_future().get();
}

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

    Exchange ex;
    QList<QByteArray> raws;
    bool tooBig = false;
    std::optional<EmailBundle> kept; // set when keep was asked
    runAside([&] {
        Session s(Protocol::Pop3, a, ex);
        CURL* h = s.handle();
        qsizetype total = 0;
        QByteArray listing;
        Download down{&listing, &total};
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, writeDownload);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &down);
        QByteArray url = a.target.url(Protocol::Pop3);
        curl_easy_setopt(h, CURLOPT_URL, url.constData());
        if (!s.perform())
            return;

        // LIST: one line "number size" per message.
        QList<QByteArray> numbers;
        for (const QByteArray& line : listing.split('\n')) {
            const QByteArray n = line.trimmed().split(' ').value(0);
            bool ok = false;
            if (n.toUInt(&ok) > 0 && ok)
                numbers.append(n);
        }
        for (const QByteArray& n : numbers) {
            QByteArray raw;
            down.data = &raw;
            url = a.target.url(Protocol::Pop3, n);
            curl_easy_setopt(h, CURLOPT_URL, url.constData());
            if (!s.perform()) {
                tooBig = total > MaxMailboxBytes;
                return;
            }
            raws.append(raw);
        }
        // The last message was complete only if the connection is still there.
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "NOOP");
        url = a.target.url(Protocol::Pop3);
        curl_easy_setopt(h, CURLOPT_URL, url.constData());
        if (!s.perform() || !remove)
            return;
        if (keep && !onCallerThread([&] {
                kept = readBundle(raws);
                return (*keep)(*kept);
            }))
            return; // the session ends with QUIT and nothing marked
        // Mark the fetched messages; the server deletes them when the session ends with QUIT.
        // Any failure from here on ends the connection without QUIT, so nothing is deleted.
        ex.abandonOnRefusal = true;
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "DELE");
        for (const QByteArray& n : numbers) {
            url = a.target.url(Protocol::Pop3, n);
            curl_easy_setopt(h, CURLOPT_URL, url.constData());
            if (!s.perform()) {
                abandon(ex);
                return;
            }
        }
    });
    if (kept) {
        if (ex.result != CURLE_OK)
            fail(QStringLiteral("The messages were fetched, but deleting them failed; they stay on the server. ")
                 + describe(Protocol::Pop3, ex, a));
        return kept;
    }
    if (ex.result != CURLE_OK) {
        fail(tooBig ? QStringLiteral("The mailbox on the POP3 server %1 holds more than %2 MiB; nothing was fetched.")
                          .arg(a.target.host)
                          .arg(MaxMailboxBytes / (1024 * 1024))
                    : describe(Protocol::Pop3, ex, a));
        return std::nullopt;
    }
    return readBundle(raws);
}

} // namespace mail
