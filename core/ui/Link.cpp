#include "Link.h"

#include <QAction>
#include <QPushButton>
#include <QStatusBar>

#include "Form1.h"
#include "SetupHints.h"
#include "VbError.h"
#include "core/Notices.h"
#include "core/RadioLink.h"
#include "serial/MSComm.h"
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
    // A failed Connect's status goes once the station is on the air.
    if (connected && f.StatusBar1->currentMessage().startsWith(NotConnectedStatus(QString())))
        f.StatusBar1->clearMessage();
}

// A failed Connect: a box with a critical icon; each says, after its own text, what is wrong and
// what to do (fault: why the port could not be opened). The status bar goes on saying that the
// station is not connected once the box has closed.
void showConnectFailed(int number, const QString& description, int portNumber, const QString& commport,
                       const serial::PortFault& fault)
{
    const auto fail = [](const QString& text, const QString& hint, const QString& why) {
        ShowStatus(NotConnectedStatus(why));
        forms::MsgBox(hint.isEmpty() ? text : text + QStringLiteral("\n\n") + hint, forms::vbCritical,
                      QStringLiteral("Connection Error"));
    };
    if (number == vb::errInvalidPortNumber || number == vb::errPortAlreadyOpen) {
        // Not valid, or (any other error: its description) another program has the device.
        const PortHint hint = CommPortNotValidHint(portNumber, fault);
        fail(number == vb::errInvalidPortNumber ? QStringLiteral("The Comms port selected is not valid!") : description,
             hint.text(), hint.brief);
    } else if (number == vb::errTypeMismatch) {
        fail(QStringLiteral("Comm settings incorrect!"), CommPortNotNumberHint(commport), CommPortNotNumber(commport));
    } else {
        // A baud rate the port refuses is the one setting here whose failure is a property value.
        fail(description, number == vb::errInvalidPropertyValue ? BaudRateHint() : QString(), description);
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
    QObject::connect(link, &RadioLink::connectFailed, form,
                     [link](int number, const QString& description, int portNumber, const QString& commport) {
                         showConnectFailed(number, description, portNumber, commport, link->port()->OpenFault());
                     });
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
