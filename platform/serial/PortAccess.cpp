#include "PortAccess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <vector>

namespace serial {

namespace {

QByteArray readSmallFile(const QString& path, qint64 most = 4096)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return QByteArray();
    return f.read(most);
}

QString procFile(qint64 pid, const char* name)
{
    return QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name));
}

// The process's name as ps shows it (at most 15 characters).
QString processName(qint64 pid)
{
    return QString::fromLocal8Bit(readSmallFile(procFile(pid, "comm"))).trimmed();
}

// Whether the process runs the program of that name: its executable's name where this user may see
// it, else its name as ps shows it.
bool sameProgram(qint64 pid, const QString& program, const QString& shownName)
{
    QString exe = QFileInfo(procFile(pid, "exe")).symLinkTarget();
    exe.remove(QStringLiteral(" (deleted)"));
    if (!exe.isEmpty())
        return QFileInfo(exe).fileName() == program;
    return shownName.isEmpty() || program.left(15) == shownName;
}

// A process that exists and has not ended: a zombie holds nothing any more.
bool processRunning(qint64 pid)
{
    if (pid <= 0 || (::kill(pid_t(pid), 0) != 0 && errno != EPERM))
        return false;
    const QByteArray stat = readSmallFile(procFile(pid, "stat"));
    const qsizetype close = stat.lastIndexOf(')');
    return close < 0 || stat.mid(close + 2, 1) != "Z";
}

QString groupName(gid_t gid)
{
    std::vector<char> buffer(16384);
    group g{};
    group* found = nullptr;
    if (::getgrgid_r(gid, &g, buffer.data(), buffer.size(), &found) != 0 || !found)
        return QString::number(gid);
    return QString::fromLocal8Bit(found->gr_name);
}

// The user this process runs as, and the groups the system gives that user at the next login.
struct UserGroups {
    QString name;
    std::vector<gid_t> atLogin;
};

UserGroups currentUser()
{
    UserGroups u;
    std::vector<char> buffer(16384);
    passwd pw{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &pw, buffer.data(), buffer.size(), &found) != 0 || !found) {
        u.name = QString::number(::geteuid());
        return u;
    }
    u.name = QString::fromLocal8Bit(found->pw_name);
    int count = 64;
    u.atLogin.resize(size_t(count));
    if (::getgrouplist(found->pw_name, found->pw_gid, u.atLogin.data(), &count) < 0) {
        u.atLogin.resize(size_t(count));
        if (::getgrouplist(found->pw_name, found->pw_gid, u.atLogin.data(), &count) < 0)
            count = 0;
    }
    u.atLogin.resize(size_t(std::max(count, 0)));
    return u;
}

bool processHasGroup(gid_t gid)
{
    if (::getegid() == gid)
        return true;
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(size_t(std::max(count, 0)));
    const int n = ::getgroups(count, groups.data());
    return std::find(groups.begin(), groups.begin() + std::max(n, 0), gid) != groups.begin() + std::max(n, 0);
}

