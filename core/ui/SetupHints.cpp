/*
 * Builds the sentences that tell the user why the station cannot run or reach its radio, and where
 * in the options dialog to put it right. One group looks at the present state itself: the files of
 * the program folder and the three settings a connection needs. The other turns a value or port
 * fault handed in by the caller into text. Captions come from the constants in namespace fields
 * and pass through OptionsPlace or the quoting helpers, so a caption changed there changes in the
 * hints too. Nothing is kept between calls; each result is built anew.
 */
#include "SetupHints.h"

#include <QFileInfo>
#include <QStringList>

#include <cstring>

#include "VbError.h"
#include "core/SettingsStore.h"
#include "program/App.h"
#include "serial/PortNames.h"

namespace core {

namespace {

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString quoted(const char* text)
{
    return quoted(QString::fromLatin1(text));
}

// "a", "a and b", "a, b and c".
QString listed(const QStringList& items)
{
    // An empty list gives empty text, since value(0) falls back to a default string where first()
    // would need an item.
    if (items.size() < 2)
        return items.value(0);
    // For a, b, c the first two are joined to "a, b", then " and c" follows; with two items the
    // join has one part and adds no comma.
    return QStringList(items.mid(0, items.size() - 1)).join(QStringLiteral(", ")) + QStringLiteral(" and ") + items.last();
}

// What keeps the program from using a file of its folder, looked at by its path; empty when nothing
// does (a missing file is made when first needed).
QString fileProblem(const QString& path)
{
    const QFileInfo f(path);
    // QFileInfo::exists follows links, so a link to nothing counts as not existing. It has to be
    // told apart before the next test, which would pass it as a file merely not made yet.
    if (f.isSymLink() && !f.exists())
        return QStringLiteral("it is a link to \"%1\", which does not exist").arg(f.symLinkTarget());
    if (!f.exists())
        return QString();
    // Tested ahead of the permissions, because a folder may well be readable and writable and
    // would pass both.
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
    // The store is tried only when the path looks usable. The callsign read here is thrown away;
    // what counts is whether reading raises an error, whose description then becomes the reason.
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
    // Data.db is judged by its path alone; it is not opened here.
    const QString db = fileProblem(folder + QStringLiteral("/Data.db"));
    if (!db.isEmpty())
        problems << QStringLiteral("Data.db cannot be used (%1): messages, mail and the heard list cannot be stored.")
                        .arg(db);
    if (problems.isEmpty())
        return QString();
    // Both problems can stand in one text, each a full sentence, with the advice and the folder
    // added once at the end.
    return problems.join(QLatin1Char(' ')) + QStringLiteral(" Put it right in the program folder %1 and start "
                                                            "the program again.").arg(folder);
}

// Needs at least one field, as the tab is taken from the first without a check. A field of another
// tab would be listed under the wrong one.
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
    // Blanks alone count as missing. With only the callsign set, the hint reads: Set "Comm Port"
    // and "Baud Rate" in Tools > Options, "Comms" tab, then press Connect.
    for (const Needed& n : needed)
        if (Setting(n.key).trimmed().isEmpty())
            missing << quoted(n.field.field);
    if (missing.isEmpty())
        return QString();
    return QStringLiteral("Set ") + listed(missing) + QStringLiteral(" in Tools > Options, ")
        + quoted(fields::callsign.tab) + QStringLiteral(" tab, then press Connect.");
}

// Does not test for a number itself: the caller has already found the text unusable, and "12"
// would be reported as not a number too.
QString CommPortNotNumber(const QString& commport)
{
    return commport.trimmed().isEmpty() ? QStringLiteral("No Comm Port is set")
                                        : QStringLiteral("Comm Port \"%1\" is not a number").arg(commport);
}

QString CommPortNotNumberHint(const QString& commport)
{
    return CommPortNotNumber(commport) + QStringLiteral(": enter the number of the radio's serial port in ")
        + OptionsPlace({fields::commport}) + QStringLiteral(" (commport in setup.ini).");
}

// Turns the reason for a failed open into the three texts of PortHint. The sentence parts shared
// by several reasons are built first, then the switch picks and completes them; a reason without a
// return of its own ends in the general text at the bottom.
PortHint CommPortNotValidHint(int port, const serial::PortFault& fault)
{
    using serial::PortFault;
    // An empty device name means the number maps to no port, so the fault is not looked at.
    const QString device = SerialPortDevice(app::path(), port);
    if (device.isEmpty())
        return {QStringLiteral("Comm Port %1 is not a port number (1 or more).").arg(port),
                QStringLiteral("Set the radio's port in ") + OptionsPlace({fields::commport}) + QStringLiteral("."),
                QStringLiteral("Comm Port %1 is not a port number").arg(port)};
    const QString opens = QStringLiteral("Comm Port %1 opens %2, ").arg(port).arg(device);
    // Ends with its own full stop and begins with a capital, so it can stand as the whole fix;
    // where it continues a sentence, its first letter is lowered.
    const QString chooseDevice = QStringLiteral("Choose the radio's device in ") + OptionsPlace({fields::serialDevice})
        + QStringLiteral(" (kept as com%1= in the [Ports] section of setup.ini), or set another ").arg(port)
        + quoted(fields::commport.field) + QStringLiteral(".");
    const QString thenConnect = QStringLiteral("then press Connect.");
    const QString alone = QStringLiteral("The radio's port must be Kestrune's alone: close that program, ") + thenConnect;
    // Without a program name the process number alone has to do, as in "process 1234". Used only
    // for the reasons that name a living holder.
    const QString holder = fault.holder.program.isEmpty()
        ? QStringLiteral("process %1").arg(fault.holder.pid)
        : QStringLiteral("%1 (process %2)").arg(fault.holder.program).arg(fault.holder.pid);
    switch (fault.reason) {
    case PortFault::Missing:
        return {opens + QStringLiteral("which is not present."), chooseDevice, device + QStringLiteral(" is not present")};
    case PortFault::NotSerial:
        return {opens + QStringLiteral("which is not a serial port."), chooseDevice,
                device + QStringLiteral(" is not a serial port")};
    // The order of the tests matters: no known group, then a group that has no access itself, then
    // a membership waiting for a new login. Only after these is joining the group the right
    // advice.
    case PortFault::NotPermitted: {
        const QString group = quoted(fault.group);
        // Both values go into one arg call, which fills the places in a single pass, so a percent
        // sign in a name is not taken for a place.
        const QString brief = QStringLiteral("user %1 may not open %2").arg(fault.user, device)
            + (fault.group.isEmpty() ? QString() : QStringLiteral(" (group %1)").arg(group));
        if (fault.group.isEmpty())
            return {opens + QStringLiteral("which user %1 may not open.").arg(fault.user), chooseDevice, brief};
        if (!fault.groupMayUse)
            return {opens + QStringLiteral("which user %1 may not open, and its group %2 may not use it either.")
                                .arg(fault.user, group),
                    QStringLiteral("Ask the system's administrator to give the device to a group such as \"dialout\" "
                                   "(a udev rule), or ")
                        + chooseDevice.left(1).toLower() + chooseDevice.mid(1),
                    brief};
        if (fault.inGroupNextLogin)
            return {opens + QStringLiteral("which belongs to the group %1. User %2 is in that group, but only from the "
                                           "next login on.").arg(group, fault.user),
                    QStringLiteral("Log out and log in again, ") + thenConnect, brief + QStringLiteral(" before a new login")};
        // The sentence shows the group in quotes, while the command takes the bare name, group
        // before user as usermod -aG expects.
        return {opens + QStringLiteral("which user %1 may not open: it belongs to the group %2.").arg(fault.user, group),
                QStringLiteral("Add the user to that group with\n    sudo usermod -aG %1 %2\nthen log out and log in "
                               "again (the group counts from a new login on), and press Connect.")
                    .arg(fault.group, fault.user),
                brief};
    }
    case PortFault::HeldOpen:
        return {opens + QStringLiteral("which %1 has open.").arg(holder), alone,
                QStringLiteral("%1 has %2 open").arg(holder, device)};
    case PortFault::Locked:
        return {opens + QStringLiteral("which %1 has locked (%2).").arg(holder, fault.lockFile), alone,
                QStringLiteral("%1 has locked %2").arg(holder, device)};
    case PortFault::Busy:
        // No holder is named because none is known here; the fuser command is offered so the user
        // can find it.
        return {opens + QStringLiteral("which another program has taken for itself (one this user cannot see, such as "
                                       "ModemManager, brltty or another user's terminal program)."),
                QStringLiteral("Close that program (\"sudo fuser -v %1\" names it), ").arg(device) + thenConnect,
                QStringLiteral("another program has %1").arg(device)};
    case PortFault::StaleLock:
        return {opens + QStringLiteral("whose lock file %1 was left by process %2, which has ended; this user may not "
                                       "remove it.").arg(fault.lockFile).arg(fault.holder.pid),
                QStringLiteral("Remove it with\n    sudo rm %1\n").arg(fault.lockFile) + thenConnect,
                QStringLiteral("a stale lock file %1 is in the way").arg(fault.lockFile)};
    case PortFault::Failed:
        // An error number of 0 carries no reason, so it leaves the switch for the general text
        // instead of showing a meaningless system message.
        if (fault.error) {
            const QString why = QString::fromLocal8Bit(std::strerror(fault.error));
            return {opens + QStringLiteral("which could not be opened (%1).").arg(why), chooseDevice,
                    QStringLiteral("%1 could not be opened (%2)").arg(device, why)};
        }
        break;
    case PortFault::None:
        break;
    }
    return {opens + QStringLiteral("which could not be opened."), chooseDevice,
            device + QStringLiteral(" could not be opened")};
}

QString NotConnectedStatus(const QString& reason)
{
    return QStringLiteral("Not connected to the radio: ") + reason;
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
