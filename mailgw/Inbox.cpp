#include "Inbox.h"

#include <QLabel>

#include "VbError.h"
#include "core/ui/Chat.h"
#include "core/ui/Form1.h"
#include "core/FrameChars.h"
#include "core/Logs.h"
#include "core/RadioLink.h"
#include "data/Data.h"
#include "forms/MsgBox.h"
#include "mailgw/ui/frmInbox.h"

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
    // The main window's data control, pointed at the inbox.
    return data::storeRow(
        []() -> data::Adodc& {
            data::Adodc& a = *forms::get<core::Form1>().Adodc2;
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
    forms::Notice(QStringLiteral("Email Save Error: ") + failure);
    core::ReportNotStored(QStringLiteral("Email Inbox Save: "), QStringLiteral("Email from ") + from, failure);
}

} // namespace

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
    try {
        forms::get<frmInbox>().Populate();
    } catch (const vb::VbError& e) {
        // The message is stored; only the list could not show it.
        forms::Notice(QStringLiteral("Email Save Error: ") + e.description());
        core::SaveLogIfEnabled(QStringLiteral("Email Inbox Save: "), e.description());
    }
}

void InboxNotice(const QString& text)
{
    forms::get<frmInbox>().Label1->setText(text);
}

} // namespace mailgw
