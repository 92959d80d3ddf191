#pragma once
// Shared test fixtures: a temporary program folder and a message-box recorder.
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

#include "forms/MsgBox.h"

namespace testsupport {

// A setup.ini line as the Windows program wrote it, in Windows-1252 ("Café € cp1252"): every write of
// another key leaves it byte for byte.
inline const QByteArray Windows1252Line = "bHeader=Caf\xe9 \x80 cp1252\r\n";

// Points the program folder (setup.ini, Data.db, logs) and the user's configuration folder (the
// password key) at fresh temporary folders for the lifetime of the object.
class TempProgramFolder {
public:
    TempProgramFolder();
    ~TempProgramFolder();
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

// Answers every message box and records it.
class MsgBoxRecorder {
public:
    explicit MsgBoxRecorder(int answer = forms::vbOK);
    ~MsgBoxRecorder();
    QList<forms::MsgBoxCall> calls;
    QList<int> answers; // answered in turn; the default answer when empty
    int defaultAnswer;
    QStringList prompts() const;
};

// Watches the event loop while it lives: a timer that should tick every intervalMs; the longest gap
// between its ticks is the longest time the loop was blocked.
class LoopWatch {
public:
    explicit LoopWatch(int intervalMs);
    double longestBlockMs() const { return double(m_longest) / 1e6; }

private:
    QElapsedTimer m_clock;
    QTimer m_tick;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// The rows of a query on the program's database, each as its fields' texts joined by "|".
QStringList tableRows(const QString& sql, const QStringList& fields);

// Unloads every window (between tests); the program may start again afterwards.
void unloadAllForms();

} // namespace testsupport
