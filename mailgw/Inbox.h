#pragma once
// The e-mail inbox: mail delivered over the air and the gateway's notices.
#include <QString>

namespace mailgw {

// Code 11: one e-mail delivered to this station; payload from the first field, line end included.
void EmailSave(const QString& payload);
// Codes 12 and 13: the inbox window's notice ("There are no messages!" / "You have new messages!").
void InboxNotice(const QString& text);

} // namespace mailgw
