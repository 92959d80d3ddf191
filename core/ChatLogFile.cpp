/*
 * Appends to a log through one descriptor that stays open between calls. Each append first decides
 * whether that descriptor still fits the path, reopens it if not, then writes until the bytes are
 * out or an error closes it.
 */
#include "ChatLogFile.h"

#include <QFile>

#include "files/PrivateFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace core {

void ChatLogFile::append(const QString& path, const QByteArray& bytes)
{
    if (m_fd >= 0 && (path != m_path || (m_checked.elapsed() > 3000 && !stillTheFile())))
        close();
    if (m_fd < 0 && !open(path))
        return;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
        // A signal interrupted the write before any byte went out, so the same rest is tried
        // again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            close(); // tried afresh with the next line
            return;
        }
        done += n;
    }
}

void ChatLogFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_path.clear();
}

bool ChatLogFile::open(const QString& path)
{
    // The log holds the station's traffic: a new log is readable by the user only.
    m_fd = files::openPrivate(path, O_WRONLY | O_APPEND | O_CLOEXEC);
    if (m_fd < 0)
        return false;
    m_path = path;
    m_checked.start();
    return true;
}

bool ChatLogFile::stillTheFile()
{
    m_checked.start();
    struct stat named {};
    struct stat held {};
    // Device and inode together identify a file; a path that no longer exists fails stat and
    // counts as changed.
    return ::stat(QFile::encodeName(m_path).constData(), &named) == 0 && ::fstat(m_fd, &held) == 0
        && named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

} // namespace core
