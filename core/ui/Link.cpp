#include "Link.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>

#include "Chat.h"
#include "Convert.h"
#include "Form1.h"
#include "SetupHints.h"
#include "core/Logs.h"
#include "core/RadioLink.h"
#include "core/Receive.h"
#include "core/SettingsStore.h"
#include "VbError.h"
#include "ini/INI.h"
#include "program/App.h"
#include "forms/MsgBox.h"
#include "serial/MSComm.h"

namespace core {

namespace {

std::function<bool()>& beaconRunning()
{
    static std::function<bool()> test;
    return test;
}

QString portEventText(int event)
{
    switch (event) {
    case MSComm::comEventBreak: return QStringLiteral("Break Error");
    case MSComm::comEventFrame: return QStringLiteral("Framing Error");
    case MSComm::comEventOverrun: return QStringLiteral("Data Lost");
    case MSComm::comEventRxOver: return QStringLiteral("Receive Buffer Overflow");
    case MSComm::comEventRxParity: return QStringLiteral("Parity Error");
    case MSComm::comEventTxFull: return QStringLiteral("Transmit Buffer Full");
    case MSComm::comEventDCB: return QStringLiteral("Unexpected Error");
    default: return QString();
    }
}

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

} // namespace

QString ConnectLine(const QString& callsign)
{
    return callsign + QStringLiteral("> *** User connected using Kestrune version %1.%2.%3 ***\r")
                          .arg(app::major()).arg(app::minor()).arg(app::revision());
}

QString DisconnectLine(const QString& callsign)
{
    return callsign + QStringLiteral("> *** User disconnected! *** \r");
}

void TXSendData(const QString& strDataToBeSent)
{
    core::radio().send(strDataToBeSent);
}

void cmdConnect_Click()
{
    Form1& f = forms::get<Form1>();
    core::RadioLink& link = *f.link;
    QString commport;
    int portNumber = 0;
    try {
        link.strcallsign = Setting(keys::callsign);
        const QString baud = Setting(keys::baud);
        commport = Setting(keys::commport);
        if (SettingIs1(keys::ErrorLog))
            SaveLog(TimeText(), QStringLiteral("Connect"), link.strcallsign + QStringLiteral(" : ") + baud + QStringLiteral(" : ") + commport);
        MSComm& port = *link.port();
        if (port.PortOpen())
            port.setPortOpen(false);
        portNumber = vb::CInt(commport);
        port.setCommPort(portNumber);
        port.setSettings(baud + QStringLiteral(",N,8,1"));
        port.setDTREnable(false);
        port.setRTSEnable(true);
        port.setHandshaking(MSComm::comXOnXoff);
        port.setRThreshold(1);
        port.setSThreshold(0);
        port.setPortOpen(true);
        showConnected(f, true);
        link.sendRemembered(ConnectLine(link.callsign()));
    } catch (const vb::VbError& e) {
        // Each box says, after its own text, what is wrong and what to do; the status bar goes on
        // saying that the station is not connected once the box has closed.
        const auto fail = [](const QString& text, const QString& hint, const QString& why) {
            ShowStatus(NotConnectedStatus(why));
            forms::MsgBox(hint.isEmpty() ? text : text + QStringLiteral("\n\n") + hint, forms::vbCritical,
                          QStringLiteral("Connection Error"));
        };
        if (e.number() == vb::errInvalidPortNumber || e.number() == vb::errPortAlreadyOpen) {
            // Not valid, or (any other error: its description) another program has the device.
            const PortHint hint = CommPortNotValidHint(portNumber, link.port()->OpenFault());
            const bool notValid = e.number() == vb::errInvalidPortNumber;
            fail(notValid ? QStringLiteral("The Comms port selected is not valid!") : e.description(), hint.text(), hint.what);
            if (!notValid)
                SaveLogIfEnabled(e.description(), QStringLiteral("cmdConnect"));
        } else if (e.number() == vb::errTypeMismatch) {
            const QString hint = CommPortNotNumberHint(commport);
            fail(QStringLiteral("Comm settings incorrect!"), hint, hint);
        } else {
            // A baud rate the port refuses is the one setting here whose failure is a property value.
            fail(e.description(), e.number() == vb::errInvalidPropertyValue ? BaudRateHint() : QString(), e.description());
            SaveLogIfEnabled(e.description(), QStringLiteral("cmdConnect"));
        }
    }
}

void cmdDisconnect_Click()
{
    Form1& f = forms::get<Form1>();
    try {
        if (beaconRunning() && beaconRunning()()) {
            forms::MsgBox(QStringLiteral("Beacon Still Running, Stop Beacon before closing port!"), forms::vbCritical,
                          QStringLiteral("Error"));
            return;
        }
        if (SettingIs1(keys::ErrorLog))
            SaveLog(TimeText(), QStringLiteral("Disconnect"), QStringLiteral(" "));
        core::RadioLink& link = *f.link;
        if (link.isOpen()) {
            // The port closes once the line has gone out; nothing sent after it goes out.
            link.write(DisconnectLine(link.callsign()));
            link.port()->closeAfterOutput();
            showConnected(f, false);
        }
    } catch (const vb::VbError& e) {
        SaveLogIfEnabled(e.description(), QStringLiteral("cmdDisconnect"));
    }
}

namespace {

void reportOnCommError(const vb::VbError& e)
{
    // Shown once the event has returned, so reception goes on while the box is open.
    forms::Notice(QStringLiteral("On Comm :") + e.description(), forms::vbOKOnly);
    SaveLogIfEnabled(QStringLiteral(" On Comm Error "), e.description());
}

// Whether the last piece handed to HandleInput ended in CR (see CutAtLineEnds).
bool& lastPieceEndedInCr()
{
    static bool afterCr = false;
    return afterCr;
}

} // namespace

void MSComm1_OnComm()
{
    Form1& f = forms::get<Form1>();
    try {
        const int event = f.MSComm1->CommEvent();
        if (event == MSComm::comEvReceive) {
            const QString text = f.MSComm1->Input();
            emit f.link->received(text);
            // setup.ini is looked at once for the whole read, not at every setting each line reads.
            const ini::ReadBatch batch;
            // Each line is dispatched on its own; a line whose dispatch fails does not take the
            // lines behind it in the same read with it.
            for (const QString& piece : CutAtLineEnds(text, lastPieceEndedInCr())) {
                try {
                    HandleInput(piece);
                } catch (const vb::VbError& e) {
                    reportOnCommError(e);
                }
            }
        } else {
            const QString text = portEventText(event);
            if (!text.isEmpty())
                ShowStatus(text);
        }
    } catch (const vb::VbError& e) {
        reportOnCommError(e);
    }
}

void mnuClearComms_Click()
{
    forms::get<Form1>().MSComm1->setInBufferCount(0);
}

void PortLost(const QString& description)
{
    Form1& f = forms::get<Form1>();
    showConnected(f, false);
    ShowStatus(QStringLiteral("Radio connection lost, port closed: %1").arg(description));
    SaveLogIfEnabled(QStringLiteral(" On Comm Error "), description);
}

void setBeaconRunningTest(std::function<bool()> test)
{
    beaconRunning() = std::move(test);
}

void bindRadioLink(Form1* form)
{
    form->cmdConnect->setEnabled(true);
    form->cmdDisconnect->setEnabled(false);
    QObject::connect(form->cmdConnect, &QPushButton::clicked, form, [] { cmdConnect_Click(); });
    QObject::connect(form->cmdDisconnect, &QPushButton::clicked, form, [] { cmdDisconnect_Click(); });
    QObject::connect(form->MSComm1, &MSComm::OnComm, form, [] { MSComm1_OnComm(); });
    QObject::connect(form->MSComm1, &MSComm::PortLost, form, [](const QString& why) { PortLost(why); });
    QObject::connect(form->mnuClearComms, &QAction::triggered, form, [] { mnuClearComms_Click(); });
}

} // namespace core
