#pragma once
// Beacon 2: the second beacon, independent of Beacon 1.
#include "Beacons.h"

namespace station {

class frmBeacon2 : public BeaconWindow {
    Q_OBJECT
public:
    static constexpr const char* FormName = "frmBeacon2";
    frmBeacon2();
};

} // namespace station
