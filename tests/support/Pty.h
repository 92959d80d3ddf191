#pragma once
// A pseudo-terminal pair standing in for a radio: the program opens the slave side as its serial
// port, the test plays the other station on the master side.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <mutex>
#include <thread>

namespace testsupport {

class Pty {
public:
    Pty();  // opens the pair (QFAIL-free: check isOpen())
    ~Pty(); // closes the master (the slave side then sees the device go away)
    bool isOpen() const { return m_master >= 0; }
    // A name of the slave side that no other pair ever has: a link to the pseudo-terminal in a
    // folder of this pair's own. The system hands a freed pseudo-terminal number to the next pair at
    // once, while the lock file that the serial port left under that number (a test program that
    // ended with its port open, not yet reaped, still counts as its owner) may still be there; a port
    // opened through this name locks this name alone.
    QString slavePath() const { return m_slavePath; }

    // Writes bytes as the other station; true when all were written.
    bool write(const QByteArray& bytes);
    // What the program has sent so far, waiting up to timeoutMs for the first byte and then until
    // the line has been quiet for a short while (events are processed meanwhile).
    QByteArray read(int timeoutMs = 2000);
    // Waits (processing events) until at least n bytes have come, or the timeout passes.
    QByteArray readExactly(int n, int timeoutMs = 2000);
    // What the program has sent up to and including its first CR, however busy the machine is (up to
    // timeoutMs): a late connect line would otherwise land in a test's first read.
    QByteArray readLine(int timeoutMs = 10000);
    // Everything that is waiting now, without waiting.
    QByteArray readAvailable();
    // Closes the master side: the device goes away for the program.
    void close();
    // True once the program has closed its side (the master side sees the hang-up).
    bool programClosed() const;
    int masterFd() const { return m_master; }

private:
    int m_master = -1;
    QTemporaryDir m_folder;
    QString m_slavePath;
    QByteArray m_pending;
};

// A radio that takes what the program sends at a given number of bytes a second, on a thread of its
// own, so that the program meets a full device as it does on the air. Nothing else may read the
// pseudo-terminal meanwhile.
class PtyReader {
public:
    PtyReader(Pty& pty, int bytesPerSecond);
    ~PtyReader(); // stops reading
    // From now on at this rate (for example to take the rest at once once the figure no longer matters).
    void setBytesPerSecond(int bytesPerSecond) { m_rate = bytesPerSecond; }
    QByteArray received() const;
    qsizetype count() const { return m_count; }
    // Waits (processing events) until at least n bytes have come, or the timeout passes.
    bool waitFor(qsizetype n, int timeoutMs);

private:
    void run(int fd);
    mutable std::mutex m_lock;
    QByteArray m_received;
    std::atomic<qsizetype> m_count{0};
    std::atomic<int> m_rate;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Another program with a device open: a child process (sleep) that has the device as its input.
class DeviceHolder {
public:
    enum Kind {
        Reader,           // only the device: a rival reader
        OtherEnd,         // the device and the master side of its pseudo-terminal: the other end of a cable
        ReaderOfOtherPty, // the device and the master side of a pseudo-terminal of its own
    };
    // masterFd: the test's master side of the device's pseudo-terminal (-1 for none), which a child
    // inherits; only OtherEnd keeps it.
    DeviceHolder(const QString& device, int masterFd, Kind kind = Reader);
    ~DeviceHolder(); // ends the child
    bool started() const { return m_process.state() == QProcess::Running; }
    qint64 pid() const { return m_process.processId(); }

private:
    QProcess m_process;
};

} // namespace testsupport
