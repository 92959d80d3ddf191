#pragma once
// The POP3-to-radio gateway: collects a station's mail on request and delivers it over the air.
#include <QDateTime>
#include <QString>

namespace data {
class Adodc;
}

namespace mailgw {

// Code 10: a request for the mail waiting at the POP3 gateway; the frame without CRs from its first field.
// Served only while the saved setting pop3enable (section Email) is exactly "1".
void RequestEmails(const QString& payload);

// The frames of the mail collection, CR included.
// Code 10: callsign ESC POP3 user ESC POP3 password ESC leave-copy flag ("1" or "0").
QString EmailCollectionRequestFrame(const QString& callsign, const QString& user, const QString& password,
                                    bool leaveCopy);
// Code 11: addressee ESC sender ESC subject ESC body ESC date. The body goes on one line: each LF
// becomes a blank and each CR is dropped.
QString EmailDeliveryFrame(const QString& callsign, const QString& from, const QString& subject,
                           const QString& body, const QString& date);
// Codes 12 and 13: the answer to a request, whether the mailbox held mail.
QString MailNoticeFrame(bool hasMail);

// The gateway's writer into the delivery queue EmailTemp: the main window's data control Adodc2,
// pointed at the queue and refreshed.
data::Adodc& QueueWriter();

// A date and time in the system's general form (short date, long time, local time); empty when invalid.
QString GeneralDateText(const QDateTime& when);

} // namespace mailgw
