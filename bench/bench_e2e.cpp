// End-to-end receive figures, measured from outside the station as an operator's system monitor
// does. The station (the main window shown and connected to a pseudo-terminal radio, time stamps,
// chat log and heard list on) runs as a child process, and beside it, in the same run, a bare Qt
// reader of the same bytes (a QSerialPort that reads and drops them) as a second child on a second
// pseudo-terminal. This process only writes to both radios, so its own time is never counted.
// Prints
//  - the share of a core of each child at 9,600 baud (960 bytes a second), once with the bytes
//    arriving one by one, then with one write per line for 62-byte and for 23-byte lines, and the
//    ratio station / bare reader; the
//    processor time of every thread of the child (/proc/<pid>/task/*/schedstat), and its wake-ups
//    (voluntary + involuntary context switches of all its threads) per second;
//  - the latency from a line's last byte on the radio to its dispatch (the clock is the system's
//    monotonic clock, the same in both processes);
//  - separate chat lines per second with painting: each line is written once the one before has
//    been handled;
//  - the station's memory (resident set) after 10,000 and after 100,000 received lines.
// Every figure names the line length and rate. Runs on the offscreen platform when no display is
// set. Arguments name the parts to run (separate, bytes, lines, memory; all when none is named);
// KESTRUNE_BENCH_SECONDS sets the length of each 9,600-baud run (default 20).
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSerialPort>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <unistd.h>

#include "StationFixture.h"
#include "core/Receive.h"
#include "core/SettingsStore.h"

namespace {

qint64 monotonicNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// A received chat line numbered i: 62 bytes (an ordinary chat line) or 23 bytes (a short one), the
// CR included. Each ends with its six-digit number.
QByteArray chatLine(int i, bool shortLine = false)
{
    const QString text = shortLine ? QStringLiteral("Q1XYZ> okay, nr %1\r") : QStringLiteral("Q1XYZ> a received chat line of ordinary length, number %1\r");
    return text.arg(i, 6, 10, QLatin1Char('0')).toLatin1();
}
const int lineLength = int(chatLine(0).size());

// The line number in a handled line's text (the line without its CR), -1 when there is none.
int lineNumber(const QString& text)
{
    bool ok = false;
    const int n = text.right(6).toInt(&ok);
    return ok ? n : -1;
}

void say(const QByteArray& text)
{
    const QByteArray line = text + '\n';
    [[maybe_unused]] const ssize_t n = ::write(1, line.constData(), size_t(line.size()));
}

// ---------------------------------------------------------------------------------------------
// The children.

// The station: answers commands on its standard input (one a line): "echo" (from now on print "h"
// for every handled line; acknowledged by "echoing" before any "h"), "times" (print "t <line> <ns>" for every dispatched line, then "end"),
// "quiet" (stop that), "count" (print "c <lines handled>"), "quit".
int runStation(int argc, char** argv, const QString& device)
{
    QApplication app(argc, argv);
    Station::Setup setup;
    setup.settings = "rxtime=1\r\nPlayNewMessage=0\r\ncommport=4\r\n";
    setup.port = Station::Port::Closed;
    Station s(setup);
    core::WriteSetting(QStringLiteral("com4"), device, QStringLiteral("Ports"));
    s.f->show();
    s.f->cmdConnect->click();
    if (!s.f->link->isOpen()) {
        say("failed to connect");
        return 1;
    }
    bool echo = false;
    qint64 handled = 0;
    QList<QPair<int, qint64>> dispatched;
    dispatched.reserve(200000);
    core::setDispatchWatcher([&](const QString& handler, const QString& argument) {
        if (handler == QLatin1String("HeardList")) {
            dispatched.append({lineNumber(argument), monotonicNs()});
        } else if (handler == QLatin1String("SendMessageToMCS")) {
            ++handled;
            if (echo)
                say("h");
        }
    });
    QSocketNotifier commands(0, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&commands, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = ::read(0, buffer, sizeof buffer);
        if (n <= 0) {
            app.quit();
            return;
        }
        pending.append(buffer, n);
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray command = pending.left(end);
            pending.remove(0, end + 1);
            if (command == "echo" || command == "quiet") {
                echo = command == "echo";
                if (echo)
                    say("echoing");
            } else if (command == "count") {
                say("c " + QByteArray::number(handled));
            } else if (command == "times") {
                QByteArray out;
                for (const auto& [line, at] : std::as_const(dispatched))
                    out += "t " + QByteArray::number(line) + ' ' + QByteArray::number(at) + '\n';
                out += "end";
                say(out);
                dispatched.clear();
            } else if (command == "quit") {
                app.quit();
            }
        }
    });
    // setup.ini, just written, counts as settled after a second (see INI.cpp).
    QTimer::singleShot(1200, &app, [] { say("ready"); });
    const int rc = app.exec();
    core::setDispatchWatcher({});
    return rc;
}

