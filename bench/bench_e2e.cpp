// End-to-end receive figures: the main window shown and connected to a pseudo-terminal radio, the
// chat log, time stamps and the heard list on. Prints
//  - separate chat lines per second with painting: each line is written once the previous one has
//    been handled, and the window paints as it would for the user;
//  - processor time per line (getrusage, user + system, the whole process);
//  - the share of a core at 9,600 baud (960 bytes a second), once with the bytes arriving one by one
//    as a radio's serial port delivers them, once with one write per line; the writer thread's own
//    time is taken out;
//  - wake-ups per second of the main thread: its voluntary + involuntary context switches
//    (getrusage RUSAGE_THREAD), while receiving at 9,600 baud and while idle.
// Runs on the offscreen platform when no display is set (QT_QPA_PLATFORM=offscreen works too).
// Arguments name the parts to run (separate, bytes, floor, lines, idle; all when none is named), so a
// profiler can watch one part.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#include <sys/resource.h>

#include "StationFixture.h"
#include "core/Receive.h"

namespace {

double cpuSeconds(int who)
{
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long switches()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_nvcsw + u.ru_nivcsw;
}

QByteArray chatLine(int i)
{
    return QStringLiteral("Q1XYZ> a received chat line of ordinary length, number %1\r").arg(i, 5, 10, QLatin1Char('0')).toLatin1();
}

// Lines handled so far, counted where the shown text is forwarded (lines that arrive glued together
// are handled as one text); the event loop that waits for g_target of them.
int g_handled = 0;
int g_target = 0;
QEventLoop* g_loop = nullptr;

void countHandled(const QString& handler, const QString& argument)
{
    if (handler != QLatin1String("SendMessageToMCS"))
        return;
    g_handled += int(argument.count(QLatin1String("> a received chat line")));
    if (g_handled >= g_target && g_loop)
        g_loop->quit();
}

// Runs the event loop until n lines have been handled or the time is up.
void waitHandled(int n, int timeoutMs)
{
    if (g_handled >= n)
        return;
    QEventLoop loop;
    g_target = n;
    g_loop = &loop;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    g_loop = nullptr;
}

// Writes `bytes` to the radio side at `bytesPerSecond`, in pieces of `chunk` bytes (0: one line per
// write), paced against absolute times; measures its own processor time.
class Writer : public QThread {
public:
    Writer(testsupport::Pty& pty, QByteArray bytes, int bytesPerSecond, int chunk)
        : m_pty(pty), m_bytes(std::move(bytes)), m_rate(bytesPerSecond), m_chunk(chunk) {}
    double ownCpu = 0;

protected:
    void run() override
    {
        const double start = cpuSeconds(RUSAGE_THREAD);
        timespec next{};
        clock_gettime(CLOCK_MONOTONIC, &next);
        const timespec begin = next;
        qsizetype done = 0;
        while (done < m_bytes.size()) {
            qsizetype n = m_chunk;
            if (m_chunk == 0)
                n = m_bytes.indexOf('\r', done) + 1 - done;
            m_pty.write(m_bytes.mid(done, n));
            done += n;
            const double at = double(done) / m_rate;
            next.tv_sec = begin.tv_sec + time_t(at);
            next.tv_nsec = begin.tv_nsec + long((at - double(time_t(at))) * 1e9);
            if (next.tv_nsec >= 1000000000L) {
                next.tv_nsec -= 1000000000L;
                ++next.tv_sec;
            }
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        }
        ownCpu = cpuSeconds(RUSAGE_THREAD) - start;
    }

private:
    testsupport::Pty& m_pty;
    QByteArray m_bytes;
    int m_rate;
    int m_chunk;
};

void atBaud(Station& s, const char* what, int chunk, double seconds, int& next)
{
    const int rate = 960;
    QByteArray bytes;
    const int first = next;
    while (bytes.size() < rate * seconds)
        bytes += chatLine(next++);
    const int target = g_handled + (next - first);
    Writer w(s.pty, bytes, rate, chunk);
    const double cpu0 = cpuSeconds(RUSAGE_SELF);
    const long sw0 = switches();
    QElapsedTimer t;
    t.start();
    w.start();
    waitHandled(target, int(seconds * 1000) + 5000);
    w.wait();
    const double wall = t.nsecsElapsed() / 1e9;
    const double cpu = cpuSeconds(RUSAGE_SELF) - cpu0 - w.ownCpu;
    const int missing = target - g_handled;
    std::printf("9,600 baud, %s: %d lines in %.2f s, %d not handled, %.2f %% of a core (target < 3 %% byte by byte), "
                "%.0f wake-ups per second\n",
                what, next - first, wall, missing, 100 * cpu / wall,
                (switches() - sw0) / wall);
}

// The floor for bytes one by one: a bare socket notifier that reads each byte from a second
// pseudo-terminal and does nothing with it, fed by the same writer. What the program spends above
// this is its own.
void bareFloor(double seconds)
{
    testsupport::Pty pty;
    const int fd = ::open(QFile::encodeName(pty.slavePath()).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return;
    QSocketNotifier notifier(fd, QSocketNotifier::Read);
    long bytes = 0;
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        char buf[256];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0)
            bytes += n;
    });
    QByteArray data;
    for (int i = 0; data.size() < 960 * seconds; ++i)
        data += chatLine(i);
    Writer w(pty, data, 960, 1);
    QEventLoop loop;
    QObject::connect(&w, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    const double cpu0 = cpuSeconds(RUSAGE_SELF);
    const long sw0 = switches();
    QElapsedTimer t;
    t.start();
    w.start();
    loop.exec();
    w.wait();
    const double wall = t.nsecsElapsed() / 1e9;
    std::printf("floor, a bare notifier reading the same bytes one by one: %ld bytes, %.2f %% of a core, "
                "%.0f wake-ups per second\n",
                bytes, 100 * (cpuSeconds(RUSAGE_SELF) - cpu0 - w.ownCpu) / wall, (switches() - sw0) / wall);
    ::close(fd);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QElapsedTimer total;
    total.start();
    Station s("rxtime=1\r\nPlayNewMessage=0\r\n");
    if (!s.pty.isOpen() || !s.f->link->isOpen()) {
        std::printf("no pseudo-terminal radio: %s\n", s.pty.isOpen() ? "connect failed" : "openpty failed");
        return 1;
    }
    core::setDispatchWatcher(countHandled);
    s.f->show();
    s.f->raise();
    const auto runFor = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    runFor(1200); // setup.ini, just written, counts as settled after a second (see INI.cpp)
    std::printf("platform %s\n", qPrintable(QGuiApplication::platformName()));

    // Separate lines: each one written when the one before has been handled.
    int next = 0;
    const auto separate = [&](int lines) {
        const double cpu0 = cpuSeconds(RUSAGE_SELF);
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < lines; ++i) {
            const int want = g_handled + 1;
            s.pty.write(chatLine(next++));
            waitHandled(want, 2000);
        }
        const double wall = t.nsecsElapsed() / 1e9;
        const double cpu = cpuSeconds(RUSAGE_SELF) - cpu0;
        std::printf("separate chat lines with painting: %d in %.3f s = %.0f lines per second (target >= 2000), "
                    "%.3f ms of processor time per line\n",
                    lines, wall, lines / wall, 1000 * cpu / lines);
    };
    const QStringList parts = app.arguments().mid(1);
    const auto wanted = [&](const char* part) { return parts.isEmpty() || parts.contains(QLatin1String(part)); };
    separate(200); // warm-up: the heard-list window and the chat log are opened
    if (wanted("separate"))
        separate(3000);
    if (wanted("bytes"))
        atBaud(s, "bytes one by one", 1, 4, next);
    if (wanted("floor"))
        bareFloor(4);
    if (wanted("lines"))
        atBaud(s, "one write per line", 0, 4, next);
    if (wanted("idle")) {
        const double cpu0 = cpuSeconds(RUSAGE_SELF);
        const long sw0 = switches();
        QElapsedTimer t;
        t.start();
        runFor(3000);
        const double wall = t.nsecsElapsed() / 1e9;
        std::printf("idle and connected: %.2f %% of a core, %.1f wake-ups per second\n",
                    100 * (cpuSeconds(RUSAGE_SELF) - cpu0) / wall, (switches() - sw0) / wall);
    }
    std::printf("lines in the chat view: %d; whole run %.1f s\n", s.f->Text1->document()->blockCount() - 1,
                total.elapsed() / 1000.0);
    core::setDispatchWatcher({});
    return 0;
}
