#pragma once
// The POP3-to-radio gateway: collects a station's mail on request and delivers it over the air.
#include <QString>

namespace mailgw {

// Code 10: a request for the mail waiting at the POP3 gateway; the frame without CRs from its first field.
void RequestEmails(const QString& payload);

} // namespace mailgw
