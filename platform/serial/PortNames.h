#pragma once
// Serial port numbers to devices. Self-contained (QtCore only): the NMEA control library builds it too.
#include <QString>

// The device of port number portNumber: the value of key "com<portNumber>" in section [Ports] of
// <programFolder>/setup.ini (section and key in any case, the value trimmed), else "/dev/ttyS<portNumber-1>".
// Empty text for a port number below 1.
QString SerialPortDevice(const QString& programFolder, int portNumber);
