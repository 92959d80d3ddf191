#include "SetupHints.h"

#include <QFileInfo>
#include <QStringList>

#include "VbError.h"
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

// What keeps the program from using a file of its folder, looked at by its path; empty when nothing
// does (a missing file is made when first needed).
QString fileProblem(const QString& path)
{
    const QFileInfo f(path);
    if (f.isSymLink() && !f.exists())
        return QStringLiteral("it is a link to \"%1\", which does not exist").arg(f.symLinkTarget());
    if (!f.exists())
        return QString();
    if (f.isDir())
        return QStringLiteral("it is a folder, not a file");
    if (!f.isReadable())
        return QStringLiteral("it cannot be read (no permission)");
    if (!f.isWritable())
        return QStringLiteral("it cannot be written (no permission)");
    return QString();
}

} // namespace

QString ProgramFolderProblem()
{
    QStringList problems;
    const QString folder = app::path();
    QString ini = fileProblem(folder + QStringLiteral("/setup.ini"));
    if (ini.isEmpty()) {
        try {
            Setting(keys::callsign);
        } catch (const vb::VbError& e) {
            ini = e.description();
        }
    }
    if (!ini.isEmpty())
        problems << QStringLiteral("setup.ini cannot be used (%1): the station runs without its settings and "
                                   "cannot save them.").arg(ini);
    const QString db = fileProblem(folder + QStringLiteral("/Data.db"));
    if (!db.isEmpty())
        problems << QStringLiteral("Data.db cannot be used (%1): messages, mail and the heard list cannot be stored.")
                        .arg(db);
    if (problems.isEmpty())
        return QString();
    return problems.join(QLatin1Char(' ')) + QStringLiteral(" Put it right in the program folder %1 and start "
                                                            "the program again.").arg(folder);
}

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

} // namespace core
