#include "PrivateMessages.h"

void PMReceived(const QString& payload)
{
    Q_UNUSED(payload);
}

void AutoReplyReceived(const QString& payload)
{
    Q_UNUSED(payload);
}
