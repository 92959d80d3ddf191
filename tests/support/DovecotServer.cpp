/*
 * Runs a real Dovecot as a child process and feeds it mail through the file system instead of a
 * protocol. The constructor builds the folder tree, the password file and the configuration,
 * starts the server and polls it until it greets. Only then is m_port set, so a port of 0 means
 * failure and m_failure holds the reason. After that, add(), count() and clear() work directly on
 * the Maildir folders that the server reads.
 */
#include "DovecotServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

namespace {

// The password file repeats these two numbers as text; they must agree, or the mail process runs
// as a user who does not own the Maildir.
constexpr uid_t Nobody = 65534;
constexpr gid_t NoGroup = 65534;

int freePort()
{
    // Listening on port 0 lets the system choose a port. The probe closes on return, which leaves
    // the number for Dovecot to bind.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Changing the owner to another user needs root rights. The mode is set only when the owner change
// succeeded.
bool ownedByNobody(const QString& path, mode_t mode)
{
    const QByteArray p = QFile::encodeName(path);
    return ::chown(p.constData(), Nobody, NoGroup) == 0 && ::chmod(p.constData(), mode) == 0;
}

// A connection alone shows just that the port is open; the "+OK" line shows that the POP3 service
// behind it answers.
bool greets(int port)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, quint16(port));
    if (!s.waitForConnected(500))
        return false;
    return s.waitForReadyRead(2000) && s.readAll().startsWith("+OK");
}

} // namespace

DovecotServer::DovecotServer()
{
    const QString root = m_dir.path();
    ::chmod(QFile::encodeName(root).constData(), 0755); // the dovecot user must reach the mailbox
    QDir(root).mkpath(QStringLiteral("state"));
    QDir(root + QStringLiteral("/run")).removeRecursively();
    QDir(root).mkpath(QStringLiteral("run"));
    // The empty entry makes the Maildir itself, the others the three folders the format requires.
    for (const char* sub : {"", "/new", "/cur", "/tmp"})
        QDir(root).mkpath(maildir() + QLatin1String(sub));
    ownedByNobody(root + QStringLiteral("/mail"), 0755);
    for (const char* sub : {"", "/new", "/cur", "/tmp"})
        ownedByNobody(maildir() + QLatin1String(sub), 0700);

    QFile passwd(root + QStringLiteral("/passwd"));
    passwd.open(QIODevice::WriteOnly);
    // The fields are name, password, uid, gid, an empty comment, home folder, and empty shell and
    // extra fields. The same file serves as passdb and userdb below, so it carries both the login
    // and the mailbox owner.
    passwd.write(QByteArray(User) + ":{PLAIN}" + Password + ":65534:65534::" + QFile::encodeName(maildir()) + "::\n");
    passwd.close();
    ::chmod(QFile::encodeName(passwd.fileName()).constData(), 0644);

    m_port = 0;
    const int port = freePort();
    const QByteArray r = QFile::encodeName(root);
    // All run-time files stay in the temporary folder, apart from an installed Dovecot. Port 0
    // switches the IMAP listener off, and the UIDL joins the message's UID and the mailbox's
    // UIDVALIDITY as eight hex digits each.
    const QByteArray conf = "base_dir = " + r + "/run\n"
                            "state_dir = " + r + "/state\n"
                            "log_path = " + r + "/dovecot.log\n"
                            "protocols = pop3\n"
                            "listen = 127.0.0.1\n"
                            "ssl = no\n"
                            "auth_failure_delay = 0\n"
                            "disable_plaintext_auth = no\n"
                            "auth_mechanisms = plain\n"
                            "mail_location = maildir:" + QFile::encodeName(maildir()) + "\n"
                            "pop3_uidl_format = %08Xu%08Xv\n"
                            "passdb {\n  driver = passwd-file\n  args = scheme=PLAIN " + r + "/passwd\n}\n"
                            "userdb {\n  driver = passwd-file\n  args = " + r + "/passwd\n}\n"
                            "service pop3-login {\n  inet_listener pop3 {\n    address = 127.0.0.1\n    port = "
                            + QByteArray::number(port) + "\n  }\n}\n"
                            "service imap-login {\n  inet_listener imap {\n    port = 0\n  }\n}\n"
                            "service anvil {\n  unix_listener anvil-auth-penalty {\n    mode = 0\n  }\n}\n";
    QFile confFile(root + QStringLiteral("/dovecot.conf"));
    confFile.open(QIODevice::WriteOnly);
    confFile.write(conf);
    confFile.close();
    ::chmod(QFile::encodeName(confFile.fileName()).constData(), 0644);

    m_process.setProgram(QStringLiteral("/usr/sbin/dovecot"));
    // With -F the master stays in the foreground, so it remains the child that terminate() in the
    // destructor reaches.
    m_process.setArguments({QStringLiteral("-F"), QStringLiteral("-c"), confFile.fileName()});
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start();
    if (!m_process.waitForStarted(5000)) {
        m_failure = QStringLiteral("dovecot did not start: ") + m_process.errorString();
        return;
    }
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000 && m_process.state() == QProcess::Running) {
        if (greets(port)) {
            m_port = port;
            return;
        }
        QThread::msleep(50);
    }
    QFile log(root + QStringLiteral("/dovecot.log"));
    log.open(QIODevice::ReadOnly);
    // Both sources are needed: log_path sends the server's messages to a file, while the process
    // output holds what it printed itself.
    m_failure = QStringLiteral("dovecot did not answer: ") + QString::fromUtf8(m_process.readAll() + log.readAll());
}

DovecotServer::~DovecotServer()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // The wait matters as well: the temporary folder is deleted after this destructor, and the
    // server should no longer be using it.
    m_process.terminate(); // the master stops the processes it started
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString DovecotServer::host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

QString DovecotServer::maildir() const
{
    return m_dir.path() + QStringLiteral("/mail/") + QLatin1String(User);
}

void DovecotServer::add(const QByteArray& message)
{
    // Dovecot lists new messages in the order of their file names.
    ++m_added;
    // The first message is 1000000001.M1P1.kestrune, the second 1000000002.M2P1.kestrune. The
    // large base keeps the numbers equally long, so text order is order of arrival. clear() does
    // not reset m_added, so names are not reused.
    const QString name = QStringLiteral("%1.M%2P1.kestrune").arg(1000000000 + m_added).arg(m_added);
    QFile tmp(maildir() + QStringLiteral("/tmp/") + name);
    tmp.open(QIODevice::WriteOnly);
    QByteArray text = message;
    text.replace("\r\n", "\n");
    tmp.write(text);
    tmp.close();
    ownedByNobody(tmp.fileName(), 0600);
    // The file is complete and has its owner before it moves into new, so the server does not pick
    // up a half-written message.
    QFile::rename(tmp.fileName(), maildir() + QStringLiteral("/new/") + name);
}

int DovecotServer::count() const
{
    int n = 0;
    // A message moves from new to cur once the server has taken notice of it, so both folders
    // count.
    for (const char* sub : {"/new", "/cur"})
        n += int(QDir(maildir() + QLatin1String(sub)).entryList(QDir::Files).size());
    return n;
}

void DovecotServer::clear()
{
    for (const char* sub : {"/new", "/cur"}) {
        QDir d(maildir() + QLatin1String(sub));
        for (const QString& f : d.entryList(QDir::Files))
            d.remove(f);
    }
}

} // namespace testsupport
