/*
 * Passes status texts and chat lines on as signals of the shared notices object, and reports
 * failed saves to both status bar and error log.
 */
#include "Notices.h"

#include "Convert.h"
#include "Logs.h"
#include "SettingsStore.h"

namespace core {

void ShowStatus(const QString& text)
{
    emit notices().statusText(text);
}

void CheckChatColour(const QString& key)
{
    (void)vb::CLng(SettingOrDefault(key));
}

void AddChatLine(const QString& text, const QString& colourKey)
{
    CheckChatColour(colourKey);
    emit notices().chatLine(text, colourKey);
}

void ReportNotStored(const QString& logTitle, const QString& what, const QString& reason)
{
    ShowStatus(what + QStringLiteral(" could not be saved: ") + reason);
    // The title fills the error position, so it precedes the reason.
    SaveLogIfEnabled(logTitle, reason);
}

} // namespace core
