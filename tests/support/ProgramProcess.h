#pragma once
// The real program as a child process: copied into a temporary program folder of its own, on a
// pseudo-terminal radio (port 3), with AutoConnect and the error log on.
//   ProgramProcess p("relay=1\r\n...");   // more [Default] lines, then any further sections
//   QVERIFY(p.start());                    // true once its connect line reached the radio
//   p.pty.write(...); ::kill(pid_t(p.process.processId()), SIGTERM); p.process.waitForFinished(...);
#include <QByteArray>
#include <QProcess>

#include "Pty.h"
#include "TestSupport.h"

namespace testsupport {

class ProgramProcess {
public:
    explicit ProgramProcess(const QByteArray& settings = QByteArray());
    ~ProgramProcess();

    // Starts the program (again) with an empty error log and waits for its connect line on the radio.
    bool start();
    QByteArray errorLog() const { return folder.read(QStringLiteral("ErrorLog.txt")); }

    TempProgramFolder folder;
    Pty pty;
    QProcess process;
};

} // namespace testsupport
