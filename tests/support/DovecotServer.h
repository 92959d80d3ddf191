#pragma once
// A private Dovecot POP3 server for the tests, on 127.0.0.1 at a free port, with one account whose
// Maildir the test fills. Started by the constructor from its own configuration in a temporary
// folder, stopped (with every process it started) by the destructor.
//
// Dovecot refuses to run mail as root, so the mailbox belongs to `nobody`; every folder above it must
// be readable by the `dovecot` user. The login penalty is off, so a refused password costs no delay.
// Messages marked for deletion go only when the session ends with QUIT.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

class DovecotServer {
public:
    static constexpr const char* User = "radiouser";
    static constexpr const char* Password = "P0p-S3cret";

    DovecotServer();
    ~DovecotServer();
    DovecotServer(const DovecotServer&) = delete;
    DovecotServer& operator=(const DovecotServer&) = delete;

    // Whether the server answers; why not, when it does not.
    bool running() const { return m_port > 0; }
    QString failure() const { return m_failure; }
    // "127.0.0.1:<port>"
    QString host() const;

    // Puts a message (LF or CR LF line ends) into the mailbox. Messages are listed in the order they
    // were added.
    void add(const QByteArray& message);
    // Number of messages in the mailbox now.
    int count() const;
    // Empties the mailbox.
    void clear();

private:
    QString maildir() const;

    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
    int m_added = 0;
    QString m_failure;
};

} // namespace testsupport
