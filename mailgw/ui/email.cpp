/*
 * Collects one e-mail and sends it to a gateway station as a single radio frame. cmdSend_Click
 * checks the link and the fields, has EmailRelayFrame join them, and hands the frame to the link,
 * whose callback later settles the outcome: hide the window, or report why and keep the texts.
 * Because that answer comes later, the callback guards against a window that is gone and shares
 * the failure text with the PortLost handler. The address book opens from here and writes back
 * through setRecipient.
 */
#include "email.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include <memory>

#include "VbError.h"
#include "core/ui/Chat.h"
#include "core/FrameChars.h"
#include "core/RadioLink.h"
#include "core/SettingsStore.h"
#include "forms/Accessible.h"
#include "forms/MsgBox.h"
#include "Address.h"
#include "serial/MSComm.h"

using namespace core;

namespace mailgw {

KESTRUNE_REGISTER_FORM(email)

namespace {

// The body goes out inside one radio line: Enter adds nothing, Tab moves on, and a pasted line
// break becomes one blank (a line break would end the request early on the air).
class BodyEdit : public QPlainTextEdit {
public:
    explicit BodyEdit(QWidget* parent)
        : QPlainTextEdit(parent)
    {
        setTabChangesFocus(true);
    }

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        // Accepting the event keeps Enter from travelling on to the parent window. Modifiers
        // aren't looked at, so Shift+Enter is swallowed too.
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            e->accept();
            return;
        }
        QPlainTextEdit::keyPressEvent(e);
    }
    // Paste and drop both arrive here, and insertPlainText leaves any formatting behind.
    void insertFromMimeData(const QMimeData* source) override
    {
        insertPlainText(core::OneLine(source->text()));
    }
};

void tell(const QString& prompt)
{
    forms::MsgBox(prompt, forms::vbOKOnly);
}

} // namespace

QString EmailRelayFrame(const QString& gateway, const QString& recipients, const QString& body,
                        const QString& sender, const QString& subject, const QString& replyAddress)
{
    // Fields carry no names, so their order is the format: six ESC-led fields, then one CR that
    // ends the line. Callers must pass texts free of ESC and CR, since nothing is escaped here.
    return ESC + gateway + ESC + recipients + ESC + body + ESC + sender + ESC + subject + ESC + replyAddress + CR;
}

