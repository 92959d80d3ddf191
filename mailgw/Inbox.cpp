#include "Inbox.h"

namespace mailgw {

void EmailSave(const QString& payload)
{
    Q_UNUSED(payload);
}

void InboxNotice(const QString& text)
{
    Q_UNUSED(text);
}

} // namespace mailgw
