#pragma once
// A pseudo-terminal pair standing in for a radio: the program opens the slave side as its serial
// port, the test plays the other station on the master side.
#include <QByteArray>
#include <QString>

namespace testsupport {

class Pty {
public:
    Pty();  // opens the pair (QFAIL-free: check isOpen())
    ~Pty(); // closes the master (the slave side then sees the device go away)
    bool isOpen() const { return m_master >= 0; }
    QString slavePath() const { return m_slavePath; }

    // Writes bytes as the other station; true when all were written.
    bool write(const QByteArray& bytes);
    // What the program has sent so far, waiting up to timeoutMs for the first byte and then until
    // the line has been quiet for a short while (events are processed meanwhile).
    QByteArray read(int timeoutMs = 2000);
    // Waits (processing events) until at least n bytes have come, or the timeout passes.
    QByteArray readExactly(int n, int timeoutMs = 2000);
    // Everything that is waiting now, without waiting.
    QByteArray readAvailable();
    // Closes the master side: the device goes away for the program.
    void close();

private:
    int m_master = -1;
    QString m_slavePath;
    QByteArray m_pending;
};

} // namespace testsupport
