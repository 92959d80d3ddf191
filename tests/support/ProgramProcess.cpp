/*
 * Runs the built program as a child process in a temporary folder. The constructor copies the
 * executable and writes a setup.ini whose com3 entry names the pseudo-terminal; start() launches
 * the copy and listens on that pseudo-terminal, and the destructor kills a child that is still
 * running.
 */
#include "ProgramProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

namespace testsupport {

ProgramProcess::ProgramProcess(const QByteArray& settings)
{
    QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/Kestrune"), folder.file(QStringLiteral("Kestrune")));
    QFile::setPermissions(folder.file(QStringLiteral("Kestrune")),
                          QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::WriteOwner);
    folder.copyResource(QStringLiteral("KestruneLogo.bmp")); // the load stops at a missing logo
    // The settings land inside [Default] and may open further sections, so they must end with a
    // line break: [Ports] follows them directly.
    folder.write(QStringLiteral("setup.ini"), "[Default]\r\ncallsign=Q0ABC\r\nbaud=9600\r\ncommport=3\r\nErrorLog=1\r\n"
                                              "AutoConnect=1\r\n" + settings + "[Ports]\r\ncom3="
                                                  + pty.slavePath().toUtf8() + "\r\n");
    process.setProgram(folder.file(QStringLiteral("Kestrune")));
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

ProgramProcess::~ProgramProcess()
{
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
}

bool ProgramProcess::start()
{
    folder.write(QStringLiteral("ErrorLog.txt"), QByteArray());
    process.start();
    if (!process.waitForStarted())
        return false;
    // The main window loads after the splash and connects: its connect line reaches the radio.
    QByteArray air;
    QElapsedTimer waited;
    waited.start();
    // The line may arrive in pieces, so the text is collected and searched as a whole.
    while (!air.contains("Q0ABC> *** User connected") && waited.elapsed() < 15000)
        air += pty.read(200);
    return air.contains("Q0ABC> *** User connected");
}

} // namespace testsupport
