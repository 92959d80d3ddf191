/*
 * Fills one core::ReceiveHandlers with the routines of the GPS, mail gateway and station
 * subsystems and installs it in a single call. No handler captures a service object: the station
 * routines look up the current owner's services when they run, so the table holds no pointer that
 * could outlive an owner.
 */
#include "Reception.h"

#include "core/Receive.h"
#include "gps/McsBridge.h"
#include "gps/PositionCapture.h"
#include "mailgw/GatewayCheck.h"
#include "mailgw/GatewayFrames.h"
#include "mailgw/Inbox.h"
#include "mailgw/Pop3Gateway.h"
#include "mailgw/Relay.h"
#include "station/HeardList.h"
#include "station/PrivateMessages.h"
#include "station/Query.h"

namespace services {

void RouteReception()
{
    core::ReceiveHandlers receive;
    receive.HeardList = station::HeardList;
    receive.NmeaDecode = gps::NmeaDecode;
    // The lambdas around the GPS steps copy between gps::GpsFix and core::GpsFields field by
    // field, so the dispatcher's handler types need not mention a gps type.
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
    receive.checkcallsign = [](const QString& line) { gps::checkcallsign(line); };
    receive.ChatLine = core::ShowReceivedLine;
    receive.SendMessageToMCS = gps::SendMessageToMCS;
    core::setReceiveHandlers(std::move(receive));
}

} // namespace services
