#pragma once
// ax_detail_libraryPath(): the full path of the shared library (or program) that holds the code
// including this header. The function has internal linkage, so every control library gets its own
// copy and dladdr answers the library it lives in.
#include <QFileInfo>
#include <QString>
#include <dlfcn.h>

namespace {
[[maybe_unused]] QString ax_detail_libraryPath()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ax_detail_libraryPath), &info) == 0 || info.dli_fname == nullptr)
        return QString();
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteFilePath();
}
} // namespace
