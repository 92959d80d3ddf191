/*
 * Switches the station between Online and Away through one routine shared by both menu entries.
 */
#include "Presence.h"

#include "core/RadioLink.h"
#include "core/SettingsStore.h"

using namespace core;

namespace station {

namespace {

void setStatus(bool away)
{
    const QString flag = away ? QStringLiteral("1") : QStringLiteral("0");
    WriteSetting(keys::SavePM, flag);
    WriteSetting(keys::chkAutoReply, flag);
    WriteSetting(keys::Status, away ? QStringLiteral("Away") : QStringLiteral("Online"));
    // The settings are written before the send, so if the send throws they have already changed,
    // and statusChanged is not emitted.
    radio().send(radio().callsign()
                 + (away ? QStringLiteral("> *** User is Away ***\r") : QStringLiteral("> *** User is Online ***\r")));
    emit presence().statusChanged(away);
}

} // namespace

void mnuOnline_Click()
{
    setStatus(false);
}

void mnuAway_Click()
{
    setStatus(true);
}

} // namespace station
