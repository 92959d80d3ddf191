#include "MsgBox.h"

#include <QApplication>
#include <QMessageBox>

#include "App.h"

namespace forms {

static MsgBoxHandler& handler()
{
    static MsgBoxHandler h;
    return h;
}

void setMsgBoxHandler(MsgBoxHandler h)
{
    handler() = std::move(h);
}

int MsgBox(const QString& prompt, int buttons, const QString& title)
{
    MsgBoxCall call{prompt, buttons, title.isEmpty() ? app::title() : title};
    if (handler())
        return handler()(call);

    QMessageBox box(QApplication::activeWindow());
    box.setText(prompt);
    box.setWindowTitle(call.title);
    switch (call.icon()) {
    case vbCritical: box.setIcon(QMessageBox::Critical); break;
    case vbQuestion: box.setIcon(QMessageBox::Question); break;
    case vbExclamation: box.setIcon(QMessageBox::Warning); break;
    case vbInformation: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    struct B { QMessageBox::StandardButton b; int r; };
    QList<B> set;
    switch (call.buttonSet()) {
    case vbOKCancel: set = {{QMessageBox::Ok, vbOK}, {QMessageBox::Cancel, vbCancel}}; break;
    case vbAbortRetryIgnore: set = {{QMessageBox::Abort, vbAbort}, {QMessageBox::Retry, vbRetry}, {QMessageBox::Ignore, vbIgnore}}; break;
    case vbYesNoCancel: set = {{QMessageBox::Yes, vbYes}, {QMessageBox::No, vbNo}, {QMessageBox::Cancel, vbCancel}}; break;
    case vbYesNo: set = {{QMessageBox::Yes, vbYes}, {QMessageBox::No, vbNo}}; break;
    case vbRetryCancel: set = {{QMessageBox::Retry, vbRetry}, {QMessageBox::Cancel, vbCancel}}; break;
    default: set = {{QMessageBox::Ok, vbOK}}; break;
    }
    QMessageBox::StandardButtons all;
    for (const B& b : set)
        all |= b.b;
    box.setStandardButtons(all);
    const int pressed = box.exec();
    for (const B& b : set)
        if (b.b == pressed)
            return b.r;
    // Closed without a button: the cancel answer where there is one, else the first button.
    for (const B& b : set)
        if (b.r == vbCancel || b.r == vbNo)
            return b.r;
    return set.first().r;
}

} // namespace forms
