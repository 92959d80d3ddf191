/*
 * Sends the all-station query, answers other stations' queries after a delay and shows the answers
 * to its own. QueryStations() puts the asker in the radio link's strcallsign and starts Timer1;
 * the tick builds the reply from that field, then clears it and stops the timer. There is one such
 * field and one timer, so at most one reply is pending.
 */
#include "Query.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QTimer>
#include <utility>

#include "TableStore.h"
#include "VbError.h"
#include "core/FrameChars.h"
#include "core/RadioLink.h"
#include "core/Logs.h"
#include "core/Receive.h"
#include "core/Notices.h"
#include "core/SettingsStore.h"

using namespace core;

namespace station {

namespace {

QRandomGenerator& generator()
{
    static QRandomGenerator g;
    return g;
}

int randomReplyDelay()
{
    // Reseeds the generator that RandomInt() draws from, using the low 32 bits of the millisecond
    // clock.
    generator().seed(quint32(QDateTime::currentMSecsSinceEpoch()));
    return RandomInt(1, 15);
}

} // namespace

Query::Query()
    : Timer1(new QTimer(this))
    , replyDelay(randomReplyDelay)
{
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(0);
    // The timer is connected but not started here; QueryStations() sets the real interval.
    connect(Timer1, &QTimer::timeout, this, [] { Timer1_Timer(); });
}

QString AllStationQueryFrame(const QString& asker)
{
    return ENQ + QStringLiteral("7") + asker + CR;
}

QString AllStationQueryReplyFrame(const QString& asker, const QString& ownCallsign)
{
    return ENQ + QStringLiteral("8") + asker + ESC + ownCallsign + CR;
}

short RandomInt(short lower, short upper)
{
    const double r = generator().generateDouble();
    // The draw is at least 0 and below 1, so for 1 to 15 a draw of 0.5 gives 15 * 0.5 + 1 = 8.5,
    // cut to 8, and the highest draws give 15.
    return short((upper - lower + 1) * r + lower);
}

void SetQueryReplyDelaySource(std::function<int()> source)
{
    query().replyDelay = source ? std::move(source) : std::function<int()>(randomReplyDelay);
}

void SendQuery()
{
    core::RadioLink& link = core::radio();
    link.sendRemembered(AllStationQueryFrame(link.callsign().toUpper()));
    core::AddChatLine(QStringLiteral("All Station Query has been sent!\r\n"), keys::RXcolour.key());
}

void QueryStations(const QString& payload)
{
    if (Setting(keys::QueryRespond) == QLatin1String("0"))
        return;
    core::RadioLink& link = core::radio();
    QTimer* timer = query().Timer1;
    // A query that arrives during the wait replaces the asker, and start() begins the wait afresh,
    // so the earlier asker gets no reply.
    link.strcallsign = payload;
    // The asking station waits in the link: a link that goes away takes the pending reply with it.
    QObject::connect(&link, &QObject::destroyed, timer, &QTimer::stop, Qt::UniqueConnection);
    const int d = query().replyDelay();
    // The delay is in seconds and the timer counts milliseconds: 7 becomes 7000.
    timer->setInterval(d * 1000);
    timer->start();
}

void Timer1_Timer()
{
    core::RadioLink& link = core::radio();
    try {
        link.strcallsign = FieldForAir(link.strcallsign);
        link.sendRemembered(AllStationQueryReplyFrame(link.strcallsign, link.callsign().toUpper()));
    } catch (const vb::VbError& e) {
        // The reply is lost; the wait ends all the same.
        SaveLogIfEnabled(e.description(), QStringLiteral("Timer1_Timer"));
    }
    RXBuffer().clear();
    link.strcallsign.clear();
    // The timer is not single-shot, so without this stop it would tick again after each interval
    // and send further replies.
    query().Timer1->stop();
}

void QueryResponse(const QString& payload)
{
    try {
        const QStringList fields = payload.split(ESC);
        if (fields.size() < 2)
            throw vb::VbError(vb::errSubscript);
        // The line end is still in the payload, so "AB1C" ESC "XY2Z" CR yields AB1C and XY2Z once
        // CR is removed.
        const QString a = QString(fields[0]).remove(CR);
        const QString b = QString(fields[1]).remove(CR);
        // SendQuery() sends the callsign in upper case, so the echoed one is compared with the
        // upper-case form; answers to other askers are ignored.
        if (core::radio().callsign().toUpper() == a)
            core::AddChatLine(b + QStringLiteral(" is online!\r\n"), keys::RXcolour.key());
    } catch (const vb::VbError& e) {
        emit query().notice(QStringLiteral("Query Response Error: ") + e.description());
    }
}

} // namespace station
