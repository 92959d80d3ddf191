#pragma once
// The gateway check: a station asks whether a gateway relays mail, the gateway answers.
#include <QString>

namespace mailgw {

// ENQ "1" gateway ESC asking station CR: is the gateway switched on as a relay?
QString GatewayPingRequest(const QString& gateway, const QString& asking);
// ENQ "2" status ESC gateway ESC asking station CR; status "y", "n" or empty.
QString GatewayPingReply(const QString& status, const QString& gateway, const QString& asking);

// Code 1: a gateway ping; payload from the first field, line end included.
void GatewayPing(const QString& payload);
// Code 2: a gateway's answer to a ping; payload from the first field, line end included.
void GatewayRespond(const QString& payload);

} // namespace mailgw
