// axreg <library> [/u]: registers a control library in the registry file beside this program, or
// with /u removes exactly that library's entries. Exit code 0 on success.
#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <cstdio>

#include "Ax.h"

// Loads the named library and calls the registration function it exports, so the registry entries
// are written or removed by the library's own code. The switch may stand before or after the
// library name. Bad usage exits with 2, and a failed load, missing export or failed call with 1.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    bool unregister = false;
    // Runs backwards so that removeAt does not shift entries still to be visited.
    for (qsizetype i = args.size() - 1; i >= 0; --i) {
        const QString a = args[i];
        if (a.compare(QLatin1String("/u"), Qt::CaseInsensitive) == 0 || a == QLatin1String("-u")) {
            unregister = true;
            args.removeAt(i);
        }
    }
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: axreg <library> [/u]\n");
        return 2;
    }

    // A bare file name would let QLibrary search the system's library directories; an absolute
    // path ties it to this file.
    const QString path = QFileInfo(args.first()).absoluteFilePath();
    QLibrary lib(path);
    if (!lib.load()) {
        std::fprintf(stderr, "axreg: cannot load %s: %s\n", qPrintable(path), qPrintable(lib.errorString()));
        return 1;
    }
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    using EntryFn = int (*)();
    auto fn = reinterpret_cast<EntryFn>(lib.resolve(entry));
    if (!fn) {
        std::fprintf(stderr, "axreg: %s exports no %s\n", qPrintable(path), entry);
        return 1;
    }
    const int result = fn();
    // Any non-zero result counts as failure, and is shown in hexadecimal as such result codes
    // usually are.
    if (result != 0) {
        std::fprintf(stderr, "axreg: %s of %s failed (0x%08X) for %s\n", entry, qPrintable(path),
                     static_cast<unsigned>(result), qPrintable(ax::registryPath()));
        return 1;
    }
    std::printf("axreg: %s %s in %s\n", unregister ? "unregistered" : "registered", qPrintable(path),
                qPrintable(ax::registryPath()));
    return 0;
}
