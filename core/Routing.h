#pragma once
// Where one received line goes: the dispatch order as a plain function of the line and the few
// settings it depends on, with no window behind it. The dispatcher (Receive.cpp) follows the route.
#include <QString>

namespace core {

// The settings and link state the order depends on, read once per line by the dispatcher.
struct RouteFlags {
    bool mcsTracker = false;  // MCSTracker is "1": lines holding "$GPGGA" go to the tracker
    bool gps = false;         // gps is "1": NMEA and D-PRS lines are dropped
    bool regenNode = false;   // regennode is "1": the own echo from a regenerating repeater is dropped
    bool sentRecently = false; // the last transmission counts as recent for the echo filter
    QString lastSent;         // the link's strDataToBeSent
};

enum class Step {
    Tracker,          // NmeaDecode, handed the whole line
    GpsLine,          // the GPS-line step, then SaveGPS and SendGPStoMCS
    GatewayRespond,   // code 2
    RequestEmails,    // code 10
    EmailSave,        // code 11
    InboxNoMessages,  // code 12
    InboxNewMessages, // code 13
    QueryStations,    // code 7
    QueryResponse,    // code 8
    NmeaDropped,      // the NMEA filter
    GatewayPing,      // code 1
    PMReceived,       // code 5
    AutoReplyReceived, // code 6
    EchoDropped,      // the echo filter
    ProcessEmail,     // a relay frame (ESC first)
    Empty,            // nothing left once the CRs are gone
    Dropped,          // checkcallsign, then dropped (a GPS line behind a CR, blanks, nothing shown)
    ChatLine,         // checkcallsign, then shown as a chat line
};

struct Route {
    Step step = Step::Empty;
    bool heardList = false; // HeardList is handed heardText before the step
    QString heardText;
    QString argument;       // what the step's handler is handed (the chat line t for ChatLine)
    QString checkText;      // checkcallsign's copy of the line (Dropped, ChatLine)
    bool echoCompared = false; // the echo filter removed the CRs of the line and of lastSent
};

// The route of one complete line (it ends in CR or LF).
Route RouteLine(const QString& line, const RouteFlags& flags);

// True when every character is NUL, TAB or a blank (and for empty text).
bool IsNullString(const QString& Text);
// The NMEA filter: true when the first ten characters hold GPRMC, GPGLL, GPGGA or CRC.
bool IsNmeaLine(const QString& line);

} // namespace core
