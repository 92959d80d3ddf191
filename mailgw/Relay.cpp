#include "Relay.h"

namespace mailgw {

void ProcessEmail(const QString& line)
{
    Q_UNUSED(line);
}

} // namespace mailgw
