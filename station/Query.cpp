#include "Query.h"

#include <QDateTime>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTimer>
#include <utility>

#include "VbError.h"
#include "core/ui/Chat.h"
#include "core/ui/Form1.h"
#include "core/FrameChars.h"
#include "core/RadioLink.h"
#include "core/ui/Link.h"
#include "core/Logs.h"
#include "core/Receive.h"
#include "core/SettingsStore.h"
#include "forms/MsgBox.h"
#include "serial/MSComm.h"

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
    generator().seed(quint32(QDateTime::currentMSecsSinceEpoch()));
    return RandomInt(1, 15);
}

std::function<int()>& replyDelaySource()
{
    static std::function<int()> source = randomReplyDelay;
    return source;
}
} // namespace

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
    return short((upper - lower + 1) * r + lower);
}

void SetQueryReplyDelaySource(std::function<int()> source)
{
    replyDelaySource() = source ? std::move(source) : std::function<int()>(randomReplyDelay);
}

void mnuQuery_Click()
{
    core::RadioLink& link = core::radio();
    try {
        if (!link.isOpen()) {
            forms::MsgBox(QStringLiteral("You must be connected first!"), forms::vbCritical,
                          QStringLiteral("Connection Error"));
            return;
        }
        if (forms::MsgBox(QStringLiteral("Send ALL Station Query?"), forms::vbQuestion | forms::vbOKCancel,
                          QStringLiteral("Confirm..."))
            != forms::vbOK)
            return;
        link.sendRemembered(AllStationQueryFrame(link.callsign().toUpper()));
        ChatAppend(QStringLiteral("All Station Query has been sent!\r\n"), keys::RXcolour.key());
    } catch (const vb::VbError& e) {
        forms::MsgBox(e.description(), forms::vbCritical);
    }
}

void QueryStations(const QString& payload)
{
    if (Setting(keys::QueryRespond) == QLatin1String("0"))
        return;
    Form1& f = forms::get<Form1>();
    f.link->strcallsign = payload;
    const int d = replyDelaySource()();
    f.Timer1->setInterval(d * 1000);
    f.Timer1->start();
}

void Timer1_Timer()
{
    Form1& f = forms::get<Form1>();
    core::RadioLink& link = *f.link;
    try {
        link.strcallsign = FieldForAir(link.strcallsign);
        link.sendRemembered(AllStationQueryReplyFrame(link.strcallsign, link.callsign().toUpper()));
    } catch (const vb::VbError& e) {
        // The reply is lost; the wait ends all the same.
        SaveLogIfEnabled(e.description(), QStringLiteral("Timer1_Timer"));
    }
    RXBuffer().clear();
    link.strcallsign.clear();
    f.Timer1->stop();
}

void QueryResponse(const QString& payload)
{
    try {
        const QStringList fields = payload.split(ESC);
        if (fields.size() < 2)
            throw vb::VbError(vb::errSubscript);
        const QString a = QString(fields[0]).remove(CR);
        const QString b = QString(fields[1]).remove(CR);
        if (core::radio().callsign().toUpper() == a)
            ChatAppend(b + QStringLiteral(" is online!\r\n"), keys::RXcolour.key());
    } catch (const vb::VbError& e) {
        forms::Notice(QStringLiteral("Query Response Error: ") + e.description());
    }
}

} // namespace station
