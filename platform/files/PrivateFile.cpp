#include "PrivateFile.h"

#include <QFile>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

namespace {

QString reason(const QString& path)
{
    return path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace

int openPrivate(const QString& path, int flags)
{
    const QByteArray native = QFile::encodeName(path);
    for (;;) {
        // Created here: the mode is set explicitly, as the umask may have taken bits away (or left more).
        int fd = ::open(native.constData(), flags | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (fd >= 0) {
            ::fchmod(fd, S_IRUSR | S_IWUSR);
            return fd;
        }
        if (errno != EEXIST)
            return -1;
        fd = ::open(native.constData(), (flags & ~O_CREAT) | O_CLOEXEC);
        if (fd >= 0 || errno != ENOENT)
            return fd;
        // A link to nothing: it exists, and what it names does not; nothing is made behind it.
        struct stat link;
        if (::lstat(native.constData(), &link) == 0) {
            errno = ENOENT;
            return -1;
        }
        // Removed between the two calls: try again.
    }
}

bool createPrivate(const QString& path)
{
    // A file that exists is left as it is, and is never opened here: looked at by its path only, so
    // a database another part of the program holds open (whose locks a close of any descriptor of
    // the file would release) is not touched.
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::stat(native.constData(), &st) == 0)
        return true;
    if (errno != ENOENT)
        return false;
    const int fd = openPrivate(path, O_WRONLY);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool appendPrivate(const QString& path, const QByteArray& bytes)
{
    const int fd = openPrivate(path, O_WRONLY | O_APPEND);
    if (fd < 0)
        return false;
    const bool ok = writeAll(fd, bytes);
    return ::close(fd) == 0 && ok;
}

bool replaceContents(const QString& path, const QByteArray& bytes, bool privateNew, QString* error)
{
    static std::atomic<unsigned> serial{0};
    const QByteArray native = QFile::encodeName(path);
    struct stat old;
    const bool existed = ::stat(native.constData(), &old) == 0;

    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = native + ".new-" + QByteArray::number(::getpid()) + '-' + QByteArray::number(serial++);
        // Without an old file or a private one, 0666 lets the umask decide; the mode is fixed below.
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                    existed || privateNew ? (S_IRUSR | S_IWUSR) : 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        if (error)
            *error = reason(path);
        return false;
    }
    const auto fail = [&](int number) {
        ::close(fd);
        ::unlink(temp.constData());
        errno = number;
        if (error)
            *error = reason(path);
        return false;
    };
    const mode_t mode = existed ? (old.st_mode & 07777) : (S_IRUSR | S_IWUSR);
    if ((existed || privateNew) && ::fchmod(fd, mode) != 0)
        return fail(errno);
    if (!writeAll(fd, bytes) || ::fsync(fd) != 0)
        return fail(errno);
    if (::close(fd) != 0) {
        fd = -1;
        return fail(errno);
    }
    fd = -1;
    if (::rename(temp.constData(), native.constData()) != 0)
        return fail(errno);
    return true;
}

} // namespace files
