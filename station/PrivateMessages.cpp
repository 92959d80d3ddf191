#include "PrivateMessages.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QStringList>

#include "VbError.h"
#include "core/ui/Chat.h"
#include "core/ui/Form1.h"
#include "core/FrameChars.h"
#include "core/RadioLink.h"
#include "core/ui/Link.h"
#include "core/Logs.h"
#include "core/SettingsStore.h"
#include "station/ui/frmPMMessages.h"

using namespace core;

namespace station {

namespace {

// The three fields of a code 5 or 6 payload; the sender is the third field less its line end.
struct PmFields {
    QString addressee;
    QString text;
    QString sender;
};

PmFields splitPayload(const QString& payload)
{
    const QStringList f = payload.split(ESC);
    if (f.size() < 3)
        throw vb::VbError(vb::errSubscript);
    if (f[2].isEmpty())
        throw vb::VbError(vb::errInvalidCall);
    return {f[0], f[1], f[2].left(f[2].size() - 1)};
}

QString stamped(const QString& line)
{
    return SettingIs1(QStringLiteral("rxtime")) ? TimeText() + QLatin1Char(' ') + line : line;
}

} // namespace

QString PrivateMessageFrame(const QString& addressee, const QString& text, const QString& sender)
{
    return ENQ + QStringLiteral("5") + addressee + ESC + text + ESC + sender + CR;
}

QString AutoReplyFrame(const QString& pmSender, const QString& replyText, const QString& ownCallsign)
{
    return ENQ + QStringLiteral("6") + pmSender + ESC + replyText + ESC + ownCallsign + CR;
}

void PMReceived(const QString& payload)
{
    try {
        if (SettingIs1(QStringLiteral("PlayNewPM")))
            PlaySound2();
        const PmFields f = splitPayload(payload);
        const bool seeAll = forms::get<Form1>().chkcall->isChecked();
        const QString accepted = seeAll ? f.addressee : core::radio().callsign();
        if (f.addressee != accepted)
            return;
        const QString notSaved = seeAll ? QString() : PMSave(f.sender, f.text);
        SendAutoReply(f.sender);
        ChatAppend(stamped(QStringLiteral("(PM) ") + f.sender + QStringLiteral("> ") + f.text) + QStringLiteral("\r\n"),
                   QStringLiteral("PMcolour"));
        // A message the mailbox could not take stays in sight, with the reason.
        if (!notSaved.isEmpty())
            ChatAppend(QStringLiteral("(PM not saved: ") + notSaved + QStringLiteral(")\r\n"), QStringLiteral("PMcolour"));
        WriteChatLog(TimeText() + QStringLiteral(" (PM) ") + f.sender + QStringLiteral("> ") + f.text);
        FlashMainWindowIfInBackground();
    } catch (const vb::VbError& e) {
        SaveLogIfEnabled(QStringLiteral("PM Received: "), e.description());
    }
}

void AutoReplyReceived(const QString& payload)
{
    try {
        const PmFields f = splitPayload(payload);
        if (f.addressee != core::radio().callsign())
            return;
        const bool rxtime = SettingIs1(QStringLiteral("rxtime"));
        ChatAppend(stamped(QStringLiteral("(Auto Reply) ") + f.sender + QStringLiteral("> ") + f.text)
                       + QStringLiteral("\r\n"),
                   QStringLiteral("PMcolour"));
        WriteChatLog(TimeText() + (rxtime ? QStringLiteral(" (Auto reply) ") : QStringLiteral(" (Auto Reply) "))
                     + f.sender + QStringLiteral("> ") + f.text);
        FlashMainWindowIfInBackground();
    } catch (const vb::VbError& e) {
        SaveLogIfEnabled(QStringLiteral("PM Received: "), e.description());
    }
}

QString PMSave(const QString& strPMCallsign, const QString& strPMMessage)
{
    if (Setting(QStringLiteral("SavePM")) == QLatin1String("0"))
        return QString();
    // The mailbox window's data control; touching it loads the window hidden, whose load opens the
    // record set.
    const QString failure = data::storeRow([]() -> data::Adodc& { return forms::get<frmPMMessages>().Adodc1; },
                                           {{QStringLiteral("Callsign"), strPMCallsign},
                                            {QStringLiteral("Message"), strPMMessage},
                                            {QStringLiteral("PMTime"), QTime::currentTime()},
                                            {QStringLiteral("PMDate"), QDate::currentDate()}});
    if (!failure.isEmpty())
        ReportNotStored(QStringLiteral("PMSave: "), QStringLiteral("PM from ") + strPMCallsign, failure);
    return failure;
}

void SendAutoReply(const QString& strPMCallsign)
{
    if (!SettingIs1(QStringLiteral("chkAutoReply")))
        return;
    core::RadioLink& link = core::radio();
    link.sendRemembered(AutoReplyFrame(FieldForAir(strPMCallsign), Setting(QStringLiteral("AutoReplyText")), link.callsign()));
    link.strtimesent = QDateTime::currentDateTime();
}

} // namespace station
