#pragma once
// Private messages received over the air.
#include <QString>

// A private message frame (code 5); payload is the frame from its first field, line end included.
void PMReceived(const QString& payload);
// An automatic reply frame (code 6); payload as for PMReceived.
void AutoReplyReceived(const QString& payload);
