#include "GatewayCheck.h"

namespace mailgw {

void GatewayPing(const QString& payload)
{
    Q_UNUSED(payload);
}

void GatewayRespond(const QString& payload)
{
    Q_UNUSED(payload);
}

} // namespace mailgw
