#pragma once
// Receive assembly and dispatch: received text is collected into lines and each line goes to
// exactly one of the tracker, a frame handler, the e-mail relay, a filter or the chat view.
#include <QString>

#include <functional>

#include "gps/PositionCapture.h"

// The routines HandleInput hands lines to. Each starts as the real entry point; a test may replace
// one to watch what it is handed, and resetReceiveHandlers() puts every one back.
struct ReceiveHandlers {
    using Text = std::function<void(const QString&)>;
    using Position = std::function<void(const QString&, const QString&, const QString&)>;
    std::function<void(QString&)> NmeaDecode;
    std::function<GpsFix(const QString&)> GpsLineStep;
    Position SaveGPS;
    Position SendGPStoMCS;
    Text GatewayRespond;  // code 2
    Text RequestEmails;   // code 10
    Text EmailSave;       // code 11
    Text InboxNotice;     // codes 12, 13
    Text QueryStations;   // code 7
    Text QueryResponse;   // code 8
    Text HeardList;
    Text GatewayPing;        // code 1
    Text PMReceived;         // code 5
    Text AutoReplyReceived;  // code 6
    Text ProcessEmail;       // ESC
    Text checkcallsign;
    Text SendMessageToMCS;
};
ReceiveHandlers& receiveHandlers();
void resetReceiveHandlers();

// The receive buffer: text received since the last dispatched line.
QString& RXBuffer();

// Appends text received from the port to the buffer and dispatches it once it ends with a line end.
void HandleInput(const QString& InBuff);

// True when every character is NUL, TAB or a blank (and for empty text).
bool IsNullString(const QString& Text);

// The NMEA filter: true when the first ten characters hold GPRMC, GPGLL, GPGGA or CRC.
bool IsNmeaLine(const QString& line);
