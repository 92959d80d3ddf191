#pragma once
// The SMTP relay gateway: relay frames received over the air go out as e-mail.
#include <QString>

namespace mailgw {

// A relay frame (begins with ESC): the whole received line, its ESC and line end included.
void ProcessEmail(const QString& line);

} // namespace mailgw
