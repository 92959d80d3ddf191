#pragma once
// What the base tells the user outside a window of its own: texts for the main window's status bar
// and requests for the user's attention. The base emits them; the wiring shows them.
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
};

// The program's notices.
Notices& notices();

// Shows a text in the main window's status bar until something else replaces it.
void ShowStatus(const QString& text);
// A received record that could not be stored: the error log (when on) gets logTitle and the reason,
// the status bar "<what> could not be saved: <reason>".
void ReportNotStored(const QString& logTitle, const QString& what, const QString& reason);

} // namespace core
