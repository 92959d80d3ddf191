#pragma once
// The gateway check: a station asks whether a gateway relays mail, the gateway answers.
#include <QString>

namespace mailgw {

// Code 1: a gateway ping; payload from the first field, line end included.
void GatewayPing(const QString& payload);
// Code 2: a gateway's answer to a ping; payload from the first field, line end included.
void GatewayRespond(const QString& payload);

} // namespace mailgw
