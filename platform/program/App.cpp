#include "App.h"

#include <QCoreApplication>
#include <QVariant>

#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "KestruneVersion.h"

namespace app {

static QString& overridePath()
{
    static QString p;
    return p;
}

QString path()
{
    if (!overridePath().isEmpty())
        return overridePath();
    // The program's folder does not move while it runs; finding it costs a file look-up, and every
    // read of a setting asks for it.
    static QString folder;
    if (folder.isEmpty() && QCoreApplication::instance())
        folder = QCoreApplication::applicationDirPath();
    return folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder;
}

void setPath(const QString& p)
{
    overridePath() = p;
    // The control libraries do not link the program; they find the program folder by this property.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->setProperty("programFolder", p);
}

QString title()
{
    return QStringLiteral("Kestrune");
}

int major() { return KESTRUNE_VERSION_MAJOR; }
int minor() { return KESTRUNE_VERSION_MINOR; }
int revision() { return KESTRUNE_VERSION_PATCH; }

QString version()
{
    return QStringLiteral("%1.%2.%3").arg(major()).arg(minor()).arg(revision());
}

QString defaultUpdateHost()
{
    return QStringLiteral("updates.kestrune.invalid");
}

QString homePage()
{
    return QStringLiteral(KESTRUNE_HOMEPAGE);
}

bool webViewCanStart()
{
    return geteuid() != 0 || qEnvironmentVariableIntValue("QTWEBENGINE_DISABLE_SANDBOX") != 0
        || qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains("--no-sandbox");
}

void tuneAllocator()
{
#if defined(__GLIBC__)
    // A fixed threshold also stops glibc from raising it to the size of the largest block freed.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
#endif
}

} // namespace app
