#include "Wiring.h"

#include <QStatusBar>

#include "core/Notices.h"
#include "core/Receive.h"
#include "core/ui/Chat.h"
#include "core/ui/Form1.h"
#include "gps/McsBridge.h"
#include "gps/PositionCapture.h"
#include "mailgw/GatewayFrames.h"
#include "station/HeardList.h"
#include "station/PrivateMessages.h"
#include "station/Query.h"

namespace app {

namespace {

// The radio link, the receive dispatcher's steps, logs and status texts.
void wireCore()
{
    core::ReceiveHandlers receive;
    receive.HeardList = station::HeardList;
    receive.NmeaDecode = gps::NmeaDecode;
    receive.GpsLineStep = [](const QString& line) {
        const gps::GpsFix fix = gps::GpsLineStep(line);
        return core::GpsFields{fix.latitude, fix.longitude, fix.callsign};
    };
    receive.SaveGPS = [](const core::GpsFields& fix) { gps::SaveGPS(fix.latitude, fix.longitude, fix.callsign); };
    receive.SendGPStoMCS = [](const core::GpsFields& fix) {
        gps::SendGPStoMCS(fix.latitude, fix.longitude, fix.callsign);
    };
    receive.GatewayRespond = mailgw::GatewayRespond;
    receive.RequestEmails = mailgw::RequestEmails;
    receive.EmailSave = mailgw::EmailSave;
    receive.InboxNotice = mailgw::InboxNotice;
    receive.QueryStations = station::QueryStations;
    receive.QueryResponse = station::QueryResponse;
    receive.GatewayPing = mailgw::GatewayPing;
    receive.PMReceived = station::PMReceived;
    receive.AutoReplyReceived = station::AutoReplyReceived;
    receive.ProcessEmail = mailgw::ProcessEmail;
    receive.checkcallsign = gps::checkcallsign;
    receive.ChatLine = core::ShowReceivedLine;
    receive.SendMessageToMCS = gps::SendMessageToMCS;
    core::setReceiveHandlers(std::move(receive));

    core::Notices* notices = &core::notices();
    QObject::connect(notices, &core::Notices::statusText, notices,
                     [](const QString& text) { forms::get<core::Form1>().StatusBar1->showMessage(text); });
    QObject::connect(notices, &core::Notices::attentionWanted, notices, [] { core::FlashIfInBackground(); });
}

// Private messages, presence, the query, the heard list.
void wireStation()
{
}

// The relay, the gateway check, the POP3 gateway and its queue, the inbox, the gateway log.
void wireMail()
{
}

// Position capture, the tracker and the MCS bridge.
void wireGps()
{
}

} // namespace

void WireServices()
{
    static bool wired = false;
    if (wired)
        return;
    wired = true;
    wireCore();
    wireStation();
    wireMail();
    wireGps();
}

} // namespace app
