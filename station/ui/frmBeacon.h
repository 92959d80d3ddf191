#pragma once
// Beacon 1: a beacon text sent at once and then every so many minutes until Stop.
#include "Beacons.h"

namespace station {

class frmBeacon : public BeaconWindow {
    Q_OBJECT
public:
    static constexpr const char* FormName = "frmBeacon";
    frmBeacon();
};

} // namespace station
