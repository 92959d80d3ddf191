/*
 * Decides whether a character device is in use elsewhere from three signs: EBUSY on opening it,
 * the exclusive flag read through the new descriptor, and another process found under /proc
 * holding the same device. The scan runs only when the flag is clear. It compares device numbers,
 * not paths, so a device opened under a second name still matches.
 */
#include "PortProbe.h"

#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nmea {

namespace {

// Another process with a descriptor on the character device rdev.
bool openedByOtherProcess(dev_t rdev)
{
    const QString self = QString::number(::getpid());
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return false;
    bool found = false;
    while (!found) {
        const dirent* p = ::readdir(proc);
        if (!p)
            break;
        if (p->d_name[0] < '1' || p->d_name[0] > '9' || self == QLatin1String(p->d_name))
            continue;
        const QByteArray fdDir = QByteArray("/proc/") + p->d_name + "/fd";
        DIR* fds = ::opendir(fdDir.constData());
        if (!fds)
            continue; // gone, or not ours to look at
        while (const dirent* f = ::readdir(fds)) {
            if (f->d_name[0] == '.')
                continue;
            struct stat st;
            // Flags 0 make fstatat follow the link, so st describes the open device and not the
            // entry under /proc.
            if (::fstatat(::dirfd(fds), f->d_name, &st, 0) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == rdev) {
                found = true;
                break;
            }
        }
        ::closedir(fds);
    }
    ::closedir(proc);
    return found;
}

} // namespace

bool portHeldElsewhere(const QString& device)
{
    const QByteArray path = QFile::encodeName(device);
    struct stat st;
    if (::stat(path.constData(), &st) != 0 || !S_ISCHR(st.st_mode))
        return false; // not a device: opening it will fail on its own
    // O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY keeps the port from
    // becoming the controlling terminal.
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == EBUSY;
    int exclusive = 0;
#ifdef TIOCGEXCL
    if (::ioctl(fd, TIOCGEXCL, &exclusive) != 0)
        exclusive = 0;
#endif
    ::close(fd);
    return exclusive != 0 || openedByOtherProcess(st.st_rdev);
}

} // namespace nmea
