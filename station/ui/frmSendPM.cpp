/*
 * Takes a call sign and a message, writes them to the radio as one private message frame, and
 * echoes the message to the chat log and the chat window. The call sign is kept in the settings
 * and filled in again when the window loads. An empty message box is the mark of a message sent:
 * cmdSend_Click clears it as its last step and unsentQuestion relies on that.
 */
#include "frmSendPM.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "VbError.h"
#include "core/ui/Chat.h"
#include "core/RadioLink.h"
#include "core/Logs.h"
#include "core/SettingsStore.h"
#include "program/App.h"
#include "forms/Accessible.h"
#include "forms/MsgBox.h"
#include "serial/MSComm.h"
#include "station/PrivateMessages.h"

using namespace core;

namespace station {

KESTRUNE_REGISTER_FORM(frmSendPM)

frmSendPM::frmSendPM()
    : forms::Form(QString::fromLatin1(FormName))
{
    setWindowTitle(QStringLiteral("Send PM"));
    setEscapeCloses(true);
    txtpmcall = new QLineEdit(this);
    txtpmcall->setObjectName(QStringLiteral("txtpmcall"));
    txtMessage = new QPlainTextEdit(this);
    txtMessage->setObjectName(QStringLiteral("txtMessage"));
    txtMessage->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Without this the editor's key presses would not reach eventFilter.
    txtMessage->installEventFilter(this);
    txtMessage->setTabChangesFocus(true); // a message holds no tab; Tab goes on to Send
    cmdSend = new QPushButton(QStringLiteral("Send"), this);
    cmdSend->setObjectName(QStringLiteral("cmdSend"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(forms::caption(QStringLiteral("To: (Callsign)"), txtpmcall, this));
    layout->addWidget(txtpmcall);
    layout->addWidget(forms::caption(QStringLiteral("Message Text:"), txtMessage, this));
    layout->addWidget(txtMessage);
    layout->addWidget(cmdSend, 0, Qt::AlignRight);
    resize(380, 260);

    connect(cmdSend, &QPushButton::clicked, this, [this] { cmdSend_Click(); });
}

void frmSendPM::Form_Load()
{
    txtpmcall->setText(Setting(keys::PMCallsign));
}

// Returning true swallows the key before the editor sees it. Pasted text arrives without such a
// key press, so cmdSend_Click still passes the message through OneLine.
bool frmSendPM::eventFilter(QObject* watched, QEvent* event)
{
    // Enter never puts a line break into the message.
    if (watched == txtMessage && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return true;
    }
    return forms::Form::eventFilter(watched, event);
}

QString frmSendPM::unsentQuestion() const
{
    // A message sent leaves the box empty, so what the box holds was never sent.
    if (txtMessage->toPlainText().isEmpty())
        return QString();
    return QStringLiteral("This message has not been sent. Close the window and discard it?");
}

// The call sign is stored before the write, so it is remembered even when the radio fails. A
// VbError from the write skips the echo and the clearing, which leaves the message in the box for
// another try.
void frmSendPM::cmdSend_Click()
{
    try {
        // Upper case is put back into the box first, so the box, the setting, the frame and the
        // echo all carry the same spelling.
        txtpmcall->setText(txtpmcall->text().toUpper());
        const QString to = txtpmcall->text();
        const QString text = OneLine(txtMessage->toPlainText());
        if (to.isEmpty()) {
            forms::MsgBox(QStringLiteral("Call Sign cannot be blank!"), forms::vbCritical, QStringLiteral("Error"));
            return;
        }
        if (text.isEmpty()) {
            forms::MsgBox(QStringLiteral("Message cannot be blank!"), forms::vbCritical, QStringLiteral("Error"));
            return;
        }
        WriteSetting(keys::PMCallsign, to);
        core::RadioLink& link = core::radio();
        const QString own = link.callsign();
        link.write(PrivateMessageFrame(to, text, own));

        // From Q0ABC to Q0XYZ with the text "hi" this reads "Q0ABC> Q0XYZ > hi". The optional time
        // is put in front for the chat window only; WriteChatLog gets the line without it.
        const QString echo = own + QStringLiteral("> ") + to + QStringLiteral(" > ") + text;
        WriteChatLog(echo);
        ChatAppend((SettingIs1(keys::txtime) ? TimeText() + QStringLiteral(": ") : QString()) + echo
                       + QStringLiteral("\r\n"),
                   keys::TXcolour.key());
        txtMessage->setFocus();
        txtMessage->clear();
    } catch (const vb::VbError& e) {
        // An error without a source is shown with the program's title in its place.
        forms::MsgBox(e.description() + QStringLiteral(" : ") + (e.source().isEmpty() ? app::title() : e.source()));
    }
}

} // namespace station
