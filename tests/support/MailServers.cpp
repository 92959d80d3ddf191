/*
 * Provides mail endpoints for tests: an SMTP server in a separate Python process, a scriptable
 * POP3 server and a proxy that connects late. The SMTP process leaves each delivery as a pair of
 * files, which deliveries() reads back. The POP3 server and the proxy run on signals in the test's
 * own process, so they answer only while the event loop of their thread runs. Each listens on a
 * loopback port chosen by the system, which host() reports.
 */
#include "MailServers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace testsupport {

SmtpTestServer::SmtpTestServer()
{
    m_process.setProgram(QStringLiteral("/usr/bin/python3"));
    m_process.setArguments({QStringLiteral(KESTRUNE_TESTS_DIR "/mail/smtp_server.py"), m_dir.path(),
                            QString::fromLatin1(User), QString::fromLatin1(Password)});
    // Error output goes straight to the test's own, which keeps standard output free for the line
    // with the port.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    if (!m_process.waitForStarted(10000))
        return;
    // The line may come in pieces, so this waits until it is whole. It gives up when nothing more
    // arrives for 10 seconds or the process ends, and the port then parses as 0.
    while (!m_process.canReadLine() && m_process.waitForReadyRead(10000)) {
    }
    m_port = m_process.readLine().trimmed().toInt();
}

SmtpTestServer::~SmtpTestServer()
{
    // End of input is the request to stop; a process still running 5 seconds later is killed.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString SmtpTestServer::host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

// Pairs files by stem, so 0001.eml goes with 0001.env, in order of file name. A message whose
// envelope cannot be opened is left out. The envelope's first line fills the first field of a
// Delivery and the remaining lines the second.
QList<SmtpTestServer::Delivery> SmtpTestServer::deliveries() const
{
    QList<Delivery> out;
    const QDir dir(m_dir.path());
    for (const QString& name : dir.entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name)) {
        QFile eml(dir.filePath(name));
        QFile env(dir.filePath(name.chopped(4) + QStringLiteral(".env")));
        if (!eml.open(QIODevice::ReadOnly) || !env.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> lines = env.readAll().trimmed().split('\n');
        out.append({lines.value(0), lines.mid(1), eml.readAll()});
    }
    return out;
}

void SmtpTestServer::clear()
{
    QDir dir(m_dir.path());
    for (const QString& name : dir.entryList(QDir::Files))
        dir.remove(name);
}

Pop3Responder::Pop3Responder(const QByteArray& user, const QByteArray& password)
    : m_user(user), m_password(password)
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* s = m_server.nextPendingConnection())
            serve(s);
    });
}

QString Pop3Responder::host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort());
}

// Buffer, marks and message list belong to the object and not to the connection, so only one
// session may run at a time. The session works on a copy of mailbox taken here, which keeps
// message numbers fixed until it ends.
void Pop3Responder::serve(QTcpSocket* s)
{
    m_buffer.clear();
    m_marked.clear();
    m_session = mailbox;
    connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    connect(s, &QTcpSocket::readyRead, this, [this, s] {
        m_buffer += s->readAll();
        qsizetype end;
        // One read may hold several commands or part of one; an unfinished line stays in the
        // buffer for the next read.
        while ((end = m_buffer.indexOf("\r\n")) >= 0) {
            const QByteArray line = m_buffer.left(end);
            m_buffer.remove(0, end + 2);
            command(s, line);
        }
    });
    reply(s, "+OK test POP3 ready\r\n");
}

// The id depends on the content alone, so it is the same in every session, and two identical
// messages share one.
QByteArray Pop3Responder::uidl(const QByteArray& message)
{
    return QCryptographicHash::hash(message, QCryptographicHash::Sha1).toHex().left(20);
}

void Pop3Responder::reply(QTcpSocket* s, const QByteArray& text)
{
    if (replyDelayMs <= 0) {
        s->write(text);
        return;
    }
    // The socket is the timer's context, so a reply still due when the socket is deleted is
    // dropped.
    QTimer::singleShot(replyDelayMs, s, [s, text] { s->write(text); });
}

