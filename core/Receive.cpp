/*
 * Collects received text into lines and carries each line to its handler. HandleInput appends to a
 * buffer until it ends in a line end, then empties it and dispatches the line; RouteLine decides
 * the way, and the dispatcher only follows it. The buffer, the handlers and the watcher all live
 * in the radio link, so that object must exist before anything here is called. The code for
 * showing a chat line and passing it to the bridge stands beside this.
 */
#include "Receive.h"

#include <QDateTime>

#include "Logs.h"
#include "Notices.h"
#include "RadioLink.h"
#include "SettingsStore.h"

namespace core {

QString& RXBuffer()
{
    return radio().RXBuffer;
}

namespace {

DispatchWatcher& watcher()
{
    return radio().dispatchWatcher;
}

ReceiveHandlers& handlers()
{
    return radio().receiveHandlers;
}

void note(const char* handler, const QString& argument)
{
    // An empty watcher is the normal state and must not be called.
    if (watcher())
        watcher()(QLatin1String(handler), argument);
}

// Tells the watcher about the handler, then calls it when the wiring gave one.
template <class Handler, class Argument>
void call(const char* name, const Handler& handler, Argument&& argument)
{
    note(name, argument);
    if (handler)
        handler(std::forward<Argument>(argument));
}

// The last transmission through TXSendData counts as recent for the echo filter when it lies at most
// four whole seconds back on the clock, across midnight too.
bool sentRecently(const QDateTime& sent)
{
    // The time is invalid until the first send(), and then no line can be an echo.
    if (!sent.isValid())
        return false;
    // Fractions of a second are cut off before the comparison: a send at 10:00:00.9 is still
    // recent at 10:00:04.9 (difference 4) and no longer at 10:00:05.0 (difference 5). A clock set
    // back behind the send makes it not recent.
    const qint64 then = sent.toSecsSinceEpoch();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    return now >= then && now - then <= 4;
}

core::RouteFlags readFlags(const core::RadioLink& link)
{
    core::RouteFlags flags;
    flags.mcsTracker = SettingIs1(keys::MCSTracker);
    flags.gps = SettingIs1(keys::gps);
    flags.regenNode = SettingIs1(keys::regennode);
    // The time is looked at only when regennode is on.
    flags.sentRecently = flags.regenNode && sentRecently(link.strtimesent);
    flags.lastSent = link.strDataToBeSent;
    return flags;
}

void positionLine(const QString& line)
{
    const ReceiveHandlers& h = handlers();
    note("GpsLineStep", line);
    // Without a GpsLineStep handler the fields are empty, and both later handlers are still called
    // with them.
    const GpsFields fix = h.GpsLineStep ? h.GpsLineStep(line) : GpsFields{};
    // The watcher takes text, so the fix is joined for it, as in "51.5|-1.2|AB"; an empty fix
    // reads "||".
    const QString position = fix.latitude + QLatin1Char('|') + fix.longitude + QLatin1Char('|') + fix.callsign;
    note("SaveGPS", position);
    if (h.SaveGPS)
        h.SaveGPS(fix);
    note("SendGPStoMCS", position);
    if (h.SendGPStoMCS)
        h.SendGPStoMCS(fix);
}

// One complete line, already taken out of the buffer: exactly one path handles or drops it.
void dispatch(const QString& line)
{
    core::RadioLink& link = core::radio();
    const core::Route r = core::RouteLine(line, readFlags(link));
    // The stripped text stays in the link: "Hello" with a CR behind it is "Hello" for the
    // following lines too, until the next remembered send.
    if (r.echoCompared)
        link.strDataToBeSent.remove(QLatin1Char('\r')); // the filter keeps its change
    const ReceiveHandlers& h = handlers();
    if (r.heardList)
        call("HeardList", h.HeardList, r.heardText);

    using core::Step;
    // There is no default: a Step added without a case here falls through the switch and its line
    // goes nowhere but to the heard list.
    switch (r.step) {
    case Step::Tracker: {
        // The handler takes its sentence by reference and may change it, so it gets a copy that
        // ends with this case.
        QString sentence = r.argument;
        note("NmeaDecode", sentence);
        if (h.NmeaDecode)
            h.NmeaDecode(sentence);
        return;
    }
    case Step::GpsLine: positionLine(r.argument); return;
    case Step::GatewayRespond: call("GatewayRespond", h.GatewayRespond, r.argument); return;
    case Step::RequestEmails: call("RequestEmails", h.RequestEmails, r.argument); return;
    case Step::EmailSave: call("EmailSave", h.EmailSave, r.argument); return;
    case Step::InboxNoMessages: call("InboxNotice", h.InboxNotice, QStringLiteral("There are no messages!")); return;
    case Step::InboxNewMessages: call("InboxNotice", h.InboxNotice, QStringLiteral("You have new messages!")); return;
    case Step::QueryStations: call("QueryStations", h.QueryStations, r.argument); return;
    case Step::QueryResponse: call("QueryResponse", h.QueryResponse, r.argument); return;
    case Step::GatewayPing: call("GatewayPing", h.GatewayPing, r.argument); return;
    case Step::PMReceived: call("PMReceived", h.PMReceived, r.argument); return;
    case Step::AutoReplyReceived: call("AutoReplyReceived", h.AutoReplyReceived, r.argument); return;
    case Step::ProcessEmail: call("ProcessEmail", h.ProcessEmail, r.argument); return;
    case Step::NmeaDropped:
    case Step::EchoDropped:
    case Step::Empty: return;
    case Step::Dropped: call("checkcallsign", h.checkcallsign, r.checkText); return;
    case Step::ChatLine:
        // The check gets the line without its CRs, while the display gets the shortened text.
        call("checkcallsign", h.checkcallsign, r.checkText);
        if (h.ChatLine)
            h.ChatLine(r.argument);
        return;
    }
}

} // namespace

void setReceiveHandlers(ReceiveHandlers h)
{
    // The whole set is replaced, so a handler left empty in the new one is gone even if it was set
    // before.
    handlers() = std::move(h);
}

void ForwardToMcs(const QString& line)
{
    call("SendMessageToMCS", handlers().SendMessageToMCS, line);
}

void setDispatchWatcher(DispatchWatcher w)
{
    watcher() = std::move(w);
}

void ShowReceivedLine(const QString& t)
{
    // Read once, so the view and the log show the same time.
    const QString time = TimeText();
    const QString colour = keys::RXcolour.key();
    Notices& shown = notices();
    if (SettingIs1(keys::rxtime)) {
        AddChatLine(time + QLatin1Char(' ') + t + QStringLiteral("\r\n"), colour);
        WriteChatLog(time + QLatin1Char(' ') + t);
        ForwardToMcs(t);
        emit shown.chatCaretToEnd();
        FlashMainWindowIfInBackground();
        if (SettingIs1(keys::PlayNewMessage))
            PlaySound1();
    } else {
        if (SettingIs1(keys::PlayNewMessage))
            PlaySound1();
        FlashMainWindowIfInBackground();
        AddChatLine(t + QStringLiteral("\r\n"), colour);
        // The log carries the time here too; rxtime changes only the view. The bridge gets the
        // bare text in either case.
        WriteChatLog(time + QLatin1Char(' ') + t);
        ForwardToMcs(t);
        emit shown.chatCaretToEnd();
    }
}

// With afterCr set, the read LF, "CD", CR, "EF" gives three pieces: the LF alone, "CD" with its
// CR, and "EF". afterCr is then false, since "EF" is still open.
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
        // The LF is taken along only if it is in this read. When the CR is the last character the
        // piece ends there, and the next call finds the LF through afterCr.
        if (i + 1 < read.size() && read[i + 1] == QLatin1Char('\n'))
            ++i;
        pieces << read.mid(start, i + 1 - start);
        start = i + 1;
    }
    if (start < read.size())
        pieces << read.mid(start);
    // An empty read yields no pieces and must leave the flag as it was, or an LF arriving later
    // would be taken for text.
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
    // The buffer cannot be empty here, because InBuff was not.
    const QChar last = buf.back();
    // Only the last character is looked at, so a line end inside a chunk does not split it;
    // callers cut with CutAtLineEnds first. "AB" waits, and "C" with a CR then completes "ABC".
    if (last != QLatin1Char('\n') && last != QLatin1Char('\r'))
        return; // wait for the rest of the line
    // The line leaves the buffer before it is handled: text that arrives while a handler yields
    // starts the next line instead of being glued to this one or emptied with it, and a line whose
    // handling failed does not stick to the next.
    const QString line = std::exchange(buf, QString());
    dispatch(line);
}

} // namespace core
