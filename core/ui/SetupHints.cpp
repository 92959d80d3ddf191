#include "SetupHints.h"

#include <QFileInfo>
#include <QStringList>

#include "core/SettingsStore.h"
#include "program/App.h"
#include "serial/PortNames.h"

namespace core {

namespace {

QString quoted(const char* text)
{
    return QLatin1Char('"') + QString::fromLatin1(text) + QLatin1Char('"');
}

// "a", "a and b", "a, b and c".
QString listed(const QStringList& items)
{
    if (items.size() < 2)
        return items.value(0);
    return QStringList(items.mid(0, items.size() - 1)).join(QStringLiteral(", ")) + QStringLiteral(" and ") + items.last();
}

} // namespace

QString OptionsPlace(std::initializer_list<OptionsField> fields)
{
    QStringList captions;
    for (const OptionsField& f : fields)
        captions << quoted(f.field);
    return QStringLiteral("Tools > Options, ") + quoted(fields.begin()->tab) + QStringLiteral(" tab, ") + listed(captions);
}

QString StationSetupHint()
{
    struct Needed {
        const SettingKey& key;
        OptionsField field;
    };
    const Needed needed[] = {{keys::callsign, fields::callsign}, {keys::commport, fields::commport}, {keys::baud, fields::baud}};
    QStringList missing;
    for (const Needed& n : needed)
        if (Setting(n.key).trimmed().isEmpty())
            missing << quoted(n.field.field);
    if (missing.isEmpty())
        return QString();
    return QStringLiteral("Set ") + listed(missing) + QStringLiteral(" in Tools > Options, ")
        + quoted(fields::callsign.tab) + QStringLiteral(" tab, then press Connect.");
}

QString CommPortNotNumberHint(const QString& commport)
{
    const QString what = commport.trimmed().isEmpty()
        ? QStringLiteral("No Comm Port is set")
        : QStringLiteral("Comm Port \"%1\" is not a number").arg(commport);
    return what + QStringLiteral(": enter the number of the radio's serial port in ")
        + OptionsPlace({fields::commport}) + QStringLiteral(" (commport in setup.ini).");
}

QString CommPortNotValidHint(int port)
{
    const QString device = SerialPortDevice(app::path(), port);
    if (device.isEmpty())
        return QStringLiteral("Comm Port %1 is not a port number (1 or more): set the radio's port in ").arg(port)
            + OptionsPlace({fields::commport}) + QStringLiteral(".");
    const QString state = QFileInfo::exists(device)
        ? QStringLiteral("which could not be opened (another program may be using it, or you may not be allowed to)")
        : QStringLiteral("which is not present");
    return QStringLiteral("Comm Port %1 opens %2, %3. Choose the radio's device in ").arg(port).arg(device, state)
        + OptionsPlace({fields::serialDevice})
        + QStringLiteral(" (kept as com%1= in the [Ports] section of setup.ini), or set another ").arg(port)
        + quoted(fields::commport.field) + QStringLiteral(".");
}

QString BaudRateHint()
{
    return QStringLiteral("Set the radio's baud rate in ") + OptionsPlace({fields::baud}) + QStringLiteral(".");
}

QString ReplyPathHint()
{
    return QStringLiteral("The reply path is your own e-mail address, the one a recipient's reply goes to: set it in ")
        + OptionsPlace({fields::emailreply}) + QStringLiteral(".");
}

} // namespace core
