#pragma once
// The error log, the chat log, the three alert sounds and the request for the user's attention.
#include <QString>

namespace core {

// The current time of day in the system's time format (time stamps and log lines).
QString TimeText();

// Appends time + " " + error + " " + func as one line to ErrorLog.txt in the program folder.
// Any failure is ignored.
void SaveLog(const QString& time, const QString& error, const QString& func);
// SaveLog(TimeText(), error, func) when setting ErrorLog is "1".
void SaveLogIfEnabled(const QString& error, const QString& func);

// Appends the text as one line to the file named by logpath when logenable is "1"; failures ignored.
void WriteChatLog(const QString& text);

// Start sound 1 (received line), 2 (private message) or 3 (beacon) without waiting.
void PlaySound1();
void PlaySound2();
void PlaySound3();

// Asks for the user's attention as received lines, private messages and automatic replies do: the
// main window's taskbar button flashes when the window is not in front (notices().attentionWanted).
void FlashMainWindowIfInBackground();

} // namespace core
