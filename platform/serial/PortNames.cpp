#include "PortNames.h"

#include <QFile>

QString SerialPortDevice(const QString& programFolder, int portNumber)
{
    if (portNumber < 1)
        return QString();
    QFile f(programFolder + QStringLiteral("/setup.ini"));
    if (f.open(QIODevice::ReadOnly)) {
        QString text = QString::fromUtf8(f.readAll());
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        const QString keyMark = QStringLiteral("com%1=").arg(portNumber);
        bool inPorts = false;
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            if (line.contains(QLatin1Char('['))) {
                inPorts = line.trimmed().compare(QLatin1String("[Ports]"), Qt::CaseInsensitive) == 0;
                continue;
            }
            if (inPorts && line.startsWith(keyMark, Qt::CaseInsensitive)) {
                const QString device = line.mid(keyMark.size()).trimmed();
                if (!device.isEmpty())
                    return device;
                break;
            }
        }
    }
    return QStringLiteral("/dev/ttyS%1").arg(portNumber - 1);
}
