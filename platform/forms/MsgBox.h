#pragma once
// The one message box every window uses. Tests install a handler that answers and records.
#include <QString>
#include <functional>

namespace forms {

enum MsgBoxStyle : int {
    vbOKOnly = 0, vbOKCancel = 1, vbAbortRetryIgnore = 2, vbYesNoCancel = 3, vbYesNo = 4, vbRetryCancel = 5,
    vbCritical = 16, vbQuestion = 32, vbExclamation = 48, vbInformation = 64,
};
enum MsgBoxResult : int { vbOK = 1, vbCancel = 2, vbAbort = 3, vbRetry = 4, vbIgnore = 5, vbYes = 6, vbNo = 7 };

struct MsgBoxCall {
    QString prompt;
    int buttons = vbOKOnly; // button set + icon, as passed
    QString title;          // as shown: the program's title when none was given
    int icon() const { return buttons & 0x70; }
    int buttonSet() const { return buttons & 0x0f; }
};

// Shows a modal message box and returns the button pressed. An empty title shows the program's title.
int MsgBox(const QString& prompt, int buttons = vbOKOnly, const QString& title = QString());

// A message box raised by received traffic: shown after the current event has returned, one at a
// time and without blocking, so reception goes on while it is open. With a test handler installed
// the handler gets the call at once.
void Notice(const QString& prompt, int buttons = vbOKOnly, const QString& title = QString());
// Notices open or waiting to be shown.
int pendingNotices();

// Replaces the dialog (tests): the handler gets the call and returns the answer. Pass {} to restore.
using MsgBoxHandler = std::function<int(const MsgBoxCall&)>;
void setMsgBoxHandler(MsgBoxHandler handler);

} // namespace forms
