#include "Link.h"

#include <QAction>
#include <QPushButton>

#include "Form1.h"
#include "SetupHints.h"
#include "VbError.h"
#include "forms/MsgBox.h"

namespace core {

namespace {

void showConnected(Form1& f, bool connected)
{
    // The button pressed from the keyboard hands its focus to the other one, so Return can undo it,
    // instead of the focus wandering on to the next control.
    QPushButton* usable = connected ? f.cmdDisconnect : f.cmdConnect;
    QPushButton* done = connected ? f.cmdConnect : f.cmdDisconnect;
    const bool hadFocus = done->hasFocus();
    usable->setEnabled(true);
    done->setEnabled(false);
    if (hadFocus)
        usable->setFocus();
}

// A failed Connect: a box with a critical icon; each says, after its own text, which setting to
// change and where.
void showConnectFailed(int number, const QString& description, int portNumber, const QString& commport)
{
    const QString title = QStringLiteral("Connection Error");
    const auto withHint = [](const QString& text, const QString& hint) { return text + QStringLiteral("\n\n") + hint; };
    if (number == vb::errInvalidPortNumber) {
        forms::MsgBox(withHint(QStringLiteral("The Comms port selected is not valid!"), CommPortNotValidHint(portNumber)),
                      forms::vbCritical, title);
    } else if (number == vb::errTypeMismatch) {
        forms::MsgBox(withHint(QStringLiteral("Comm settings incorrect!"), CommPortNotNumberHint(commport)), forms::vbCritical,
                      title);
    } else {
        // A baud rate the port refuses is the one setting here whose failure is a property value.
        forms::MsgBox(number == vb::errInvalidPropertyValue ? withHint(description, BaudRateHint()) : description,
                      forms::vbCritical, title);
    }
}

} // namespace

void cmdConnect_Click()
{
    radio().Connect();
}

void cmdDisconnect_Click()
{
    radio().Disconnect();
}

void mnuClearComms_Click()
{
    radio().ClearCommsBuffer();
}

void bindRadioLink(Form1* form)
{
    form->cmdConnect->setEnabled(true);
    form->cmdDisconnect->setEnabled(false);
    RadioLink* link = form->link;
    QObject::connect(form->cmdConnect, &QPushButton::clicked, form, [] { cmdConnect_Click(); });
    QObject::connect(form->cmdDisconnect, &QPushButton::clicked, form, [] { cmdDisconnect_Click(); });
    QObject::connect(form->mnuClearComms, &QAction::triggered, form, [] { mnuClearComms_Click(); });
    QObject::connect(link, &RadioLink::connectedChanged, form, [form](bool connected) { showConnected(*form, connected); });
    QObject::connect(link, &RadioLink::connectFailed, form, &showConnectFailed);
    // Shown once the event has returned, so reception goes on while the box is open.
    QObject::connect(link, &RadioLink::receiveFailed, form, [](const QString& description) {
        forms::Notice(QStringLiteral("On Comm :") + description, forms::vbOKOnly);
    });
    QObject::connect(link, &RadioLink::disconnectRefused, form, [] {
        forms::MsgBox(QStringLiteral("Beacon Still Running, Stop Beacon before closing port!"), forms::vbCritical,
                      QStringLiteral("Error"));
    });
}

} // namespace core
