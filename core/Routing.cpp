/*
 * Decides where a received line goes without calling any handler or changing any state. RouteLine
 * tries its tests in a fixed order and the first match wins, so moving a test changes which lines
 * the later ones see. Lines that pass the early tests are also marked for the heard list, whatever
 * becomes of them afterwards.
 */
#include "Routing.h"

#include "FrameChars.h"

namespace core {

namespace {

bool isFrame(const QString& buf, QLatin1StringView code)
{
    // The size test comes first, so that indexing an empty line is avoided. Only the beginning is
    // compared: code "1" also matches a frame that starts with "10".
    return buf.size() > code.size() && buf[0] == ENQ && QStringView(buf).mid(1, code.size()) == code;
}

Route to(Step step, const QString& argument = QString())
{
    Route r;
    r.step = step;
    r.argument = argument;
    return r;
}

// Codes 2, 10, 11, 12, 13, 7 and 8, in this order (the two-digit codes before code 1).
bool frameBeforeHeardList(const QString& buf, Route& r)
{
    if (isFrame(buf, QLatin1StringView("2"))) {
        r = to(Step::GatewayRespond, buf.mid(2));
    } else if (isFrame(buf, QLatin1StringView("10"))) {
        // Only this request loses its CRs; the other payloads keep their line end. Two-digit codes
        // cut three characters, one-digit codes two.
        r = to(Step::RequestEmails, QString(buf).remove(QLatin1Char('\r')).mid(3));
    } else if (isFrame(buf, QLatin1StringView("11"))) {
        r = to(Step::EmailSave, buf.mid(3));
    } else if (isFrame(buf, QLatin1StringView("12"))) {
        r = to(Step::InboxNoMessages);
    } else if (isFrame(buf, QLatin1StringView("13"))) {
        r = to(Step::InboxNewMessages);
    } else if (isFrame(buf, QLatin1StringView("7"))) {
        r = to(Step::QueryStations, buf.mid(2));
    } else if (isFrame(buf, QLatin1StringView("8"))) {
        r = to(Step::QueryResponse, buf.mid(2));
    } else {
        return false;
    }
    return true;
}

} // namespace

Route RouteLine(const QString& line, const RouteFlags& flags)
{
    const qsizetype l = line.size(); // the line end included
    Route r;

    // Comes before the NMEA filter, so the tracker gets its sentences even when gps is on.
    if (flags.mcsTracker && line.contains(QLatin1String("$GPGGA")))
        return to(Step::Tracker, line);
    if (line.size() >= 9 && line[8] == QLatin1Char(','))
        return to(Step::GpsLine, line);
    if (frameBeforeHeardList(line, r))
        return r;
    // Comes after the frames above, so one of those with "CRC" near its start still reaches its
    // handler.
    if (flags.gps && IsNmeaLine(line))
        return to(Step::NmeaDropped);

    // The heard list sees every line that gets this far; the route goes on.
    const QString heard = line.left(l - 1);
    const auto afterHeardList = [&heard](Route route) {
        route.heardList = true;
        route.heardText = heard;
        return route;
    };

    // Codes 10 to 13 have been taken out above, so they cannot be mistaken for code 1 here.
    if (isFrame(line, QLatin1StringView("1")))
        return afterHeardList(to(Step::GatewayPing, line.mid(2)));
    if (isFrame(line, QLatin1StringView("5")))
        return afterHeardList(to(Step::PMReceived, line.mid(2)));
    if (isFrame(line, QLatin1StringView("6")))
        return afterHeardList(to(Step::AutoReplyReceived, line.mid(2)));

    // Echo filter for regenerating repeaters: our own last line coming back.
    QString buf = line;
    bool echoCompared = false;
    if (flags.regenNode && flags.sentRecently) {
        echoCompared = true;
        buf.remove(QLatin1Char('\r'));
        const QString sent = QString(flags.lastSent).remove(QLatin1Char('\r'));
        // With "Hello" sent, a returning "Hello" CR LF has become "Hello" LF; its last two
        // characters are "o" and LF, and the "o" matches. Two are looked at because an LF may
        // remain at the end. The empty check protects back().
        if (!sent.isEmpty() && buf.right(2).contains(sent.back())) {
            Route echo = afterHeardList(to(Step::EchoDropped));
            echo.echoCompared = true;
            return echo;
        }
    }

    Route rest;
    if (!buf.isEmpty() && buf[0] == ESC) {
        rest = to(Step::ProcessEmail, buf);
    } else {
        // Chat-line checks.
        buf.remove(QLatin1Char('\r'));
        if (buf.isEmpty()) {
            rest = to(Step::Empty);
        } else {
            // l still counts the CRs removed from buf. "Hello" with CR has l = 6 and keeps all
            // five letters; with LF alone the LF is cut off; with CR LF (l = 7) the LF stays.
            const QString t = buf.left(l - 1);
            // A CR in front hides a GPS line from the earlier comma test; with it removed, the
            // comma is at index 8. A lone LF leaves t empty and is dropped as well.
            const bool drop = (buf.size() >= 9 && buf[8] == QLatin1Char(',')) || IsNullString(buf) || t.isEmpty();
            rest = to(drop ? Step::Dropped : Step::ChatLine, drop ? QString() : t);
            rest.checkText = buf;
        }
    }
    rest.echoCompared = echoCompared;
    return afterHeardList(rest);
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
    // A mark must lie wholly within these ten characters: "CRC" counts from index 7 but not from
    // index 8.
    const QStringView head = QStringView(line).left(10);
    for (const char* mark : {"GPRMC", "GPGLL", "GPGGA", "CRC"}) {
        if (head.contains(QLatin1StringView(mark)))
            return true;
    }
    return false;
}

} // namespace core
