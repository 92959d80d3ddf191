#pragma once
// Building an outgoing message and reading a fetched one (GMime), apart from any server exchange.
#include "mail/Mail.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace mail::mime {

// A mail ready for SMTP: envelope and the message bytes (CR LF line ends throughout).
struct Outgoing
{
    QByteArray envelopeFrom;
    QList<QByteArray> envelopeTo;
    QByteArray message;
    // Why the mail cannot be sent (an unusable address); empty when it can.
    QString error;
};

Outgoing build(const Email& mail);

// A text for one header line or one line of an error text: line breaks and other control
// characters become blanks.
QString oneLine(const QString& s);

// Reads one message as fetched from the server: sender address, decoded subject, date and the
// best plain-text body.
Email read(const QByteArray& raw);

} // namespace mail::mime
