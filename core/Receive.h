#pragma once
// Receive assembly and dispatch: received text is collected into lines and each line goes to
// exactly one of the tracker, a frame handler, the e-mail relay, a filter or the chat view, in the
// order RouteLine (Routing.h) gives. The handlers are the wiring's (app/Wiring.cpp).
#include <QString>

#include <functional>

#include "Routing.h"

namespace core {

// The receive buffer: text received since the last dispatched line (the radio link's).
QString& RXBuffer();

// Appends text received from the port to the buffer and dispatches it once it ends with a line end.
void HandleInput(const QString& InBuff);

// One read of the port cut after every line end, each piece to be handed to HandleInput on its own,
// so that two lines never reach it as one chunk however they arrive: a cut after CR, or after CR LF
// when an LF follows the CR (an LF never starts the next piece). An LF that begins the read right
// after a piece that ended in CR is a piece of its own, as when bytes come one by one; any other LF
// is text (multi-line beacons use it inside, and end in CR). afterCr tells whether the last piece
// handed on ended in CR, and is left telling it for the next read.
QStringList CutAtLineEnds(const QString& read, bool& afterCr);

// What a GPS line gives: the position and the callsign behind it.
struct GpsFields {
    QString latitude;
    QString longitude;
    QString callsign;
};

// The dispatcher's handlers, one per step of a route (Routing.h), filled by the wiring. A handler left
// empty does nothing (the watcher still sees the call), so the dispatcher runs with none.
struct ReceiveHandlers {
    using Handler = std::function<void(const QString& argument)>;

    Handler HeardList;                                  // the heard-list capture, before the step
    std::function<void(QString& sentence)> NmeaDecode; // Step::Tracker
    // Step::GpsLine: the GPS-line step gives the fields, then SaveGPS and SendGPStoMCS are handed them.
    std::function<GpsFields(const QString& line)> GpsLineStep;
    std::function<void(const GpsFields& fix)> SaveGPS;
    std::function<void(const GpsFields& fix)> SendGPStoMCS;
    Handler GatewayRespond;    // Step::GatewayRespond
    Handler RequestEmails;     // Step::RequestEmails
    Handler EmailSave;         // Step::EmailSave
    Handler InboxNotice;       // Step::InboxNoMessages and Step::InboxNewMessages, handed their text
    Handler QueryStations;     // Step::QueryStations
    Handler QueryResponse;     // Step::QueryResponse
    Handler GatewayPing;       // Step::GatewayPing
    Handler PMReceived;        // Step::PMReceived
    Handler AutoReplyReceived; // Step::AutoReplyReceived
    Handler ProcessEmail;      // Step::ProcessEmail
    Handler checkcallsign;     // Step::Dropped, and Step::ChatLine before its display
    Handler ChatLine;          // Step::ChatLine: shows, logs and announces the line, and forwards it
    Handler SendMessageToMCS;  // ForwardToMcs
};

// Replaces the dispatcher's handlers.
void setReceiveHandlers(ReceiveHandlers handlers);

// A received chat line t (the dispatcher's chat-line step): shown in the received colour, with the
// time first when rxtime is on, written to the chat log, forwarded to the MCS bridge, announced by
// sound 1 (when PlayNewMessage is on) and by the taskbar. The chat view shows what notices() hands it.
void ShowReceivedLine(const QString& t);

// Hands a chat line to the MCS bridge: every shown received line and every line the user sends.
void ForwardToMcs(const QString& line);

// Watches the dispatcher: each handler's name and what it is handed, just before it is called
// (tests and tracing). Pass {} to stop watching.
using DispatchWatcher = std::function<void(const QString& handler, const QString& argument)>;
void setDispatchWatcher(DispatchWatcher watcher);

} // namespace core
