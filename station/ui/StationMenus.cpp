/*
 * Runs the menu picks for presence and the station query, turning a vb::VbError from the called
 * entry into a message box.
 */
#include "StationMenus.h"

#include "VbError.h"
#include "core/RadioLink.h"
#include "forms/MsgBox.h"
#include "station/Presence.h"
#include "station/Query.h"

namespace station {

namespace {

void fromMenu(void (*entry)())
{
    // Other exception types pass through to the caller.
    try {
        entry();
    } catch (const vb::VbError& e) {
        forms::MsgBox(e.description(), forms::vbCritical);
    }
}

} // namespace

void mnuOnline_Menu()
{
    fromMenu(mnuOnline_Click);
}

void mnuAway_Menu()
{
    fromMenu(mnuAway_Click);
}

void mnuQuery_Click()
{
    // The port is tested before the question, so the user is not asked to confirm a query while it
    // is closed.
    if (!core::radio().isOpen()) {
        forms::MsgBox(QStringLiteral("You must be connected first!"), forms::vbCritical,
                      QStringLiteral("Connection Error"));
        return;
    }
    if (forms::MsgBox(QStringLiteral("Send ALL Station Query?"), forms::vbQuestion | forms::vbOKCancel,
                      QStringLiteral("Confirm..."))
        != forms::vbOK)
        return;
    fromMenu(SendQuery);
}

} // namespace station