// The number of the pseudo-terminal whose slave side the device is (/dev/pts/<n>); -1 for any other.
int ptyNumber(const QString& device)
{
    static const QRegularExpression pts(QStringLiteral("^/dev/pts/(\\d+)$"));
    const QRegularExpressionMatch m = pts.match(QFileInfo(device).canonicalFilePath());
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Whether the process's descriptor on the pseudo-terminal multiplexer is the master of that number.
// A system that does not tell (no tty-index) has it count as the master.
bool isMasterOf(qint64 pid, const char* fd, int number)
{
    const QByteArray info = readSmallFile(QStringLiteral("/proc/%1/fdinfo/%2").arg(pid).arg(QLatin1String(fd)));
    for (const QByteArray& line : info.split('\n')) {
        if (line.startsWith("tty-index:"))
            return line.mid(10).trimmed().toInt() == number;
    }
    return true;
}

// A character device, and the number of its pseudo-terminal when it is the slave side of one.
struct DeviceId {
    dev_t rdev;
    int pty;
};

std::optional<DeviceId> deviceId(const QString& device)
{
    struct stat st {};
    if (::stat(QFile::encodeName(device).constData(), &st) != 0 || !S_ISCHR(st.st_mode))
        return std::nullopt;
    return DeviceId{st.st_rdev, ptyNumber(device)};
}

// What a process does with the device, as far as this user may look (/proc/<pid>/fd).
enum class Use {
    Unknown,  // ended, or another user's process this user may not look into
    None,     // has it not open
    Holds,    // has it open
    OtherEnd, // has it open or not, and holds the master side of its pseudo-terminal
};

Use useOf(qint64 pid, const DeviceId& id)
{
    DIR* fds = ::opendir(QStringLiteral("/proc/%1/fd").arg(pid).toLatin1().constData());
    if (!fds)
        return Use::Unknown;
    bool holds = false;
    bool master = false;
    while (const dirent* d = ::readdir(fds)) {
        if (d->d_name[0] == '.')
            continue;
        char link[256];
        const ssize_t n = ::readlinkat(::dirfd(fds), d->d_name, link, sizeof link - 1);
        if (n <= 0)
            continue;
        const QByteArray path(link, n);
        // Only device nodes are looked at: asking about any other file could wait on a network mount.
        if (!path.startsWith("/dev/"))
            continue;
        if (id.pty >= 0 && (path == "/dev/ptmx" || path == "/dev/pts/ptmx")) {
            master = master || isMasterOf(pid, d->d_name, id.pty);
            continue;
        }
        struct stat st {};
        if (::fstatat(::dirfd(fds), d->d_name, &st, 0) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == id.rdev)
            holds = true;
    }
    ::closedir(fds);
    return master ? Use::OtherEnd : holds ? Use::Holds : Use::None;
}

// What a lock file says about the device.
struct LockState {
    enum { Absent, Unreadable, Ours, Running, Ended } state = Absent;
    PortHolder holder;
};

LockState inspectLock(const QString& file)
{
    LockState s;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        s.state = f.exists() ? LockState::Unreadable : LockState::Absent;
        return s;
    }
    const QByteArray text = f.read(512);
    qint64 pid = 0;
    QByteArray app;
    if (text.size() == int(sizeof(int)) && !text.contains('\n')) {
        int binary = 0; // the old binary form: the process id as a machine integer
        memcpy(&binary, text.constData(), sizeof binary);
        pid = binary;
    } else {
        // The ASCII form ("%10d\n"), and the serial port's own (process id, program, host, ...).
        const QList<QByteArray> lines = text.split('\n');
        pid = lines.value(0).trimmed().toLongLong();
        app = lines.value(1).trimmed();
    }
    if (pid <= 0) {
        s.state = LockState::Unreadable;
        return s;
    }
    s.holder.pid = pid;
    if (pid == ::getpid()) {
        s.state = LockState::Ours;
        return s;
    }
    if (!processRunning(pid)) {
        s.state = LockState::Ended;
        return s;
    }
    s.holder.program = processName(pid);
    // A lock that names its program is stale when that number now belongs to another program.
    const QString lockProgram = QFileInfo(QString::fromLocal8Bit(app)).fileName();
    if (!lockProgram.isEmpty() && !sameProgram(pid, lockProgram, s.holder.program)) {
        s.state = LockState::Ended;
        return s;
    }
    s.state = LockState::Running;
    return s;
}

// Writes the lock file (ASCII form) unless it exists; the error number of a failure, 0 when written.
int writeLock(const QString& file)
{
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return errno;
    const QByteArray text = QByteArray::number(qint64(::getpid())).rightJustified(10, ' ') + '\n';
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    if (!written) {
        ::unlink(QFile::encodeName(file).constData());
        return EIO;
    }
    return 0;
}

} // namespace

PortFault DiagnoseOpenError(const QString& device, int error)
{
    PortFault f;
    f.device = device;
    f.error = error;
    struct stat st {};
    const bool present = ::stat(QFile::encodeName(device).constData(), &st) == 0;
    switch (error) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
    case ENOTDIR:
        f.reason = PortFault::Missing;
        return f;
    case EACCES:
    case EPERM: {
        f.reason = PortFault::NotPermitted;
        const UserGroups u = currentUser();
        f.user = u.name;
        if (!present)
            return f;
        f.group = groupName(st.st_gid);
        // Joining the group helps where the group may read and write the device and is not the
        // administrators' own.
        f.groupMayUse = st.st_gid != 0 && (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
        f.inGroupNextLogin = !processHasGroup(st.st_gid)
            && std::find(u.atLogin.begin(), u.atLogin.end(), st.st_gid) != u.atLogin.end();
        return f;
    }
    case EBUSY:
        f.reason = PortFault::Busy;
        return f;
    case ENOTTY:
        f.reason = PortFault::NotSerial;
        return f;
    default:
        f.reason = present || error ? PortFault::Failed : PortFault::Missing;
        return f;
    }
}

