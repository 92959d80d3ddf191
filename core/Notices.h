#pragma once
// What the base tells the user outside a window of its own: texts for the main window's status bar,
// lines for its chat view and requests for the user's attention. The base emits them; the wiring
// shows them.
#include <QObject>
#include <QString>

namespace core {

class Notices : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    // A text for panel 1 of the main window's status bar, shown until something else replaces it.
    void statusText(const QString& text);
    // Something arrived the user should look at (a shown line, a private message): the main window's
    // taskbar button flashes when the window is not in front.
    void attentionWanted();
    // A line for the main window's chat view in the colour stored under colourKey (checked already).
    void chatLine(const QString& text, const QString& colourKey);
    // The chat view's caret goes to its end.
    void chatCaretToEnd();
};

// The program's notices.
Notices& notices();

// Shows a text in the main window's status bar until something else replaces it.
void ShowStatus(const QString& text);
// Throws vb::VbError 13 when the colour stored under key (or its default) is no number, as the chat
// view would when showing a line in it; the base checks it before it hands the view a line.
void CheckChatColour(const QString& key);
// Hands the chat view a line in the colour stored under colourKey: error 13 (and nothing shown) when
// that colour is no number.
void AddChatLine(const QString& text, const QString& colourKey);

// A received record that could not be stored: the error log (when on) gets logTitle and the reason,
// the status bar "<what> could not be saved: <reason>".
void ReportNotStored(const QString& logTitle, const QString& what, const QString& reason);

} // namespace core
