#pragma once
// Serial port numbers to devices. Also built into the NMEA control library (it reads setup.ini through
// the INI module of the shared automation runtime).
#include <QString>

// The device of port number portNumber: the value of key "com<portNumber>" in section [Ports] of
// <programFolder>/setup.ini as INIread finds it (the value trimmed), else "/dev/ttyS<portNumber-1>".
// Empty text for a port number below 1.
QString SerialPortDevice(const QString& programFolder, int portNumber);

// The device of port number portNumber when setup.ini names none: "/dev/ttyS<portNumber-1>".
QString DefaultSerialPortDevice(int portNumber);
