#pragma once
// The e-mail error log window ("log"): what the mail gateways could not do.
#include <QString>

namespace mailgw {

// Appends text directly behind the log's text and shows the window modeless.
void AppendErrorLog(const QString& text);

} // namespace mailgw
