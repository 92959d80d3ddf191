#include "GatewayFrames.h"


namespace mailgw {

void GatewayRespond(const QString& payload)
{
    Q_UNUSED(payload);
}

void RequestEmails(const QString& payload)
{
    Q_UNUSED(payload);
}

void EmailSave(const QString& payload)
{
    Q_UNUSED(payload);
}

void GatewayPing(const QString& payload)
{
    Q_UNUSED(payload);
}

void ProcessEmail(const QString& line)
{
    Q_UNUSED(line);
}

void InboxNotice(const QString& text)
{
    Q_UNUSED(text);
}

} // namespace mailgw