email::email()
    : forms::Form(QString::fromLatin1(FormName))
{
    setWindowTitle(QStringLiteral("Email Compose"));
    txtNode = new QLineEdit(this);
    txtNode->setObjectName(QStringLiteral("txtNode"));
    rxrrecipient = new QLineEdit(this);
    rxrrecipient->setObjectName(QStringLiteral("rxrrecipient"));
    rxrrecipient->setToolTip(QStringLiteral("Tip: Insert a comma between two email address to send to two recipients"));
    cmdAddress = new QPushButton(QStringLiteral("Address Book"), this);
    cmdAddress->setObjectName(QStringLiteral("cmdAddress"));
    txtSubject = new QLineEdit(this);
    txtSubject->setObjectName(QStringLiteral("txtSubject"));
    txtMessage = new BodyEdit(this);
    txtMessage->setObjectName(QStringLiteral("txtMessage"));
    txtMessage->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    cmdSend = new QPushButton(QStringLiteral("Send"), this);
    cmdSend->setObjectName(QStringLiteral("cmdSend"));
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(forms::caption(QStringLiteral("Gateway"), txtNode, this), 0, 0);
    grid->addWidget(txtNode, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("(Callsign of Gateway to relay email)"), this), 0, 2);
    grid->addWidget(forms::caption(QStringLiteral("Recipient"), rxrrecipient, this), 1, 0);
    grid->addWidget(rxrrecipient, 1, 1);
    grid->addWidget(cmdAddress, 1, 2, Qt::AlignLeft);
    grid->addWidget(forms::caption(QStringLiteral("Subject"), txtSubject, this), 2, 0);
    grid->addWidget(txtSubject, 2, 1, 1, 2);
    grid->addWidget(forms::caption(QStringLiteral("Body"), txtMessage, this), 3, 0, Qt::AlignTop);
    grid->addWidget(txtMessage, 3, 1, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdSend);
    buttons->addWidget(cmdCancel);
    grid->addLayout(buttons, 4, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(3, 1);
    // Tab goes through the boxes in the order they are filled, then Send and Cancel; the address book
    // button, though it sits beside the recipient box, comes last.
    setTabOrder(txtNode, rxrrecipient);
    setTabOrder(rxrrecipient, txtSubject);
    setTabOrder(txtSubject, txtMessage);
    setTabOrder(txtMessage, cmdSend);
    setTabOrder(cmdSend, cmdCancel);
    setTabOrder(cmdCancel, cmdAddress);
    resize(520, 360);

    connect(cmdSend, &QPushButton::clicked, this, [this] { cmdSend_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(cmdAddress, &QPushButton::clicked, this, [this] { cmdAddress_Click(); });
    setEscapeCloses(true);
}

void email::cmdSend_Click()
{
    // The checks stop at the first failure, so the user gets one message at a time and nothing is
    // sent until they have passed.
    RadioLink& link = radio();
    if (!link.isOpen())
        return tell(QStringLiteral("You are not connected, please Connect!"));
    if (txtNode->text().isEmpty())
        return tell(QStringLiteral("Gateway cannot be blank!"));
    if (rxrrecipient->text().isEmpty())
        return tell(QStringLiteral("Recipient email addreses cannot be blank!"));
    if (txtSubject->text().isEmpty())
        return tell(QStringLiteral("Subject cannot be blank!"));
    if (txtMessage->toPlainText().isEmpty())
        return tell(QStringLiteral("Message cannot be blank!"));
    // Read at each Send, so a reply address saved in the options while this window is open counts.
    const QString reply = Setting(keys::emailreply);
    if (reply.isEmpty())
        return tell(QStringLiteral("Email reply path cannot be blank, please set in options!"));

    const QString frame = EmailRelayFrame(txtNode->text().toUpper(), rxrrecipient->text(), txtMessage->toPlainText(),
                                          link.callsign(), txtSubject->text(), reply);
    // The window goes once the frame has gone to the radio. A port that closes or fails first, or a
    // full transmit queue, tells the user why, and the texts stay to try again.
    MSComm* port = link.port();
    // Shared because the PortLost handler writes the text and the write callback reads it, both
    // possibly after this method has returned.
    const auto why = std::make_shared<QString>();
    const auto lost = connect(port, &MSComm::PortLost, this, [why](const QString& description) { *why = description; });
    // Turns null when the window is destroyed; the callback is held by the link and can run after
    // that.
    const QPointer<email> self(this);
    const auto notSent = [self](const QString& failure) {
        if (self)
            forms::MsgBox(QStringLiteral("The email was not sent to the radio: ") + failure,
                          forms::vbCritical | forms::vbOKOnly, QStringLiteral("Error"));
    };
    quint64 ticket = 0;
    try {
        // The callback drops the PortLost connection first, so it doesn't outlive this send. Send
        // is enabled again on success as well, because the window is hidden rather than unloaded
        // and may be shown again.
        ticket = link.write(frame, [self, why, lost, notSent](bool written) {
            disconnect(lost);
            if (!self)
                return;
            self->cmdSend->setEnabled(true);
            if (written)
                self->Hide();
            else
                notSent(why->isEmpty() ? QStringLiteral("the port was closed") : *why);
        });
    } catch (const vb::VbError& e) {
        disconnect(lost);
        return notSent(e.description());
    }
    // A ticket of 0 means the link didn't take the frame. Send is still enabled then, as it is
    // after an exception, and the user can try again at once.
    if (!ticket) {
        disconnect(lost);
        return notSent(QStringLiteral("Transmit Buffer Full"));
    }
    // Stays off until the callback, so a second click can't queue the same mail again.
    cmdSend->setEnabled(false);
}

void email::cmdCancel_Click()
{
    forms::Unload(this);
}

void email::cmdAddress_Click()
{
    forms::get<Address>().Show(true);
}

void email::setRecipient(const QString& address)
{
    // Replaces the box's text: with two addresses typed, a pick from the book leaves just the
    // picked one.
    rxrrecipient->setText(address);
}

} // namespace mailgw
