#include "GatewayCheck.h"

#include <QStringList>

#include "VbError.h"
#include "core/FrameChars.h"
#include "core/Logs.h"
#include "core/RadioLink.h"
#include "core/SettingsStore.h"
#include "program/App.h"

using namespace core;

namespace mailgw {

namespace {

QString withoutCR(QString text)
{
    return text.remove(CR);
}

} // namespace

QString GatewayPingRequest(const QString& gateway, const QString& asking)
{
    return ENQ + QStringLiteral("1") + gateway + ESC + asking + CR;
}

QString GatewayPingReply(const QString& status, const QString& gateway, const QString& asking)
{
    return ENQ + QStringLiteral("2") + status + ESC + gateway + ESC + asking + CR;
}

void GatewayPing(const QString& payload)
{
    try {
        // Every station answers a ping naming it, whatever its relay setting says.
        const QString relay = Setting(keys::relay);
        const QString status = relay == QLatin1String("1")   ? QStringLiteral("y")
                               : relay == QLatin1String("0") ? QStringLiteral("n")
                                                             : QString();
        const QStringList f = payload.split(ESC);
        if (f.at(0) != radio().callsign())
            return;
        if (f.size() < 2)
            throw vb::VbError(vb::errSubscript);
        radio().sendRemembered(GatewayPingReply(status, f[0], FieldForAir(f[1])));
    } catch (const vb::VbError& e) {
        SaveLogIfEnabled(QStringLiteral("Gateway Ping: "), e.description());
        emit GatewayCheck::instance().failed(e.description());
    }
}

void GatewayRespond(const QString& payload)
{
    try {
        const QStringList f = payload.split(ESC);
        if (f.size() < 3)
            throw vb::VbError(vb::errSubscript);
        const QString text = f[0] == QLatin1String("y")   ? QStringLiteral("Email Gateway On")
                             : f[0] == QLatin1String("n") ? QStringLiteral("Email Gateway Off")
                                                          : QString();
        // Only the station that asked shows the answer; which gateway answered is not compared.
        if (withoutCR(f[2]) == radio().callsign())
            emit GatewayCheck::instance().status(text);
    } catch (const vb::VbError& e) {
        SaveLogIfEnabled(QStringLiteral("Gateway Response"),
                         e.description() + QStringLiteral(" : Source: ")
                             + (e.source().isEmpty() ? app::title() : e.source()));
    }
}

} // namespace mailgw
