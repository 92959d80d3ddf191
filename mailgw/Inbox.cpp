#include "Inbox.h"

#include <QStringList>

#include "VbError.h"
#include "core/FrameChars.h"
#include "core/Logs.h"
#include "core/Notices.h"
#include "core/RadioLink.h"
#include "data/Data.h"

namespace mailgw {

namespace {

constexpr QChar Bel(7);

// Stores one delivered message; returns why it was not stored, empty when it was.
QString storeEmail(const QStringList& fields)
{
    if (fields.size() < 5)
        return vb::standardDescription(9);
    if (fields.at(4).isEmpty())
        return vb::standardDescription(5);
    QString body = fields.at(3);
    body.replace(Bel, QLatin1Char('\n'));
    data::Adodc a; // the inbox's own data control
    return data::storeRow(
        [&a]() -> data::Adodc& {
            a.ConnectionString = data::ConnectionText();
            a.setRecordSource(QStringLiteral("select EF,ES,EB,ET from Email"));
            a.Refresh();
            return a;
        },
        {{QStringLiteral("EF"), fields.at(1)},
         {QStringLiteral("ES"), fields.at(2)},
         {QStringLiteral("EB"), body},
         {QStringLiteral("ET"), fields.at(4).chopped(1)}});
}

void reportNotSaved(const QString& from, const QString& failure)
{
    InboxStore& store = InboxStore::instance();
    emit store.message(QStringLiteral("Email Save Error: ") + failure);
    core::ReportNotStored(QStringLiteral("Email Inbox Save: "), QStringLiteral("Email from ") + from, failure);
}

} // namespace

void InboxStore::listFailed(const QString& description)
{
    // The message is stored; only the list could not show it.
    emit message(QStringLiteral("Email Save Error: ") + description);
    core::SaveLogIfEnabled(QStringLiteral("Email Inbox Save: "), description);
}

void EmailSave(const QString& payload)
{
    const QStringList fields = payload.split(core::ESC);
    if (fields.at(0) == core::radio().callsign().toUpper()) {
        const QString failure = storeEmail(fields);
        if (!failure.isEmpty()) {
            reportNotSaved(fields.value(1), failure);
            return;
        }
    }
    emit InboxStore::instance().populate();
}

void InboxNotice(const QString& text)
{
    emit InboxStore::instance().notice(text);
}

} // namespace mailgw