QList<PortHolder> DeviceHolders(const QString& device)
{
    QList<PortHolder> holders;
    const std::optional<DeviceId> id = deviceId(device);
    if (!id)
        return holders;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return holders;
    while (const dirent* p = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(p->d_name, &end, 10);
        if (pid <= 0 || *end || pid == ::getpid())
            continue;
        const Use use = useOf(pid, *id);
        if (use == Use::Holds)
            holders.append({pid, processName(pid)});
    }
    ::closedir(proc);
    return holders;
}

QString LockFileName(const QString& device)
{
    QString name = device.startsWith(QLatin1String("/dev/")) ? device.mid(5) : device;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QStringLiteral("LCK..") + name;
}

QStringList LockFolders()
{
    QStringList folders;
    for (const char* path : {"/var/lock", "/run/lock"}) {
        const QString canonical = QFileInfo(QString::fromLatin1(path)).canonicalFilePath();
        if (!canonical.isEmpty() && QFileInfo(canonical).isDir() && !folders.contains(canonical))
            folders << canonical;
    }
    return folders;
}

PortFault PortLock::acquire(const QString& device)
{
    release();
    PortFault f;
    f.device = device;
    const QList<PortHolder> holders = DeviceHolders(device);
    if (!holders.isEmpty()) {
        f.reason = PortFault::HeldOpen;
        f.holder = holders.first();
        return f;
    }
    const std::optional<DeviceId> id = deviceId(device);
    // What a lock file says. A pseudo-terminal's number goes to the next pair as soon as it is free,
    // while the lock of a program ending with it open may still be there: such a lock counts only
    // while its process has the device (or may not be looked into).
    const auto inspect = [&id](const QString& file) {
        LockState lock = inspectLock(file);
        if (lock.state == LockState::Running && id && id->pty >= 0 && useOf(lock.holder.pid, *id) == Use::None)
            lock.state = LockState::Ended;
        return lock;
    };
    const auto locked = [&f](const LockState& lock, const QString& file, PortFault::Reason reason) {
        f.reason = reason;
        f.holder = lock.holder;
        f.lockFile = file;
        return f;
    };
    // The port locks the name it is opened by; a device opened by a link has a name of its own too.
    QStringList names{LockFileName(device)};
    const QString real = QFileInfo(device).canonicalFilePath();
    if (!real.isEmpty() && !names.contains(LockFileName(real)))
        names << LockFileName(real);
    const QStringList folders = LockFolders();
    for (const QString& folder : folders) {
        for (const QString& name : names) {
            const QString file = folder + QLatin1Char('/') + name;
            const LockState lock = inspect(file);
            if (lock.state == LockState::Running)
                return locked(lock, file, PortFault::Locked);
            // The port cannot take its lock over a stale one left in its way; another name's stale
            // lock only means going on without that one.
            if (lock.state == LockState::Ended && !QFile::remove(file) && QFile::exists(file) && name == names.first())
                return locked(lock, file, PortFault::StaleLock);
        }
    }
    if (names.size() > 1 && !folders.isEmpty()) {
        const QString file = folders.first() + QLatin1Char('/') + names.last();
        const int error = writeLock(file);
        if (error == 0) {
            m_file = file;
        } else if (error == EEXIST) {
            const LockState lock = inspect(file); // taken meanwhile
            if (lock.state == LockState::Running)
                return locked(lock, file, PortFault::Locked);
        }
        // A folder this user may not write: on without the lock.
    }
    return f;
}

void PortLock::release()
{
    if (m_file.isEmpty())
        return;
    // Only a lock that is still this process's own goes.
    if (inspectLock(m_file).state == LockState::Ours)
        QFile::remove(m_file);
    m_file.clear();
}

} // namespace serial
