#pragma once
// The e-mail gateway's frames received over the air.
#include <QString>

namespace mailgw {

// Code 2: a gateway's answer to a ping; payload from the first field, line end included.
void GatewayRespond(const QString& payload);
// Code 10: a request for the mail waiting at the POP3 gateway; the frame without CRs from its first field.
void RequestEmails(const QString& payload);
// Code 11: one e-mail delivered to this station; payload from the first field, line end included.
void EmailSave(const QString& payload);
// Code 1: a gateway ping; payload from the first field, line end included.
void GatewayPing(const QString& payload);
// A relay frame (begins with ESC): the whole received line, its ESC and line end included.
void ProcessEmail(const QString& line);
// Codes 12 and 13: the inbox window's notice ("There are no messages!" / "You have new messages!").
void InboxNotice(const QString& text);

} // namespace mailgw
