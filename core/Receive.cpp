#include "Receive.h"

#include <QCoreApplication>
#include <QDateTime>

#include "Chat.h"
#include "Form1.h"
#include "Logs.h"
#include "Settings.h"

#include "gps/McsBridge.h"
#include "mailgw/GatewayFrames.h"
#include "station/HeardList.h"
#include "station/PrivateMessages.h"
#include "station/Query.h"

namespace {

ReceiveHandlers realHandlers()
{
    ReceiveHandlers h;
    h.NmeaDecode = [](QString& s) { ::NmeaDecode(s); };
    h.GpsLineStep = ::GpsLineStep;
    h.SaveGPS = ::SaveGPS;
    h.SendGPStoMCS = ::SendGPStoMCS;
    h.GatewayRespond = ::GatewayRespond;
    h.RequestEmails = ::RequestEmails;
    h.EmailSave = ::EmailSave;
    h.InboxNotice = ::InboxNotice;
    h.QueryStations = ::QueryStations;
    h.QueryResponse = ::QueryResponse;
    h.HeardList = ::HeardList;
    h.GatewayPing = ::GatewayPing;
    h.PMReceived = ::PMReceived;
    h.AutoReplyReceived = ::AutoReplyReceived;
    h.ProcessEmail = ::ProcessEmail;
    h.checkcallsign = ::checkcallsign;
    h.SendMessageToMCS = ::SendMessageToMCS;
    return h;
}

} // namespace

ReceiveHandlers& receiveHandlers()
{
    static ReceiveHandlers handlers = realHandlers();
    return handlers;
}

void resetReceiveHandlers()
{
    receiveHandlers() = realHandlers();
}

QString& RXBuffer()
{
    static QString buffer;
    return buffer;
}

namespace {

const QChar ENQ(5);
const QChar ESC(27);

bool isFrame(const QString& buf, QLatin1StringView code)
{
    return buf.size() > code.size() && buf[0] == ENQ && QStringView(buf).mid(1, code.size()) == code;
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

// Codes 2, 10, 11, 12, 13, 7 and 8, in this order; true when one of them took the line.
bool frameBeforeHeardList(QString& buf, ReceiveHandlers& h)
{
    if (isFrame(buf, QLatin1StringView("2"))) {
        h.GatewayRespond(buf.mid(2));
    } else if (isFrame(buf, QLatin1StringView("10"))) {
        buf.remove(QLatin1Char('\r'));
        buf = buf.mid(3);
        h.RequestEmails(buf);
    } else if (isFrame(buf, QLatin1StringView("11"))) {
        h.EmailSave(buf.mid(3));
    } else if (isFrame(buf, QLatin1StringView("12"))) {
        h.InboxNotice(QStringLiteral("There are no messages!"));
    } else if (isFrame(buf, QLatin1StringView("13"))) {
        h.InboxNotice(QStringLiteral("You have new messages!"));
    } else if (isFrame(buf, QLatin1StringView("7"))) {
        h.QueryStations(buf.mid(2));
    } else if (isFrame(buf, QLatin1StringView("8"))) {
        h.QueryResponse(buf.mid(2));
    } else {
        return false;
    }
    return true;
}

// One complete line in the buffer: exactly one path handles or drops it. Every path that ends the
// dispatch leaves the buffer empty.
void dispatch(QString& buf, const qsizetype l)
{
    ReceiveHandlers& h = receiveHandlers();

    // Tracker routing.
    if (SettingIs1(QStringLiteral("MCSTracker")) && buf.contains(QLatin1String("$GPGGA"))) {
        QString line = buf;
        buf.clear();
        h.NmeaDecode(line);
        QCoreApplication::processEvents();
        return;
    }

    // GPS message line.
    if (buf.size() >= 9 && buf[8] == QLatin1Char(',')) {
        const GpsFix fix = h.GpsLineStep(buf);
        buf.clear();
        h.SaveGPS(fix.latitude, fix.longitude, fix.callsign);
        h.SendGPStoMCS(fix.latitude, fix.longitude, fix.callsign);
        return;
    }

    // Frames handled before the heard list.
    if (frameBeforeHeardList(buf, h)) {
        buf.clear();
        return;
    }

    // NMEA filter.
    if (SettingIs1(QStringLiteral("gps")) && IsNmeaLine(buf)) {
        buf.clear();
        return;
    }

    // The heard list sees every line that gets this far; the dispatch goes on.
    h.HeardList(buf.left(l - 1));

    if (isFrame(buf, QLatin1StringView("1"))) {
        h.GatewayPing(buf.mid(2));
        buf.clear();
        return;
    }
    if (isFrame(buf, QLatin1StringView("5"))) {
        h.PMReceived(buf.mid(2));
        buf.clear();
        return;
    }
    if (isFrame(buf, QLatin1StringView("6"))) {
        h.AutoReplyReceived(buf.mid(2));
        buf.clear();
        return;
    }

    // Echo filter for regenerating repeaters: our own last line coming back.
    if (SettingIs1(QStringLiteral("regennode"))) {
        Form1& f = forms::get<Form1>();
        if (sentRecently(f.strtimesent)) {
            buf.remove(QLatin1Char('\r'));
            f.strDataToBeSent.remove(QLatin1Char('\r'));
            if (!f.strDataToBeSent.isEmpty() && buf.right(2).contains(f.strDataToBeSent.back())) {
                buf.clear();
                return;
            }
        }
    }

    // E-mail relay.
    if (!buf.isEmpty() && buf[0] == ESC) {
        h.ProcessEmail(buf);
        buf.clear();
        return;
    }

    // Chat-line checks.
    buf.remove(QLatin1Char('\r'));
    if (buf.isEmpty())
        return;
    h.checkcallsign(QString(buf));
    if ((buf.size() >= 9 && buf[8] == QLatin1Char(',')) || IsNullString(buf) || buf.left(l - 1).isEmpty()) {
        buf.clear();
        return;
    }

    // The chat line.
    const QString t = buf.left(l - 1);
    const QString time = TimeText();
    const QString colour = QStringLiteral("RXcolour");
    if (SettingIs1(QStringLiteral("rxtime"))) {
        ChatAppend(time + QLatin1Char(' ') + t + QStringLiteral("\r\n"), colour);
        WriteChatLog(time + QLatin1Char(' ') + t);
        h.SendMessageToMCS(t);
        buf.clear();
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
        h.SendMessageToMCS(t);
        buf.clear();
        ChatCaretToEnd();
    }
}

} // namespace

void HandleInput(const QString& InBuff)
{
    if (InBuff.isEmpty())
        return;
    QString& buf = RXBuffer();
    buf += InBuff;
    const QChar last = buf.back();
    if (last != QLatin1Char('\n') && last != QLatin1Char('\r'))
        return; // wait for the rest of the line
    try {
        dispatch(buf, buf.size());
    } catch (...) {
        // A line whose handling failed is dropped, so it does not glue itself to the next one.
        buf.clear();
        throw;
    }
}

bool IsNullString(const QString& Text)
{
    for (QChar c : Text) {
        const ushort u = c.unicode();
        if (u != 0 && u != 9 && u != 32)
            return false;
    }
    return true;
}

bool IsNmeaLine(const QString& line)
{
    const QStringView head = QStringView(line).left(10);
    for (const char* mark : {"GPRMC", "GPGLL", "GPGGA", "CRC"}) {
        if (head.contains(QLatin1StringView(mark)))
            return true;
    }
    return false;
}
