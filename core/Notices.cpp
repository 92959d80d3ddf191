#include "Notices.h"

#include "Logs.h"

namespace core {

Notices& notices()
{
    static Notices n;
    return n;
}

void ShowStatus(const QString& text)
{
    emit notices().statusText(text);
}

void ReportNotStored(const QString& logTitle, const QString& what, const QString& reason)
{
    ShowStatus(what + QStringLiteral(" could not be saved: ") + reason);
    SaveLogIfEnabled(logTitle, reason);
}

} // namespace core
