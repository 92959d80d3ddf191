#include "Wiring.h"

#include "VbError.h"
#include "services/Services.h"
#include "core/Logs.h"
#include "core/Notices.h"
#include "core/Receive.h"
#include "core/ui/Chat.h"
#include "core/ui/Form1.h"
#include "core/ui/Settings.h"
#include "forms/Forms.h"
#include "forms/MsgBox.h"
#include "gps/McsBridge.h"
#include "gps/PositionCapture.h"
#include "gps/ui/frmMcs.h"
#include "gps/ui/frmgps.h"
#include "mailgw/GatewayCheck.h"
#include "mailgw/GatewayFrames.h"
#include "mailgw/Inbox.h"
#include "mailgw/Pop3Gateway.h"
#include "mailgw/Pop3Service.h"
#include "data/Data.h"
#include "mailgw/Relay.h"
#include "mailgw/ui/frmEmailserver.h"
#include "mailgw/ui/frmInbox.h"
#include "mailgw/ui/frmPing.h"
#include "mailgw/ui/SmtpTest.h"
#include "mailgw/ui/log.h"
#include "station/HeardList.h"
#include "station/Presence.h"
#include "station/PrivateMessages.h"
#include "station/Query.h"
#include "station/ui/frmHeardList.h"
#include "station/ui/frmPMMessages.h"
#include "MenuRoutes.h"
#include <QObject>

