#pragma once
// Private messages over the air: the PrivateMessage frame (code 5) and the AutoReplyMessage frame
// (code 6), storing received messages in the mailbox and the automatic reply.
//   code 5: ENQ "5" addressee(upper case) ESC text ESC sender CR
//   code 6: ENQ "6" PM's sender ESC AutoReplyText ESC own callsign CR
#include <QString>

namespace station {

// The frames as sent.
QString PrivateMessageFrame(const QString& addressee, const QString& text, const QString& sender);
QString AutoReplyFrame(const QString& pmSender, const QString& replyText, const QString& ownCallsign);

// A private message frame (code 5); payload is the frame from its first field, line end included.
void PMReceived(const QString& payload);
// An automatic reply frame (code 6); payload as for PMReceived.
void AutoReplyReceived(const QString& payload);
// Stores one received message in the mailbox (unless SavePM is "0"). A message that cannot be stored
// is reported (status bar, error log); returns why, empty when stored or not to be stored.
QString PMSave(const QString& strPMCallsign, const QString& strPMMessage);
// Answers a private message when chkAutoReply is "1".
void SendAutoReply(const QString& strPMCallsign);

} // namespace station
