// Whether the radio's port is the program's alone, and why a port cannot be opened: on device nodes
// the test makes (pseudo-terminals, their owner and mode changed; a file; nothing), with other
// processes that hold them or their lock files, and opened by an unprivileged user.
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <optional>

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "BaseSupport.h"
#include "Pty.h"
#include "VbError.h"
#include "serial/MSComm.h"
#include "serial/PortAccess.h"

using serial::PortFault;
using testsupport::DeviceHolder;
using testsupport::ProgramFolder;
using testsupport::Pty;

namespace {

// A lock file the test writes into the lock folder; removed at the end.
struct LockFile {
    QString path;
    LockFile(const QString& name, qint64 pid)
        : path(serial::LockFolders().value(0) + QLatin1Char('/') + name)
    {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(asciiPid(pid));
    }
    ~LockFile() { QFile::remove(path); }
    static QByteArray asciiPid(qint64 pid) { return QByteArray::number(pid).rightJustified(10, ' ') + '\n'; }
};

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The id of a process that has ended.
qint64 endedPid()
{
    QProcess p;
    p.start(QStringLiteral("true"), {});
    p.waitForStarted();
    const qint64 pid = p.processId();
    p.waitForFinished();
    return pid;
}

QString groupOf(const QString& device)
{
    struct stat st {};
    ::stat(QFile::encodeName(device).constData(), &st);
    const group* g = ::getgrgid(st.st_gid);
    return g ? QString::fromLocal8Bit(g->gr_name) : QString();
}

bool lockFolderWritable()
{
    return QFileInfo(serial::LockFolders().value(0)).isWritable();
}

QString ownName()
{
    QFile comm(QStringLiteral("/proc/self/comm"));
    return comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : QString();
}

// What the port, opened as port 2 on this device, raised (0 when it opened) and why.
struct Opened {
    int number = 0;
    PortFault fault;
};

Opened openAsPort2(ProgramFolder& folder, MSComm& port, const QString& device)
{
    folder.write(QStringLiteral("setup.ini"), "[Ports]\r\ncom2=" + QFile::encodeName(device) + "\r\n");
    port.setCommPort(2);
    Opened o;
    try {
        port.setPortOpen(true);
    } catch (const vb::VbError& e) {
        o.number = e.number();
    }
    o.fault = port.OpenFault();
    return o;
}

enum Situation {
    NoDevice,
    PlainFile,
    Reader,
    OtherEnd,
    ReaderOfOtherPty,
    LockedUnderItsName,
    LockedUnderDeviceName,
    LockedByOneWithoutIt,
    StaleUnderItsName,
    StaleUnderDeviceName,
};

} // namespace

class TestPortAccess : public QObject {
    Q_OBJECT
private slots:
    void openFaults_data();
    void openFaults();
    void exclusiveWhileOpen();
    void diagnosis_data();
    void diagnosis();
    void unprivilegedUser_data();
    void unprivilegedUser();
};

void TestPortAccess::openFaults_data()
{
    QTest::addColumn<int>("situation");
    QTest::addColumn<int>("number"); // 0: the port opens
    QTest::addColumn<int>("reason");
    const int notValid = vb::errInvalidPortNumber;
    const int inUse = vb::errPortAlreadyOpen;
    QTest::newRow("no such device") << int(NoDevice) << notValid << int(PortFault::Missing);
    QTest::newRow("a file, not a serial port") << int(PlainFile) << notValid << int(PortFault::NotSerial);
    QTest::newRow("another process has it open") << int(Reader) << inUse << int(PortFault::HeldOpen);
    QTest::newRow("the other end of the cable has it open too") << int(OtherEnd) << 0 << int(PortFault::None);
    QTest::newRow("a process with another pseudo-terminal's master has it open")
        << int(ReaderOfOtherPty) << inUse << int(PortFault::HeldOpen);
    QTest::newRow("a running process's lock under its name") << int(LockedUnderItsName) << inUse << int(PortFault::Locked);
    QTest::newRow("a running process's lock under the device's own name")
        << int(LockedUnderDeviceName) << inUse << int(PortFault::Locked);
    // A pseudo-terminal's number is handed on at once: a lock of a process that has it no longer
    // (one ending with it open) does not count.
    QTest::newRow("a running process's lock, the pseudo-terminal no longer its")
        << int(LockedByOneWithoutIt) << 0 << int(PortFault::None);
    QTest::newRow("an ended process's lock under its name") << int(StaleUnderItsName) << 0 << int(PortFault::None);
    QTest::newRow("an ended process's lock under the device's own name")
        << int(StaleUnderDeviceName) << 0 << int(PortFault::None);
}

