#include "MsgBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include "program/App.h"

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

namespace {

struct ButtonAnswer {
    QMessageBox::StandardButton button;
    int answer;
};

QList<ButtonAnswer> buttonSet(const MsgBoxCall& call)
{
    switch (call.buttonSet()) {
    case vbOKCancel: return {{QMessageBox::Ok, vbOK}, {QMessageBox::Cancel, vbCancel}};
    case vbAbortRetryIgnore: return {{QMessageBox::Abort, vbAbort}, {QMessageBox::Retry, vbRetry}, {QMessageBox::Ignore, vbIgnore}};
    case vbYesNoCancel: return {{QMessageBox::Yes, vbYes}, {QMessageBox::No, vbNo}, {QMessageBox::Cancel, vbCancel}};
    case vbYesNo: return {{QMessageBox::Yes, vbYes}, {QMessageBox::No, vbNo}};
    case vbRetryCancel: return {{QMessageBox::Retry, vbRetry}, {QMessageBox::Cancel, vbCancel}};
    default: return {{QMessageBox::Ok, vbOK}};
    }
}

// Sets up a box for the call: text, title, icon and buttons.
void prepare(QMessageBox& box, const MsgBoxCall& call)
{
    // The text is shown as it stands: a text that came from a server or a station is never markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(call.prompt);
    // A box may give a command to type or a file's name: the text can be selected with the mouse and
    // copied. The buttons keep the keyboard focus.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.setWindowTitle(call.title);
    switch (call.icon()) {
    case vbCritical: box.setIcon(QMessageBox::Critical); break;
    case vbQuestion: box.setIcon(QMessageBox::Question); break;
    case vbExclamation: box.setIcon(QMessageBox::Warning); break;
    case vbInformation: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    QMessageBox::StandardButtons all;
    for (const ButtonAnswer& b : buttonSet(call))
        all |= b.button;
    box.setStandardButtons(all);
}

MsgBoxCall makeCall(const QString& prompt, int buttons, const QString& title)
{
    return MsgBoxCall{prompt, buttons, title.isEmpty() ? app::title() : title};
}

QList<MsgBoxCall>& waitingNotices()
{
    static QList<MsgBoxCall> q;
    return q;
}

QPointer<QMessageBox>& openNotice()
{
    static QPointer<QMessageBox> box;
    return box;
}

void showNextNotice()
{
    if (openNotice() || waitingNotices().isEmpty())
        return;
    const MsgBoxCall call = waitingNotices().takeFirst();
    auto* box = new QMessageBox(QApplication::activeWindow());
    prepare(*box, call);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    QObject::connect(box, &QMessageBox::finished, qApp, [] {
        openNotice() = nullptr;
        QTimer::singleShot(0, qApp, showNextNotice);
    });
    openNotice() = box;
    box->show();
}

} // namespace

int MsgBox(const QString& prompt, int buttons, const QString& title)
{
    const MsgBoxCall call = makeCall(prompt, buttons, title);
    if (handler())
        return handler()(call);

    QMessageBox box(QApplication::activeWindow());
    prepare(box, call);
    const QList<ButtonAnswer> set = buttonSet(call);
    const int pressed = box.exec();
    for (const ButtonAnswer& b : set)
        if (b.button == pressed)
            return b.answer;
    // Closed without a button: the cancel answer where there is one, else the first button.
    for (const ButtonAnswer& b : set)
        if (b.answer == vbCancel || b.answer == vbNo)
            return b.answer;
    return set.first().answer;
}

void Notice(const QString& prompt, int buttons, const QString& title)
{
    const MsgBoxCall call = makeCall(prompt, buttons, title);
    if (handler()) {
        handler()(call);
        return;
    }
    // A station that keeps sending bad frames must not pile up boxes without end: while this many
    // wait, further notices are dropped (their handlers log them).
    constexpr int maxWaiting = 20;
    if (waitingNotices().size() >= maxWaiting)
        return;
    waitingNotices().append(call);
    QTimer::singleShot(0, qApp, showNextNotice);
}

int pendingNotices()
{
    return waitingNotices().size() + (openNotice() ? 1 : 0);
}

} // namespace forms
