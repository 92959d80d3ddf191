#pragma once
// Test fixtures that need no window: a temporary program folder, an event-loop watch and the rows
// of a table.
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

namespace testsupport {

// A setup.ini line as the Windows program wrote it, in Windows-1252 ("Café € cp1252"): every write of
// another key leaves it byte for byte.
inline const QByteArray Windows1252Line = "bHeader=Caf\xe9 \x80 cp1252\r\n";

// Points the program folder (setup.ini, Data.db, logs) and the user's configuration folder (the
// password key) at fresh temporary folders for the lifetime of the object.
class ProgramFolder {
public:
    ProgramFolder();
    virtual ~ProgramFolder();
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.path() + QLatin1Char('/') + name; }
    // Writes bytes to a file in the program folder.
    void write(const QString& name, const QByteArray& bytes) const;
    QByteArray read(const QString& name) const;
    // Copies a resource (sounds, logo) from the build's program folder.
    void copyResource(const QString& name) const;

private:
    QTemporaryDir m_dir;
    QTemporaryDir m_config;
    QByteArray m_oldConfig;
};

// Watches the event loop while it lives: a timer that should tick every intervalMs; the longest gap
// between its ticks is the longest time the loop was blocked.
class LoopWatch {
public:
    explicit LoopWatch(int intervalMs);
    double longestBlockMs() const { return double(m_longest) / 1e6; }
    // The most processor time the thread spent between two ticks: the block without the time the
    // thread waited for a processor on a busy machine.
    double longestBlockCpuMs() const { return double(m_longestCpu) / 1e6; }

private:
    QElapsedTimer m_clock;
    QTimer m_tick;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    qint64 m_lastCpu = 0;
    qint64 m_longestCpu = 0;
};

// The setup.ini of a test station: section Default with the given lines, then the station's defaults
// (callsign Q0ABC, 9600 baud on port 3, no time stamps, error and chat log on, the chat log in the
// folder, an automatic-reply text) that the lines neither give nor leave out (without), and port 3 as
// the given device.
QByteArray StationSetupIni(const ProgramFolder& folder, const QByteArray& settings, const QStringList& without,
                           const QString& device);

// The rows of a query on the program's database, each as its fields' texts joined by "|".
QStringList tableRows(const QString& sql, const QStringList& fields);

} // namespace testsupport