void TestPortAccess::openFaults()
{
    QFETCH(int, situation);
    QFETCH(int, number);
    QFETCH(int, reason);
    ProgramFolder folder;
    Pty pty;
    QVERIFY(pty.isOpen());
    QString device = pty.slavePath(); // a link to the pseudo-terminal, as /dev/serial/by-id/... is
    const QString real = QFileInfo(device).canonicalFilePath();
    std::optional<DeviceHolder> holder;
    std::optional<LockFile> lock;
    const bool locks = situation >= LockedUnderItsName;
    if (locks && !lockFolderWritable())
        QSKIP("the lock folder may not be written");
    const QString lockName = serial::LockFileName(situation == LockedUnderItsName || situation == StaleUnderItsName ? device : real);
    const bool stale = situation == LockedByOneWithoutIt || situation == StaleUnderItsName || situation == StaleUnderDeviceName;
    switch (situation) {
    case NoDevice:
        device = folder.file(QStringLiteral("no-such-device"));
        break;
    case PlainFile:
        device = folder.file(QStringLiteral("file"));
        folder.write(QStringLiteral("file"), "x");
        break;
    case Reader:
        holder.emplace(device, pty.masterFd(), DeviceHolder::Reader);
        break;
    case OtherEnd:
        holder.emplace(device, pty.masterFd(), DeviceHolder::OtherEnd);
        break;
    case ReaderOfOtherPty:
        holder.emplace(device, pty.masterFd(), DeviceHolder::ReaderOfOtherPty);
        break;
    case LockedUnderItsName:
    case LockedUnderDeviceName:
        // The other end of a virtual cable, which has locked the device as well.
        holder.emplace(device, pty.masterFd(), DeviceHolder::OtherEnd);
        lock.emplace(lockName, holder->pid());
        break;
    case LockedByOneWithoutIt:
        holder.emplace(QStringLiteral("/dev/null"), pty.masterFd(), DeviceHolder::Reader);
        lock.emplace(lockName, holder->pid());
        break;
    case StaleUnderItsName:
    case StaleUnderDeviceName:
        lock.emplace(lockName, endedPid());
        break;
    }
    if (holder)
        QVERIFY(holder->started());

    MSComm port;
    const Opened o = openAsPort2(folder, port, device);
    QCOMPARE(o.number, number);
    QCOMPARE(int(o.fault.reason), reason);
    QCOMPARE(port.PortOpen(), number == 0);
    if (reason == PortFault::HeldOpen || reason == PortFault::Locked) {
        // The holder named, by its id and its name.
        QCOMPARE(o.fault.holder.pid, holder->pid());
        QCOMPARE(o.fault.holder.program, QStringLiteral("sleep"));
        QCOMPARE(o.fault.lockFile, reason == PortFault::Locked ? lock->path : QString());
    }
    if (stale) {
        // The stale lock made way for this process's own.
        QCOMPARE(readFile(lock->path).split('\n').value(0).trimmed().toLongLong(), qint64(::getpid()));
        port.setPortOpen(false);
        QVERIFY(!QFile::exists(lock->path));
    }
    if (number != 0) {
        // A refused port leaves no lock of this process behind.
        QCOMPARE(QFile::exists(serial::LockFolders().value(0) + QStringLiteral("/") + serial::LockFileName(real)),
                 situation == LockedUnderDeviceName);
    }
}

