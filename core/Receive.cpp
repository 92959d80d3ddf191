#include "Receive.h"

#include "gps/McsBridge.h"
#include "mailgw/GatewayFrames.h"
#include "station/HeardList.h"
#include "station/PrivateMessages.h"
#include "station/Query.h"

namespace {

ReceiveHandlers realHandlers()
{
    ReceiveHandlers h;
    h.NmeaDecode = [](QString& s) { ::NmeaDecode(s); };
    h.GpsLineStep = ::GpsLineStep;
    h.SaveGPS = ::SaveGPS;
    h.SendGPStoMCS = ::SendGPStoMCS;
    h.GatewayRespond = ::GatewayRespond;
    h.RequestEmails = ::RequestEmails;
    h.EmailSave = ::EmailSave;
    h.InboxNotice = ::InboxNotice;
    h.QueryStations = ::QueryStations;
    h.QueryResponse = ::QueryResponse;
    h.HeardList = ::HeardList;
    h.GatewayPing = ::GatewayPing;
    h.PMReceived = ::PMReceived;
    h.AutoReplyReceived = ::AutoReplyReceived;
    h.ProcessEmail = ::ProcessEmail;
    h.checkcallsign = ::checkcallsign;
    h.SendMessageToMCS = ::SendMessageToMCS;
    return h;
}

} // namespace

ReceiveHandlers& receiveHandlers()
{
    static ReceiveHandlers handlers = realHandlers();
    return handlers;
}

void resetReceiveHandlers()
{
    receiveHandlers() = realHandlers();
}

QString& RXBuffer()
{
    static QString buffer;
    return buffer;
}

void HandleInput(const QString& InBuff)
{
    Q_UNUSED(InBuff);
}

bool IsNullString(const QString& Text)
{
    for (QChar c : Text) {
        const ushort u = c.unicode();
        if (u != 0 && u != 9 && u != 32)
            return false;
    }
    return true;
}

bool IsNmeaLine(const QString& line)
{
    Q_UNUSED(line);
    return false;
}
