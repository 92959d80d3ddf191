#include "PortNames.h"

#include "ini/INI.h"

QString SerialPortDevice(const QString& programFolder, int portNumber)
{
    if (portNumber < 1)
        return QString();
    // The same rules as every other setting: a lookup that neither creates nor changes setup.ini.
    const QString device = ini::lookup(programFolder + QStringLiteral("/setup.ini"), QStringLiteral("Ports"),
                                       QStringLiteral("com%1").arg(portNumber)).trimmed();
    return device.isEmpty() ? DefaultSerialPortDevice(portNumber) : device;
}

QString DefaultSerialPortDevice(int portNumber)
{
    return QStringLiteral("/dev/ttyS%1").arg(portNumber - 1);
}
