#pragma once
// Mail servers for the tests, on 127.0.0.1 at free ports: a real SMTP server (aiosmtpd) with one
// account, and a small POP3 responder whose mailbox and faults the test sets.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QSet>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>

namespace testsupport {

// SMTP server requiring AUTH PLAIN/LOGIN as User/Password. Recipients whose local part is
// "refused" get 550. Started by the constructor, stopped by the destructor.
class SmtpTestServer {
public:
    static constexpr const char* User = "gateway";
    static constexpr const char* Password = "Sm7p-S3cret";

    SmtpTestServer();
    ~SmtpTestServer();
    bool running() const { return m_port > 0; }
    // "127.0.0.1:<port>"
    QString host() const;

    struct Delivery {
        QByteArray from;
        QList<QByteArray> to;
        QByteArray message; // as received, CR LF line ends
    };
    // The messages received so far, oldest first.
    QList<Delivery> deliveries() const;
    void clear();

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

// POP3 responder (USER/PASS login) serving one connection at a time. Deletions marked by DELE
// take effect only when the session ends with QUIT, as on a real server.
class Pop3Responder : public QObject {
    Q_OBJECT
public:
    Pop3Responder(const QByteArray& user, const QByteArray& password);
    // "127.0.0.1:<port>"
    QString host() const;

    QList<QByteArray> mailbox;  // messages on the server (CR LF line ends)
    QStringList commands;       // every command received, in order
    int dropDuringRetr = 0;     // RETR of this message number sends half of it and hangs up
    int refuseDele = 0;         // DELE of this message number gets -ERR
    bool offersUidl = false;    // CAPA names UIDL, and UIDL lists each message's unique id (uidl())
    QList<QByteArray> arriving; // put into the mailbox at the first RETR (seen by later sessions)

    // A message's unique id on this server: the same for the same text, in every session.
    static QByteArray uidl(const QByteArray& message);
    // Delays the greeting and the replies up to the listing by this much (a server that answers late).
    int replyDelayMs = 0;

private:
    void serve(QTcpSocket* s);
    void reply(QTcpSocket* s, const QByteArray& text);
    void command(QTcpSocket* s, const QByteArray& line);

    QTcpServer m_server;
    QByteArray m_user, m_password;
    QByteArray m_buffer;
    QList<QByteArray> m_session; // the mailbox as the session sees it
    QSet<int> m_marked;
};

// A server that answers late: each connection waits delayMs before it is joined to the real server
// behind (its greeting and everything after come late), then passes the bytes both ways.
class DelayedProxy : public QObject {
    Q_OBJECT
public:
    DelayedProxy(const QString& targetHost, int delayMs);
    // "127.0.0.1:<port>"
    QString host() const;
    int connections() const { return m_connections; }

private:
    QTcpServer m_server;
    QString m_targetHost;
    quint16 m_targetPort = 0;
    int m_delayMs;
    int m_connections = 0;
};

} // namespace testsupport
