#include "Pop3Gateway.h"

namespace mailgw {

void RequestEmails(const QString& payload)
{
    Q_UNUSED(payload);
}

} // namespace mailgw
