/*
 * Configures the shared BeaconWindow as Beacon 2, with its own interval, output and header setting
 * keys, its own names and the number 2; the three switches are the reverse of Beacon 1's, so
 * closing is not refused while it runs.
 */
#include "frmBeacon2.h"

#include "core/ui/Form1.h"

using namespace core;

namespace station {

KESTRUNE_REGISTER_FORM(frmBeacon2)

frmBeacon2::frmBeacon2()
    : BeaconWindow(FormName, BeaconKind{
                                 QStringLiteral("Beacon 2"),
                                 &keys::bInterval2,
                                 &keys::output2,
                                 &keys::bHeader2,
                                 QStringLiteral("Beacon2"),
                                 QStringLiteral("Beacon2text"),
                                 2,
                                 /*ticksBoxFirst=*/false,
                                 /*soundFirst=*/true,
                                 /*closeRefusedWhileRunning=*/false,
                             })
{
}

} // namespace station
