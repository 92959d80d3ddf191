#include "Presence.h"

#include <QAction>
#include <QLineEdit>

#include "VbError.h"
#include "core/ui/Form1.h"
#include "core/RadioLink.h"
#include "core/ui/Link.h"
#include "core/SettingsStore.h"
#include "forms/MsgBox.h"

using namespace core;

namespace station {

namespace {

void setStatus(bool away)
{
    const QString flag = away ? QStringLiteral("1") : QStringLiteral("0");
    WriteSetting(keys::SavePM, flag);
    WriteSetting(keys::chkAutoReply, flag);
    WriteSetting(keys::Status, away ? QStringLiteral("Away") : QStringLiteral("Online"));
    Form1& f = forms::get<Form1>();
    TXSendData(core::radio().callsign()
               + (away ? QStringLiteral("> *** User is Away ***\r") : QStringLiteral("> *** User is Online ***\r")));
    f.mnuAway->setChecked(away);
    f.mnuOnline->setChecked(!away);
}

void fromMenu(bool away)
{
    try {
        setStatus(away);
    } catch (const vb::VbError& e) {
        forms::MsgBox(e.description(), forms::vbCritical);
    }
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

void mnuOnline_Menu()
{
    fromMenu(false);
}

void mnuAway_Menu()
{
    fromMenu(true);
}

} // namespace station