void TestPortAccess::exclusiveWhileOpen()
{
    // While the port is open the device has the exclusive flag (other users' programs cannot open
    // it) and, opened through a link, the lock file of the device's own name with this process's id.
    ProgramFolder folder;
    Pty pty;
    const QString real = QFileInfo(pty.slavePath()).canonicalFilePath();
    const QString lock = serial::LockFolders().value(0) + QLatin1Char('/') + serial::LockFileName(real);
    // Another open by an ordinary user fails; root's gets through and reads the flag.
    const auto exclusive = [&] {
        const int fd = ::open(QFile::encodeName(real).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        int flag = fd < 0 && errno == EBUSY ? 1 : -1;
        if (fd >= 0) {
            ::ioctl(fd, TIOCGEXCL, &flag);
            ::close(fd);
        }
        return flag;
    };
    MSComm port;
    QCOMPARE(openAsPort2(folder, port, pty.slavePath()).number, 0);
    QCOMPARE(exclusive(), 1);
    if (lockFolderWritable())
        QCOMPARE(readFile(lock), LockFile::asciiPid(::getpid()));
    port.setPortOpen(false);
    QCOMPARE(exclusive(), 0);
    QVERIFY(!QFile::exists(lock));
}

void TestPortAccess::diagnosis_data()
{
    // The system's error of a failed open, read against the device node.
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("rootGroup"); // the node's group is the administrators' (else any other)
    QTest::addColumn<int>("reason");
    QTest::addColumn<bool>("groupMayUse");
    QTest::newRow("permission denied, the group may use it") << EACCES << 0660 << false << int(PortFault::NotPermitted) << true;
    QTest::newRow("permission denied, the group may only write") << EACCES << 0620 << false << int(PortFault::NotPermitted) << false;
    QTest::newRow("permission denied, the administrators' group") << EACCES << 0660 << true << int(PortFault::NotPermitted) << false;
    QTest::newRow("taken for itself by another program") << EBUSY << 0660 << false << int(PortFault::Busy) << false;
    QTest::newRow("no such device") << ENOENT << 0660 << false << int(PortFault::Missing) << false;
    QTest::newRow("no serial port") << ENOTTY << 0660 << false << int(PortFault::NotSerial) << false;
    QTest::newRow("input/output error") << EIO << 0660 << false << int(PortFault::Failed) << false;
}

void TestPortAccess::diagnosis()
{
    QFETCH(int, error);
    QFETCH(int, mode);
    QFETCH(bool, rootGroup);
    QFETCH(int, reason);
    QFETCH(bool, groupMayUse);
    Pty pty;
    const QString device = QFileInfo(pty.slavePath()).canonicalFilePath();
    const QByteArray node = QFile::encodeName(device);
    QCOMPARE(::chmod(node.constData(), mode_t(mode)), 0);
    struct stat st {};
    QCOMPARE(::stat(node.constData(), &st), 0);
    if (rootGroup != (st.st_gid == 0)) {
        // Where pseudo-terminals get the administrators' group, another is the nobody's one.
        const struct group* other = ::getgrnam("nogroup");
        if (::chown(node.constData(), uid_t(-1), rootGroup ? 0 : (other ? other->gr_gid : 65534)) != 0)
            QSKIP("only root may give the node to another group");
    }

    const PortFault f = serial::DiagnoseOpenError(device, error);
    QCOMPARE(int(f.reason), reason);
    QCOMPARE(f.device, device);
    QCOMPARE(f.error, error);
    QCOMPARE(f.groupMayUse, groupMayUse);
    if (reason == PortFault::NotPermitted) {
        QCOMPARE(f.group, groupOf(device));
        QVERIFY(!f.user.isEmpty());
        QVERIFY(!f.inGroupNextLogin);
    }
}

void TestPortAccess::unprivilegedUser_data()
{
    // The line the probe prints: error number|reason|user|group|group may use it|in group at next
    // login|holder's id|holder's name ($pid and $name: this test's own process).
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("group");  // the node's group; empty: as it is
    QTest::addColumn<int>("heldHere");   // 0 free, 1 held with the exclusive flag, 2 this test's port open,
                                         // 3 a lock file of an ended process of root's ($ended)
    QTest::addColumn<QString>("result");
    QTest::newRow("the group may use it") << 0660 << "dialout" << 0 << "8002|2|nobody|dialout|1|0|0|";
    QTest::newRow("only its owner may") << 0600 << "tty" << 0 << "8002|2|nobody|tty|0|0|0|";
    QTest::newRow("another program has it to itself, unseen") << 0666 << QString() << 1 << "8005|4|||0|0|0|";
    QTest::newRow("another user's radio link has it") << 0666 << QString() << 2 << "8005|6|||0|0|$pid|$name";
    QTest::newRow("a stale lock file the user may not remove") << 0666 << QString() << 3 << "8002|7|||0|0|$ended|";
    QTest::newRow("free to everybody") << 0666 << QString() << 0 << "0|0|||0|0|0|";
}

void TestPortAccess::unprivilegedUser()
{
    QFETCH(int, mode);
    QFETCH(QString, group);
    QFETCH(int, heldHere);
    QFETCH(QString, result);
    if (::geteuid() != 0)
        QSKIP("run as root, which makes the nodes and hands the probe to the user nobody");
    Pty pty;
    const QString device = QFileInfo(pty.slavePath()).canonicalFilePath();
    const QByteArray node = QFile::encodeName(device);
    if (!group.isEmpty()) {
        const struct group* g = ::getgrnam(group.toLocal8Bit().constData());
        if (!g)
            QSKIP("no such group here");
        QCOMPARE(::chown(node.constData(), 0, g->gr_gid), 0);
    }
    QCOMPARE(::chmod(node.constData(), mode_t(mode)), 0);
    ProgramFolder folder;
    MSComm port;
    int held = -1;
    if (heldHere == 1) {
        held = ::open(node.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(held >= 0);
        QCOMPARE(::ioctl(held, TIOCEXCL), 0);
    } else if (heldHere == 2) {
        QCOMPARE(openAsPort2(folder, port, device).number, 0);
    }
    if (heldHere == 3) {
        struct stat folderMode {};
        ::stat(QFile::encodeName(serial::LockFolders().value(0)).constData(), &folderMode);
        if ((folderMode.st_mode & S_IWOTH) && !(folderMode.st_mode & S_ISVTX))
            QSKIP("here any user may remove another's lock file");
    }
    const qint64 ended = heldHere == 3 ? endedPid() : 0;
    std::optional<LockFile> lock;
    if (heldHere == 3)
        lock.emplace(serial::LockFileName(device), ended); // in a folder where only its owner may remove it

    QProcess probe;
    probe.start(QStringLiteral(PORT_PROBE), {device, QStringLiteral("--nobody")});
    QVERIFY(probe.waitForFinished(30000));
    if (held >= 0)
        ::close(held);
    QCOMPARE(probe.exitCode(), 0);
    result.replace(QStringLiteral("$pid"), QString::number(::getpid()))
        .replace(QStringLiteral("$name"), ownName())
        .replace(QStringLiteral("$ended"), QString::number(ended));
    QCOMPARE(QString::fromLocal8Bit(probe.readAllStandardOutput()).trimmed(), result);
}

QTEST_GUILESS_MAIN(TestPortAccess)
#include "test_port_access.moc"
