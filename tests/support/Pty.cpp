/*
 * Plays the far end of a serial line for the tests. Pty opens a pseudo-terminal pair and keeps
 * only the master, non-blocking, so that reads and writes work by polling against a deadline.
 * PtyReader drains that master on its own thread at a set rate, and DeviceHolder has a child
 * process keep a device open. Both borrow the master descriptor and leave closing it to Pty.
 */
#include "Pty.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <time.h>
#include <termios.h>
#include <unistd.h>

namespace testsupport {

Pty::Pty()
{
    int master = -1;
    int slave = -1;
    char name[256] = {};
    termios raw{};
    cfmakeraw(&raw);
    // m_master and m_slavePath are set only once everything has worked; after an earlier return
    // isOpen() is false.
    if (openpty(&master, &slave, name, &raw, nullptr) != 0)
        return;
    // Keep the master raw as well, so bytes pass unchanged both ways.
    ::close(slave);
    const QString link = m_folder.filePath(QStringLiteral("radio"));
    if (!m_folder.isValid() || ::symlink(name, QFile::encodeName(link).constData()) != 0) {
        ::close(master);
        return;
    }
    // Without O_NONBLOCK the loop in readAvailable() would hang once the data ran out, and write()
    // could not keep its time limit.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    m_master = master;
    m_slavePath = link;
}

Pty::~Pty()
{
    close();
}

void Pty::close()
{
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
}

bool Pty::programClosed() const
{
    if (m_master < 0)
        return true;
    // No events are requested because poll reports POLLHUP regardless; the timeout of 0 makes this
    // an instant check.
    pollfd p{m_master, 0, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLHUP);
}

bool Pty::write(const QByteArray& bytes)
{
    if (m_master < 0)
        return false;
    qsizetype done = 0;
    QElapsedTimer t;
    t.start();
    // A full pseudo-terminal gives EAGAIN, so the rest is retried every millisecond for up to two
    // seconds; a partial write moves done forward.
    while (done < bytes.size() && t.elapsed() < 2000) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n > 0)
            done += n;
        else if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        else
            QThread::msleep(1);
    }
    return done == bytes.size();
}

QByteArray Pty::readAvailable()
{
    // Bytes left over by readExactly() came earlier, so they go first.
    QByteArray out = m_pending;
    m_pending.clear();
    if (m_master < 0)
        return out;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n <= 0)
            break;
        out.append(buf, n);
    }
    return out;
}

QByteArray Pty::readLine(int timeoutMs)
{
    QByteArray line;
    QElapsedTimer waited;
    waited.start();
    while (!line.contains('\r') && waited.elapsed() < timeoutMs)
        line += read(int(timeoutMs - waited.elapsed()));
    return line;
}

QByteArray Pty::read(int timeoutMs)
{
    QByteArray out;
    QElapsedTimer t;
    t.start();
    QElapsedTimer quiet;
    while (t.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const QByteArray got = readAvailable();
        if (!got.isEmpty()) {
            // Each burst restarts the quiet time. It is looked at only when out holds something,
            // so it has been started by then.
            out += got;
            quiet.start();
        } else if (!out.isEmpty() && quiet.elapsed() > 50) {
            break;
        } else {
            QThread::msleep(2);
        }
    }
    return out;
}

QByteArray Pty::readExactly(int n, int timeoutMs)
{
    QByteArray out;
    QElapsedTimer t;
    t.start();
    while (out.size() < n && t.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        out += readAvailable();
        if (out.size() < n)
            QThread::msleep(2);
    }
    // With n = 4 and 6 bytes read, 4 are returned and 2 wait in m_pending for the next read.
    if (out.size() > n) {
        m_pending = out.mid(n);
        out.truncate(n);
    }
    return out;
}

// The thread starts in the initializer list; m_thread is declared last so that the lock, the
// counters and the stop flag exist before run() uses them.
PtyReader::PtyReader(Pty& pty, int bytesPerSecond)
    : m_rate(bytesPerSecond)
    , m_thread([this, fd = pty.masterFd()] { run(fd); })
{
}

PtyReader::~PtyReader()
{
    m_stop = true;
    m_thread.join();
}

void PtyReader::run(int fd)
{
    // Paced against the time the rate was set: t seconds later at most t * rate more bytes were taken.
    const auto now = [] {
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    };
    double since = now();
    qsizetype countThen = 0;
    int rate = m_rate;
    char buf[4096];
    while (!m_stop) {
        if (rate != m_rate) {
            rate = m_rate;
            since = now();
            countThen = m_count;
        }
        // At 100 bytes a second, 0.5 s after the rate was set and with 20 bytes taken since, 50 -
        // 20 = 30 more may be read. At 0 or below nothing is read and the bytes stay in the
        // device.
        const qsizetype allowed = qsizetype((now() - since) * rate) - (m_count - countThen);
        const ssize_t n = allowed > 0 && fd >= 0 ? ::read(fd, buf, size_t(std::min<qsizetype>(allowed, sizeof buf))) : 0;
        if (n > 0) {
            std::lock_guard<std::mutex> hold(m_lock);
            m_received.append(buf, n);
            m_count += n;
        } else {
            QThread::msleep(5);
        }
    }
}

QByteArray PtyReader::received() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_received;
}

bool PtyReader::waitFor(qsizetype n, int timeoutMs)
{
    return QTest::qWaitFor([&] { return m_count >= n; }, timeoutMs);
}

DeviceHolder::DeviceHolder(const QString& device, int masterFd, Kind kind)
{
    const QByteArray path = QFile::encodeName(device);
    // Runs in the child between fork and exec: system calls only.
    m_process.setChildProcessModifier([path, masterFd, kind] {
        // A master copy left in the child would keep the pseudo-terminal alive after the test
        // closes its own.
        if (masterFd >= 0 && kind != OtherEnd)
            ::close(masterFd);
        // The descriptor is not stored: it only has to stay open in the child across exec.
        if (kind == ReaderOfOtherPty)
            ::open("/dev/ptmx", O_RDWR | O_NOCTTY);
        const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd >= 0)
            ::dup2(fd, 0);
    });
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(QProcess::nullDevice());
    m_process.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    m_process.waitForStarted(10000);
}

DeviceHolder::~DeviceHolder()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

} // namespace testsupport
