/*
 * Configures the shared BeaconWindow as Beacon 1 and adds no behaviour of its own: the BeaconKind
 * hands over this beacon's interval, output and header setting keys, two names, the number 1 and
 * three switches, with soundFirst off.
 */
#include "frmBeacon.h"

#include "core/ui/Form1.h"

using namespace core;

namespace station {

KESTRUNE_REGISTER_FORM(frmBeacon)

frmBeacon::frmBeacon()
    : BeaconWindow(FormName, BeaconKind{
                                 QStringLiteral("Beacon 1"),
                                 &keys::bInterval,
                                 &keys::output,
                                 &keys::bHeader,
                                 QStringLiteral("Beacon1"),
                                 QStringLiteral("Beacon1text"),
                                 1,
                                 /*ticksBoxFirst=*/true,
                                 /*soundFirst=*/false,
                                 /*closeRefusedWhileRunning=*/true,
                             })
{
}

} // namespace station