namespace app {

namespace {

// Logs and status texts.
void wireCore()
{
    core::Notices* notices = &core::notices();
    QObject::connect(notices, &core::Notices::statusText, notices,
                     [](const QString& text) { forms::get<core::Form1>().showStatus(text); });
    QObject::connect(notices, &core::Notices::attentionWanted, notices, [] { core::FlashIfInBackground(); });
    QObject::connect(notices, &core::Notices::chatLine, notices, &core::ChatAppend);
    QObject::connect(notices, &core::Notices::chatCaretToEnd, notices, &core::ChatCaretToEnd);
}

// Private messages, presence, the query, the heard list.
void wireStation()
{
    using namespace station;
    // Storing a heard station or a message touches the list window's data: the window is loaded hidden
    // and its load fills its list.
    HeardListStore& heard = heardListStore();
    QObject::connect(&heard, &HeardListStore::storing, [] { forms::get<frmHeardList>(); });

    PrivateMessages& pm = privateMessages();
    pm.setSeeAllTest([] {
        const core::Form1* f = forms::loaded<core::Form1>();
        return f && f->seeAllPMs();
    });
    // Loaded while a message is received: its list waits only briefly for a database locked elsewhere.
    QObject::connect(&pm, &PrivateMessages::storing, [] {
        const data::BusyWait briefly(data::kReceiveBusyWaitMs);
        forms::get<frmPMMessages>();
    });
    QObject::connect(&pm, &PrivateMessages::flash, &core::FlashMainWindowIfInBackground);

    QObject::connect(&presence(), &Presence::statusChanged, [](bool away) {
        if (core::Form1* f = forms::loaded<core::Form1>())
            f->setAway(away);
    });

    QObject::connect(&query(), &Query::notice, [](const QString& text) { forms::Notice(text); });
}

// The relay, the gateway check, the POP3 gateway and its queue, the inbox, the gateway log.
void wireMail()
{
    using namespace mailgw;
    const auto notice = [](const QString& text) { forms::Notice(text); };

    RelayQueue& relay = RelayQueue::instance();
    QObject::connect(&relay, &RelayQueue::errorLog, &relay, &AppendErrorLog);

    // The answer to a ping lands in the check window's status box, loading the window hidden.
    GatewayCheck& check = GatewayCheck::instance();
    QObject::connect(&check, &GatewayCheck::status, &check,
                     [](const QString& text) { forms::get<frmPing>().showStatus(text); });
    QObject::connect(&check, &GatewayCheck::failed, &check, notice);

    // The inbox window shows the notices and the deliveries, loading itself hidden when needed.
    InboxStore& inbox = InboxStore::instance();
    QObject::connect(&inbox, &InboxStore::notice, &inbox,
                     [](const QString& text) { forms::get<frmInbox>().showNotice(text); });
    QObject::connect(&inbox, &InboxStore::populate, &inbox, [] {
        const data::BusyWait briefly(data::kReceiveBusyWaitMs); // a delivery is being received
        try {
            forms::get<frmInbox>().Populate();
        } catch (const vb::VbError& e) {
            InboxStore::instance().listFailed(e.description());
        }
    });
    QObject::connect(&inbox, &InboxStore::message, &inbox, notice);

    // The POP3 gateway: a request loads its window hidden; while the window is loaded the delivery
    // tick runs, the fetches use the host in its box and its activity log shows what they report.
    Pop3Gateway& gateway = Pop3Gateway::instance();
    Pop3Service& fetches = Pop3Service::instance();
    QObject::connect(&fetches, &Pop3Service::errorLog, &fetches, &AppendErrorLog);
    QObject::connect(&gateway, &Pop3Gateway::tooBig, &gateway, &AppendErrorLog);
    QObject::connect(&gateway, &Pop3Gateway::requestHeard, &gateway, [] { forms::get<frmEmailserver>(); });
    QObject::connect(&forms::lifecycle(), &forms::Lifecycle::loaded, &gateway, [](forms::Form* form) {
        auto* w = qobject_cast<frmEmailserver*>(form);
        if (!w)
            return;
        Pop3Gateway& gateway = Pop3Gateway::instance();
        Pop3Service& fetches = Pop3Service::instance();
        gateway.setPop3Server(w->pop3Server());
        QObject::connect(w, &frmEmailserver::pop3ServerChanged, &gateway, &Pop3Gateway::setPop3Server);
        QObject::connect(&gateway, &Pop3Gateway::logLine, w, &frmEmailserver::appendLog);
        QObject::connect(&fetches, &Pop3Service::logLine, w, &frmEmailserver::appendLog);
        QObject::connect(&fetches, &Pop3Service::fetched, w, &frmEmailserver::showSent);
        gateway.start();
    });
    QObject::connect(&forms::lifecycle(), &forms::Lifecycle::unloaded, &gateway, [](forms::Form* form) {
        if (qobject_cast<frmEmailserver*>(form))
            Pop3Gateway::instance().stop();
    });
}

// Position capture, the tracker and the MCS bridge.
void wireGps()
{
    using namespace gps;
    // Whatever capture reports reaches the tracker window, loading it hidden when it is not loaded
    // (its load shows its warning and fills its list); its web view is made only when it is shown.
    PositionCapture& capture = tracker();
    QObject::connect(&capture, &PositionCapture::decoded, &capture,
                     [](const NmeaDisplay& shown) { forms::get<frmgps>().showDecoded(shown); });
    QObject::connect(&capture, &PositionCapture::messageLine, &capture, [](const QString& call, const QString& message) {
        forms::get<frmgps>().showMessageLine(call, message);
    });
    QObject::connect(&capture, &PositionCapture::statusText, &capture,
                     [](const QString& text) { forms::get<frmgps>().showStatus(text); });
    QObject::connect(&capture, &PositionCapture::stored, &capture, [] { forms::get<frmgps>().positionStored(); });

    // The bridge is connected only through its window, and closing the window ends the connection:
    // what it reports goes to the window when it is loaded and loads nothing.
    McsBridge& bridge = mcs();
    const auto toWindow = [&bridge](auto signal, auto show) {
        QObject::connect(&bridge, signal, &bridge, [show](const auto&... args) {
            if (frmMcs* w = forms::loaded<frmMcs>())
                show(*w, args...);
        });
    };
    toWindow(&McsBridge::statusCleared, [](frmMcs& w) { w.clearStatus(); });
    toWindow(&McsBridge::status, [](frmMcs& w, const QString& line) { w.status(line); });
    toWindow(&McsBridge::connectedChanged, [](frmMcs& w, bool connected) { w.showButtons(connected); });
    toWindow(&McsBridge::received, [](frmMcs& w, const QString& text) { w.showReceived(text); });
    QObject::connect(&bridge, &McsBridge::notice, &bridge, [](const QString& prompt) { forms::Notice(prompt); });
    QObject::connect(&bridge, &McsBridge::failed, &bridge,
                     [](const QString& prompt) { forms::MsgBox(prompt, forms::vbCritical); });
}

// The main window's menus and boxes reach every subsystem's windows, and the options dialog's SMTP
// test opens the mail gateway's test window: both are routed from here, above the subsystems.
void wireWindows(QObject& owner)
{
    QObject::connect(&forms::lifecycle(), &forms::Lifecycle::loaded, &owner, [](forms::Form* form) {
        if (auto* main = qobject_cast<core::Form1*>(form))
            RouteMenus(*main);
        else if (auto* options = qobject_cast<core::Settings*>(form))
            QObject::connect(options, &core::Settings::smtpTestWanted, options, &mailgw::ShowSmtpTest);
    });
}

} // namespace

void WireServices(services::Services& services)
{
    wireWindows(services);
    wireCore();
    wireStation();
    wireMail();
    wireGps();
}

} // namespace app
