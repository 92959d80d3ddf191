// Opens a serial device the way the radio link does and prints what became of it, as the user nobody
// when started by root: what a user meets who may not have the device, or who cannot see the
// program that has it.
//   port_probe <device> [--nobody]
// prints one line: error number|reason|user|group|group may use it|in group at next login|holder pid|holder
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include "VbError.h"
#include "program/App.h"
#include "serial/MSComm.h"

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments();
    if (args.size() < 2)
        return 2;
    if (args.contains(QStringLiteral("--nobody")) && ::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody || ::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
            return 3;
    }
    QTemporaryDir folder;
    QFile ini(folder.filePath(QStringLiteral("setup.ini")));
    if (!folder.isValid() || !ini.open(QIODevice::WriteOnly))
        return 4;
    ini.write("[Ports]\r\ncom1=" + QFile::encodeName(args.at(1)) + "\r\n");
    ini.close();
    app::setPath(folder.path());

    MSComm port;
    port.setCommPort(1);
    int number = 0;
    try {
        port.setPortOpen(true);
    } catch (const vb::VbError& e) {
        number = e.number();
    }
    const serial::PortFault& f = port.OpenFault();
    std::printf("%d|%d|%s|%s|%d|%d|%lld|%s\n", number, int(f.reason), qPrintable(f.user), qPrintable(f.group),
                int(f.groupMayUse), int(f.inGroupNextLogin), f.holder.pid, qPrintable(f.holder.program));
    return 0;
}
