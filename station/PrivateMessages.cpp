/*
 * Builds and handles private message and automatic reply frames. A received message is split into
 * its fields, checked against the accepted addressee, stored through PMSave(), answered through
 * SendAutoReply(), then shown in the chat view and written to the chat log. A received automatic
 * reply follows the same path without the storing and answering. Parsing errors are thrown as
 * VbError and caught in the two receiving functions, so a malformed frame is logged and dropped.
 */
#include "PrivateMessages.h"

#include <QDateTime>
#include <QStringList>

#include "VbError.h"
#include "core/FrameChars.h"
#include "core/RadioLink.h"
#include "core/Logs.h"
#include "core/Notices.h"
#include "core/SettingsStore.h"

using namespace core;

namespace station {

namespace {

// The three fields of a code 5 or 6 payload; the sender is the third field less its line end.
struct PmFields {
    QString addressee;
    QString text;
    QString sender;
};

// Splits at ESC, so "AB1C" ESC "hello" ESC "XY2Z" CR gives addressee AB1C, text hello and sender
// XY2Z. Fewer than three fields is a subscript error, and fields after the third are ignored.
PmFields splitPayload(const QString& payload)
{
    const QStringList f = payload.split(ESC);
    if (f.size() < 3)
        throw vb::VbError(vb::errSubscript);
    // The third field must hold at least its line end, because the last character is cut off below
    // whatever it is.
    if (f[2].isEmpty())
        throw vb::VbError(vb::errInvalidCall);
    return {f[0], f[1], f[2].left(f[2].size() - 1)};
}

QString stamped(const QString& line)
{
    return SettingIs1(keys::rxtime) ? TimeText() + QLatin1Char(' ') + line : line;
}

} // namespace

PrivateMessages::PrivateMessages()
    : m_mailbox(QStringLiteral("select * from Messages order by ID desc"))
{
}

QString PrivateMessages::store(const QString& callsign, const QString& message)
{
    emit storing();
    const QString failure = m_mailbox.store({{QStringLiteral("Callsign"), callsign},
                                             {QStringLiteral("Message"), message},
                                             {QStringLiteral("PMTime"), QTime::currentTime()},
                                             {QStringLiteral("PMDate"), QDate::currentDate()}});
    if (!failure.isEmpty())
        core::ReportNotStored(QStringLiteral("PMSave: "), QStringLiteral("PM from ") + callsign, failure);
    return failure;
}

QString PrivateMessageFrame(const QString& addressee, const QString& text, const QString& sender)
{
    return ENQ + QStringLiteral("5") + addressee + ESC + text + ESC + sender + CR;
}

// The first field is the sender of the message being answered, so that station finds its own
// callsign there in AutoReplyReceived().
QString AutoReplyFrame(const QString& pmSender, const QString& replyText, const QString& ownCallsign)
{
    return ENQ + QStringLiteral("6") + pmSender + ESC + replyText + ESC + ownCallsign + CR;
}

void PMReceived(const QString& payload)
{
    try {
        if (SettingIs1(keys::PlayNewPM))
            PlaySound2();
        const PmFields f = splitPayload(payload);
        PrivateMessages& pm = privateMessages();
        const bool seeAll = pm.seeAll();
        // With "See PMs" on, the message's own addressee is the accepted one, so the comparison
        // below lets every message through. Otherwise it must equal the own callsign exactly,
        // letter case included.
        const QString accepted = seeAll ? f.addressee : core::radio().callsign();
        if (f.addressee != accepted)
            return;
        // An empty text means stored, or not meant to be stored; a reason is kept until the
        // message itself has been shown.
        const QString notSaved = seeAll ? QString() : PMSave(f.sender, f.text);
        SendAutoReply(f.sender);
        core::AddChatLine(stamped(QStringLiteral("(PM) ") + f.sender + QStringLiteral("> ") + f.text) + QStringLiteral("\r\n"),
                keys::PMcolour.key());
        // A message the mailbox could not take stays in sight, with the reason.
        if (!notSaved.isEmpty())
            core::AddChatLine(QStringLiteral("(PM not saved: ") + notSaved + QStringLiteral(")\r\n"), keys::PMcolour.key());
        WriteChatLog(TimeText() + QStringLiteral(" (PM) ") + f.sender + QStringLiteral("> ") + f.text);
        emit pm.flash();
    } catch (const vb::VbError& e) {
        SaveLogIfEnabled(QStringLiteral("PM Received: "), e.description());
    }
}

// Sends nothing back, so two stations that both have automatic replies on do not answer each other
// endlessly.
void AutoReplyReceived(const QString& payload)
{
    try {
        const PmFields f = splitPayload(payload);
        if (f.addressee != core::radio().callsign())
            return;
        const bool rxtime = SettingIs1(keys::rxtime);
        PrivateMessages& pm = privateMessages();
        core::AddChatLine(stamped(QStringLiteral("(Auto Reply) ") + f.sender + QStringLiteral("> ") + f.text) + QStringLiteral("\r\n"),
                keys::PMcolour.key());
        WriteChatLog(TimeText() + (rxtime ? QStringLiteral(" (Auto reply) ") : QStringLiteral(" (Auto Reply) "))
                     + f.sender + QStringLiteral("> ") + f.text);
        emit pm.flash();
    } catch (const vb::VbError& e) {
        SaveLogIfEnabled(QStringLiteral("PM Received: "), e.description());
    }
}

QString PMSave(const QString& strPMCallsign, const QString& strPMMessage)
{
    // Just the exact text "0" turns storing off; any other value, an empty one included, stores
    // the message. The automatic reply works the other way round and needs "1".
    if (Setting(keys::SavePM) == QLatin1String("0"))
        return QString();
    return privateMessages().store(strPMCallsign, strPMMessage);
}

void SendAutoReply(const QString& strPMCallsign)
{
    if (!SettingIs1(keys::chkAutoReply))
        return;
    core::RadioLink& link = core::radio();
    link.sendRemembered(AutoReplyFrame(FieldForAir(strPMCallsign), Setting(keys::AutoReplyText), link.callsign()));
    // Reached after the send has returned, so a send that throws leaves the earlier time in place.
    link.strtimesent = QDateTime::currentDateTime();
}

} // namespace station
