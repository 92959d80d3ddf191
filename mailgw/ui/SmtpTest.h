#pragma once
// The SMTP test window, opened from the options dialog with its SMTP boxes as they stand.
#include <QString>

namespace mailgw {

// Shows the SMTP test window (frmEmail) modally for the given server, user, password and reply address.
void ShowSmtpTest(const QString& server, const QString& user, const QString& password, const QString& reply);

} // namespace mailgw
