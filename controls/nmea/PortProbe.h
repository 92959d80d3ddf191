#pragma once
// Whether a serial device is held by another program, found without disturbing it.
#include <QString>

namespace nmea {

// True when another process has the device open, or it is in exclusive mode (TIOCEXCL, as
// QSerialPort and most serial programs set it). Only looks: no settings or lines are changed.
bool portHeldElsewhere(const QString& device);

} // namespace nmea