void Pop3Responder::command(QTcpSocket* s, const QByteArray& line)
{
    commands.append(QString::fromLatin1(line));
    const QByteArray verb = line.split(' ').value(0).toUpper();
    // "RETR 2" gives the verb RETR and n = 2. A missing or non-numeric argument gives 0, which is
    // never a known message, as numbering starts at 1.
    const QByteArray arg = line.mid(verb.size()).trimmed();
    const int n = arg.toInt();
    const bool known = n >= 1 && n <= m_session.size() && !m_marked.contains(n);
    if (verb == "CAPA") {
        reply(s, offersUidl ? "+OK\r\nUSER\r\nUIDL\r\n.\r\n" : "+OK\r\nUSER\r\n.\r\n");
    } else if (verb == "USER") {
        reply(s, "+OK\r\n");
    } else if (verb == "PASS") {
        reply(s, arg == m_password ? "+OK logged in\r\n" : "-ERR [AUTH] Invalid login or password\r\n");
    } else if ((verb == "LIST" || (verb == "UIDL" && offersUidl)) && arg.isEmpty()) {
        QByteArray out = "+OK\r\n";
        // Marked messages are skipped without renumbering: with 2 of 3 marked, the list shows 1
        // and 3.
        for (int i = 1; i <= m_session.size(); ++i)
            if (!m_marked.contains(i))
                out += QByteArray::number(i) + ' '
                       + (verb == "LIST" ? QByteArray::number(m_session[i - 1].size()) : uidl(m_session[i - 1])) + "\r\n";
        reply(s, out + ".\r\n");
    } else if (verb == "RETR" && known) {
        // New mail joins mailbox but not m_session, so the client sees it only in its next
        // session.
        mailbox += arriving;
        arriving.clear();
        QByteArray body = m_session[n - 1];
        // A lone dot ends the reply, so each line starting with a dot gets a second one. The first
        // line has no line break before it and is handled separately: ".a\r\n.b" becomes
        // "..a\r\n..b".
        body.replace("\r\n.", "\r\n..");
        if (body.startsWith('.'))
            body.prepend('.');
        // Half the body goes out without the closing dot, then the connection ends. As there was
        // no QUIT, mailbox keeps its messages, even marked ones.
        if (n == dropDuringRetr) {
            s->write("+OK\r\n" + body.left(body.size() / 2));
            s->flush();
            s->disconnectFromHost();
            return;
        }
        s->write("+OK message follows\r\n" + body + (body.endsWith("\r\n") ? "" : "\r\n") + ".\r\n");
    } else if (verb == "DELE" && known && n != refuseDele) {
        // Marking changes only the session; mailbox loses the message at QUIT.
        m_marked.insert(n);
        s->write("+OK marked\r\n");
    } else if (verb == "RSET") {
        m_marked.clear();
        s->write("+OK\r\n");
    } else if (verb == "NOOP") {
        s->write("+OK\r\n");
    } else if (verb == "QUIT") {
        QList<QByteArray> kept;
        for (int i = 1; i <= m_session.size(); ++i)
            if (!m_marked.contains(i))
                kept.append(m_session[i - 1]);
        // Messages that arrived during the session stay.
        mailbox = kept + mailbox.mid(m_session.size());
        m_marked.clear();
        s->write("+OK bye\r\n");
        s->disconnectFromHost();
    } else {
        s->write("-ERR no such message or command\r\n");
    }
}

DelayedProxy::DelayedProxy(const QString& targetHost, int delayMs)
    : m_targetHost(targetHost.section(u':', 0, 0))
    , m_targetPort(quint16(targetHost.section(u':', 1, 1).toUInt()))
    , m_delayMs(delayMs)
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* client = m_server.nextPendingConnection()) {
            // Counted on arrival, before the delay, so connections that never reach the target
            // count too.
            ++m_connections;
            const QPointer<QTcpSocket> c(client);
            QTimer::singleShot(m_delayMs, this, [this, c] {
                if (!c)
                    return;
                // As a child of the client socket, the upstream socket is deleted along with it.
                auto* upstream = new QTcpSocket(c);
                connect(upstream, &QTcpSocket::readyRead, c, [c, upstream] { c->write(upstream->readAll()); });
                connect(c, &QTcpSocket::readyRead, upstream, [c, upstream] { upstream->write(c->readAll()); });
                connect(upstream, &QTcpSocket::disconnected, c, [c] { c->disconnectFromHost(); });
                connect(c, &QTcpSocket::disconnected, c, &QObject::deleteLater);
                // What the client sent during the delay raised its signal before anything was
                // connected to it, so those bytes are passed on here.
                connect(upstream, &QTcpSocket::connected, c, [c, upstream] { upstream->write(c->readAll()); });
                upstream->connectToHost(m_targetHost, m_targetPort);
            });
        }
    });
}

QString DelayedProxy::host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort());
}

} // namespace testsupport
