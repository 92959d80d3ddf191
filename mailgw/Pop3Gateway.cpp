#include "Pop3Gateway.h"


#include "core/ui/Form1.h"
#include "core/FrameChars.h"
#include "core/Logs.h"
#include "core/SettingsStore.h"
#include "data/Data.h"
#include "mailgw/ui/log.h"
#include "mailgw/ui/frmEmailserver.h"

namespace mailgw {

namespace {

constexpr QChar Enq(5);

// A field of a fetched message, or the asking station's callsign, on one line: a line break inside it
// would end the frame early and let the rest be taken as a frame of its own at the receiver, and an
// ENQ or ESC would start a frame or a field. A line break in the text becomes a blank.
QString oneLine(QString text)
{
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return core::FieldForAir(text);
}

} // namespace

void RequestEmails(const QString& payload)
{
    if (forms::shuttingDown() || !core::SettingIs1(QStringLiteral("pop3enable"), QStringLiteral("Email")))
        return;
    forms::get<frmEmailserver>().GetEmails(payload);
}

QString EmailCollectionRequestFrame(const QString& callsign, const QString& user, const QString& password,
                                    bool leaveCopy)
{
    return Enq + QStringLiteral("10") + callsign + core::ESC + user + core::ESC + password + core::ESC
           + (leaveCopy ? QStringLiteral("1") : QStringLiteral("0")) + QLatin1Char('\r');
}

QString EmailDeliveryFrame(const QString& callsign, const QString& from, const QString& subject,
                           const QString& body, const QString& date)
{
    return Enq + QStringLiteral("11") + oneLine(callsign) + core::ESC + oneLine(from) + core::ESC + oneLine(subject) + core::ESC
           + oneLine(body) + core::ESC + oneLine(date) + QLatin1Char('\r');
}

QString MailNoticeFrame(bool hasMail)
{
    return Enq + (hasMail ? QStringLiteral("13") : QStringLiteral("12")) + QLatin1Char('\r');
}

data::Adodc& QueueWriter()
{
    data::Adodc& a = *forms::get<core::Form1>().Adodc2;
    a.ConnectionString = data::ConnectionText();
    a.setRecordSource(QStringLiteral("select EC,EF,ES,EB,ET from EmailTemp"));
    a.Refresh();
    return a;
}

QString GeneralDateText(const QDateTime& when)
{
    if (!when.isValid())
        return QString();
    const QDateTime local = when.toLocalTime();
    return data::displayText(local.date()) + QLatin1Char(' ') + data::displayText(local.time());
}

} // namespace mailgw