// The bare reader: a QSerialPort that reads what comes and drops it.
int runBare(int argc, char** argv, const QString& device)
{
    QCoreApplication app(argc, argv);
    QSerialPort port(device);
    if (!port.open(QIODevice::ReadOnly) || !port.setBaudRate(9600)) {
        say("failed to open");
        return 1;
    }
    qint64 bytes = 0;
    QObject::connect(&port, &QSerialPort::readyRead, [&] { bytes += port.readAll().size(); });
    QSocketNotifier commands(0, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, [&] {
        char buffer[64];
        if (::read(0, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    say("ready");
    return app.exec();
}

// ---------------------------------------------------------------------------------------------
// Figures of a child process from outside.

// Per thread, so that a thread that ends between two samples (a pool thread left idle) takes its
// counts with it rather than making the difference negative.
struct ThreadUsage {
    qint64 cpuNs = 0;   // on a processor
    qint64 wakeups = 0; // voluntary + involuntary context switches
};
struct Usage {
    QHash<QString, ThreadUsage> threads;
    // What the threads did since `before`: a thread there and here by its difference, a new thread
    // whole; a thread that ended meanwhile is not counted.
    ThreadUsage since(const Usage& before) const
    {
        ThreadUsage d;
        for (auto it = threads.constBegin(); it != threads.constEnd(); ++it) {
            const ThreadUsage was = before.threads.value(it.key());
            d.cpuNs += it->cpuNs - was.cpuNs;
            d.wakeups += it->wakeups - was.wakeups;
        }
        return d;
    }
};

QByteArray readProc(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

Usage usageOf(qint64 pid)
{
    Usage u;
    const QString taskDir = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(taskDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        ThreadUsage& t = u.threads[task];
        t.cpuNs = readProc(taskDir + QLatin1Char('/') + task + QStringLiteral("/schedstat")).split(' ').value(0).toLongLong();
        for (const QByteArray& line : readProc(taskDir + QLatin1Char('/') + task + QStringLiteral("/status")).split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                t.wakeups += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    }
    return u;
}

double residentMiB(qint64 pid)
{
    for (const QByteArray& line : readProc(QStringLiteral("/proc/%1/status").arg(pid)).split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

class Child {
public:
    Child(const char* role, const QString& device)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QCoreApplication::applicationFilePath(), {QLatin1String(role), device});
    }
    ~Child()
    {
        m_process.write("quit\n");
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }
    qint64 pid() const { return m_process.processId(); }
    void send(const QByteArray& command) { m_process.write(command + '\n'); m_process.waitForBytesWritten(1000); }
    // The next line the child prints; empty after the time-out.
    QByteArray next(int timeoutMs = 10000)
    {
        QElapsedTimer t;
        t.start();
        while (!m_process.canReadLine() && t.elapsed() < timeoutMs)
            m_process.waitForReadyRead(int(qMax<qint64>(1, timeoutMs - t.elapsed())));
        return m_process.canReadLine() ? m_process.readLine().trimmed() : QByteArray();
    }
    qint64 handled()
    {
        send("count");
        return next().mid(2).toLongLong();
    }
    // Dispatch times by line number.
    QHash<int, qint64> dispatchTimes()
    {
        send("times");
        QHash<int, qint64> times;
        for (QByteArray line = next(); !line.isEmpty() && line != "end"; line = next()) {
            const QList<QByteArray> f = line.split(' ');
            times.insert(f.value(1).toInt(), f.value(2).toLongLong());
        }
        return times;
    }

private:
    QProcess m_process;
};

// ---------------------------------------------------------------------------------------------
// The writer: the same bytes to both radios at the same moments.

class Writer : public QThread {
public:
    Writer(QList<testsupport::Pty*> radios, QByteArray bytes, int bytesPerSecond, bool oneWritePerLine)
        : m_radios(std::move(radios)), m_bytes(std::move(bytes)), m_rate(bytesPerSecond), m_perLine(oneWritePerLine) {}
    QHash<int, qint64> lastByteAt; // line number -> when its CR was written

protected:
    void run() override
    {
        timespec next{};
        clock_gettime(CLOCK_MONOTONIC, &next);
        const timespec begin = next;
        qsizetype done = 0;
        int line = lineNumber(QString::fromLatin1(m_bytes.left(m_bytes.indexOf('\r'))));
        while (done < m_bytes.size()) {
            const qsizetype n = m_perLine ? m_bytes.indexOf('\r', done) + 1 - done : 1;
            const QByteArray piece = m_bytes.mid(done, n);
            for (testsupport::Pty* radio : m_radios)
                radio->write(piece);
            done += n;
            if (piece.endsWith('\r'))
                lastByteAt.insert(line++, monotonicNs());
            const double at = double(done) / m_rate;
            next.tv_sec = begin.tv_sec + time_t(at);
            next.tv_nsec = begin.tv_nsec + long((at - double(time_t(at))) * 1e9);
            if (next.tv_nsec >= 1000000000L) {
                next.tv_nsec -= 1000000000L;
                ++next.tv_sec;
            }
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        }
    }

private:
    QList<testsupport::Pty*> m_radios;
    QByteArray m_bytes;
    int m_rate;
    bool m_perLine;
};

QByteArray lines(int& next, int count, bool shortLines = false)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += chatLine(next++, shortLines);
    return out;
}

void atBaud(const char* what, bool perLine, bool shortLines, double seconds, int& next, Child& station,
            testsupport::Pty& stationRadio, Child& bare, testsupport::Pty& bareRadio)
{
    const int rate = 960;
    const int first = next;
    const int length = int(chatLine(0, shortLines).size());
    const QByteArray bytes = lines(next, int(rate * seconds / length), shortLines);
    station.dispatchTimes(); // forget what came before
    const qint64 handled0 = station.handled();
    Writer w({&stationRadio, &bareRadio}, bytes, rate, perLine);
    const Usage s0 = usageOf(station.pid());
    const Usage b0 = usageOf(bare.pid());
    QElapsedTimer t;
    t.start();
    w.start();
    w.wait();
    QThread::msleep(300); // the last line is dispatched and shown
    const double wall = t.nsecsElapsed() / 1e9;
    const Usage s1 = usageOf(station.pid());
    const Usage b1 = usageOf(bare.pid());
    const ThreadUsage sd = s1.since(s0);
    const ThreadUsage bd = b1.since(b0);
    const double stationShare = 100.0 * double(sd.cpuNs) / 1e9 / wall;
    const double bareShare = 100.0 * double(bd.cpuNs) / 1e9 / wall;
    const qint64 handled = station.handled() - handled0;
    QList<double> latencies;
    const QHash<int, qint64> dispatched = station.dispatchTimes();
    for (auto it = w.lastByteAt.constBegin(); it != w.lastByteAt.constEnd(); ++it)
        if (dispatched.contains(it.key()))
            latencies << double(dispatched.value(it.key()) - it.value()) / 1e6;
    std::sort(latencies.begin(), latencies.end());
    const auto at = [&](double q) { return latencies.isEmpty() ? 0.0 : latencies.at(qsizetype(q * double(latencies.size() - 1))); };
    std::printf("9,600 baud (960 bytes/s), %s, %d-byte lines, %.1f lines/s for %.1f s: %lld of %d lines handled\n"
                "  station %.2f %% of a core, %.0f wake-ups/s; bare Qt reader %.2f %% of a core, %.0f wake-ups/s; "
                "ratio %.2f (%s)\n"
                "  processor time a line: station %.3f ms, bare Qt reader %.3f ms\n"
                "  latency last byte -> dispatch: median %.1f ms, 99th percentile %.1f ms, worst %.1f ms (goal < 20 ms)\n",
                what, length, double(rate) / length, wall, handled, next - first, stationShare,
                double(sd.wakeups) / wall, bareShare, double(bd.wakeups) / wall,
                bareShare > 0 ? stationShare / bareShare : 0.0,
                perLine ? "goals: < 2 % of a core, ratio <= 3" : "goals: < 3 % of a core, ratio <= 1.5",
                double(sd.cpuNs) / 1e6 / qMax(1, next - first), double(bd.cpuNs) / 1e6 / qMax(1, next - first), at(0.5),
                at(0.99), at(1.0));
}

void separate(int count, int& next, Child& station, testsupport::Pty& radio)
{
    // The first line goes out only once the station says it echoes: written together with the
    // command, the line could be handled before the command and never be echoed.
    station.send("echo");
    for (QByteArray reply = station.next(); reply != "echoing"; reply = station.next()) {
        if (reply.isEmpty()) {
            std::printf("separate chat lines: the station did not acknowledge \"echo\"\n");
            return;
        }
    }
    const Usage u0 = usageOf(station.pid());
    QElapsedTimer t;
    t.start();
    int done = 0;
    for (; done < count; ++done) {
        radio.write(chatLine(next++));
        if (station.next(2000) != "h")
            break;
    }
    const double wall = t.nsecsElapsed() / 1e9;
    const Usage u1 = usageOf(station.pid());
    station.send("quiet");
    QThread::msleep(100);
    while (!station.next(100).isEmpty()) {
    }
    std::printf("separate chat lines with painting (%d-byte lines, each written once the one before was handled): "
                "%d in %.2f s = %.0f lines/s (goal >= 2000), %.3f ms of the station's processor time per line\n",
                lineLength, done, wall, done / wall, double(u1.since(u0).cpuNs) / 1e6 / qMax(1, done));
}

// Writes lines in bursts until the station has handled `until` of them.
void feed(int until, int& next, Child& station, testsupport::Pty& radio)
{
    while (station.handled() < until) {
        const int behind = int(next - station.handled());
        if (next < until && behind < 2000)
            radio.write(lines(next, qMin(500, until - next)));
        else
            QThread::msleep(50);
    }
}

void memory(int& next, Child& station, testsupport::Pty& radio)
{
    const int base = int(station.handled());
    feed(base + 10000, next, station, radio);
    QThread::msleep(1000); // the view takes the last lines in
    const double at10k = residentMiB(station.pid());
    QElapsedTimer t;
    t.start();
    feed(base + 100000, next, station, radio);
    const double rate = 90000 / (t.nsecsElapsed() / 1e9);
    QThread::msleep(1000);
    const double at100k = residentMiB(station.pid());
    std::printf("station memory (%d-byte lines, written in bursts, %.0f lines/s): %.1f MiB after 10,000 lines, "
                "%.1f MiB after 100,000 (+%.1f MiB; goal within 30 MB)\n",
                lineLength, rate, at10k, at100k, at100k - at10k);
}

int runBench(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList parts = app.arguments().mid(1);
    const auto wanted = [&](const char* part) { return parts.isEmpty() || parts.contains(QLatin1String(part)); };
    const double seconds = qEnvironmentVariableIsSet("KESTRUNE_BENCH_SECONDS")
        ? qEnvironmentVariable("KESTRUNE_BENCH_SECONDS").toDouble() : 20.0;

    testsupport::Pty stationRadio;
    testsupport::Pty bareRadio;
    if (!stationRadio.isOpen() || !bareRadio.isOpen()) {
        std::printf("no pseudo-terminal radio: openpty failed\n");
        return 1;
    }
    Child station("station", stationRadio.slavePath());
    Child bare("bare", bareRadio.slavePath());
    if (station.next(20000) != "ready" || bare.next(20000) != "ready") {
        std::printf("the station or the bare reader did not start\n");
        return 1;
    }
    std::printf("platform %s\n", qPrintable(qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("display"))));
    int next = 0;
    // Both readers take a few hundred lines before anything is measured. Otherwise the part that runs
    // first carries the station's first lines (the view's first paint, the first stored row and its
    // prepared statement, the chat log opened, the fonts' caches filled) as if every line cost that.
    int bareNext = 0;
    bareRadio.write(lines(bareNext, 300));
    feed(300, next, station, stationRadio);
    QThread::msleep(500); // the view's last paced turn and its paint
    if (wanted("bytes"))
        atBaud("bytes one by one", false, false, seconds, next, station, stationRadio, bare, bareRadio);
    if (wanted("lines")) {
        atBaud("one write per line", true, false, seconds, next, station, stationRadio, bare, bareRadio);
        atBaud("one write per line", true, true, seconds, next, station, stationRadio, bare, bareRadio);
    }
    if (wanted("separate")) {
        separate(200, next, station, stationRadio); // warm-up
        separate(3000, next, station, stationRadio);
    }
    if (wanted("memory"))
        memory(next, station, stationRadio);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 3 && qstrcmp(argv[1], "station") == 0)
        return runStation(argc, argv, QString::fromLocal8Bit(argv[2]));
    if (argc == 3 && qstrcmp(argv[1], "bare") == 0)
        return runBare(argc, argv, QString::fromLocal8Bit(argv[2]));
    return runBench(argc, argv);
}
