#include "Receive.h"

#include <QCoreApplication>
#include <QDateTime>

#include "core/ui/Chat.h"
#include "Logs.h"
#include "RadioLink.h"
#include "SettingsStore.h"

#include "gps/McsBridge.h"
#include "gps/PositionCapture.h"
#include "mailgw/GatewayFrames.h"
#include "station/HeardList.h"
#include "station/PrivateMessages.h"
#include "station/Query.h"

namespace core {

QString& RXBuffer()
{
    static QString buffer;
    return buffer;
}

namespace {

DispatchWatcher& watcher()
{
    static DispatchWatcher w;
    return w;
}

void note(const char* handler, const QString& argument)
{
    if (watcher())
        watcher()(QLatin1String(handler), argument);
}

// The last transmission through TXSendData counts as recent for the echo filter when it lies at most
// four whole seconds back on the clock, across midnight too.
bool sentRecently(const QDateTime& sent)
{
    if (!sent.isValid())
        return false;
    const qint64 then = sent.toSecsSinceEpoch();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    return now >= then && now - then <= 4;
}

core::RouteFlags readFlags(const core::RadioLink& link)
{
    core::RouteFlags flags;
    flags.mcsTracker = SettingIs1(QStringLiteral("MCSTracker"));
    flags.gps = SettingIs1(QStringLiteral("gps"));
    flags.regenNode = SettingIs1(QStringLiteral("regennode"));
    flags.sentRecently = flags.regenNode && sentRecently(link.strtimesent);
    flags.lastSent = link.strDataToBeSent;
    return flags;
}

void positionLine(const QString& line)
{
    note("GpsLineStep", line);
    const gps::GpsFix fix = gps::GpsLineStep(line);
    const QString position = fix.latitude + QLatin1Char('|') + fix.longitude + QLatin1Char('|') + fix.callsign;
    note("SaveGPS", position);
    gps::SaveGPS(fix.latitude, fix.longitude, fix.callsign);
    note("SendGPStoMCS", position);
    gps::SendGPStoMCS(fix.latitude, fix.longitude, fix.callsign);
}

void inboxNotice(const QString& text)
{
    note("InboxNotice", text);
    mailgw::InboxNotice(text);
}

// A received chat line t: shown, logged, forwarded, announced by sound and flash.
void chatLine(const QString& t)
{
    const QString time = TimeText();
    const QString colour = QStringLiteral("RXcolour");
    if (SettingIs1(QStringLiteral("rxtime"))) {
        ChatAppend(time + QLatin1Char(' ') + t + QStringLiteral("\r\n"), colour);
        WriteChatLog(time + QLatin1Char(' ') + t);
        ForwardToMcs(t);
        ChatCaretToEnd();
        FlashMainWindowIfInBackground();
        if (SettingIs1(QStringLiteral("PlayNewMessage")))
            PlaySound1();
    } else {
        if (SettingIs1(QStringLiteral("PlayNewMessage")))
            PlaySound1();
        FlashMainWindowIfInBackground();
        ChatAppend(t + QStringLiteral("\r\n"), colour);
        WriteChatLog(time + QLatin1Char(' ') + t);
        ForwardToMcs(t);
        ChatCaretToEnd();
    }
}

// One complete line, already taken out of the buffer: exactly one path handles or drops it.
void dispatch(const QString& line)
{
    core::RadioLink& link = core::radio();
    const core::Route r = core::RouteLine(line, readFlags(link));
    if (r.echoCompared)
        link.strDataToBeSent.remove(QLatin1Char('\r')); // the filter keeps its change
    if (r.heardList) {
        note("HeardList", r.heardText);
        station::HeardList(r.heardText);
    }

    using core::Step;
    switch (r.step) {
    case Step::Tracker: {
        QString sentence = r.argument;
        note("NmeaDecode", sentence);
        gps::NmeaDecode(sentence);
        QCoreApplication::processEvents();
        return;
    }
    case Step::GpsLine: positionLine(r.argument); return;
    case Step::GatewayRespond: note("GatewayRespond", r.argument); mailgw::GatewayRespond(r.argument); return;
    case Step::RequestEmails: note("RequestEmails", r.argument); mailgw::RequestEmails(r.argument); return;
    case Step::EmailSave: note("EmailSave", r.argument); mailgw::EmailSave(r.argument); return;
    case Step::InboxNoMessages: inboxNotice(QStringLiteral("There are no messages!")); return;
    case Step::InboxNewMessages: inboxNotice(QStringLiteral("You have new messages!")); return;
    case Step::QueryStations: note("QueryStations", r.argument); station::QueryStations(r.argument); return;
    case Step::QueryResponse: note("QueryResponse", r.argument); station::QueryResponse(r.argument); return;
    case Step::GatewayPing: note("GatewayPing", r.argument); mailgw::GatewayPing(r.argument); return;
    case Step::PMReceived: note("PMReceived", r.argument); station::PMReceived(r.argument); return;
    case Step::AutoReplyReceived: note("AutoReplyReceived", r.argument); station::AutoReplyReceived(r.argument); return;
    case Step::ProcessEmail: note("ProcessEmail", r.argument); mailgw::ProcessEmail(r.argument); return;
    case Step::NmeaDropped:
    case Step::EchoDropped:
    case Step::Empty: return;
    case Step::Dropped:
        note("checkcallsign", r.checkText);
        gps::checkcallsign(r.checkText);
        return;
    case Step::ChatLine:
        note("checkcallsign", r.checkText);
        gps::checkcallsign(r.checkText);
        chatLine(r.argument);
        return;
    }
}

} // namespace

void ForwardToMcs(const QString& line)
{
    note("SendMessageToMCS", line);
    gps::SendMessageToMCS(line);
}

void setDispatchWatcher(DispatchWatcher w)
{
    watcher() = std::move(w);
}

QStringList CutAtLineEnds(const QString& read, bool& afterCr)
{
    QStringList pieces;
    qsizetype start = 0;
    if (afterCr && read.startsWith(QLatin1Char('\n'))) {
        pieces << QStringLiteral("\n");
        start = 1;
    }
    for (qsizetype i = start; i < read.size(); ++i) {
        if (read[i] != QLatin1Char('\r'))
            continue;
        if (i + 1 < read.size() && read[i + 1] == QLatin1Char('\n'))
            ++i;
        pieces << read.mid(start, i + 1 - start);
        start = i + 1;
    }
    if (start < read.size())
        pieces << read.mid(start);
    if (!pieces.isEmpty())
        afterCr = pieces.last().endsWith(QLatin1Char('\r'));
    return pieces;
}

void HandleInput(const QString& InBuff)
{
    if (InBuff.isEmpty())
        return;
    QString& buf = RXBuffer();
    buf += InBuff;
    const QChar last = buf.back();
    if (last != QLatin1Char('\n') && last != QLatin1Char('\r'))
        return; // wait for the rest of the line
    // The line leaves the buffer before it is handled: text that arrives while a handler yields
    // starts the next line instead of being glued to this one or emptied with it, and a line whose
    // handling failed does not stick to the next.
    const QString line = std::exchange(buf, QString());
    dispatch(line);
}

} // namespace core
