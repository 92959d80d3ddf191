#pragma once
// The SMTP relay gateway: relay frames received over the air go out as e-mail through the
// gateway's own SMTP account, and the asking station is answered on the air.
#include <QString>

namespace mailgw {

// A relay frame (begins with ESC): the whole received line, its ESC and line end included.
// Ignored unless relaying is on and the frame names this station as the gateway.
void ProcessEmail(const QString& line);

// Sends one relayed mail and answers the asking station with the outcome ("sent", "not sent" or
// "failed"). Address: the recipient(s) as requested; From: the asking station's callsign; Reply:
// its reply address (line ends removed here).
void cmdSendEmaila(const QString& Address, const QString& Body, const QString& From, const QString& Subject,
                   QString Reply);

// Records one relay in the gateway log (GatewayLog). Returns why the row was not stored, empty
// when it was.
QString SaveGatewayLog(const QString& strEFrom, const QString& StrETo, const QString& strESu);

// The lines that follow every relayed body: the program's version and its home page.
QString RelayFooter();

// The mail exchange's time-outs for a relay (tests shorten them).
struct RelayTimeouts {
    int connectMs = 30000;
    int exchangeMs = 120000;
};
RelayTimeouts& relayTimeouts();

} // namespace mailgw
