#pragma once
// Whether a serial device can be the program's alone, and why opening one failed. Linux serial
// programs agree on two things: a device another process has open is not opened again beside it
// (found the way fuser finds it, in /proc/<pid>/fd), and a lock file /var/lock/LCK..<name> holding
// the owner's process id marks a device in use. The port's own open sets the exclusive flag
// (TIOCEXCL) and writes the lock file of the name it is opened by; PortLock adds what that leaves
// out. A failed open is read against the device node and the user's groups.
//
// Plain facts only, as a PortFault; the texts that tell the user what to do are the windows'.
#include <QList>
#include <QString>

namespace serial {

// A process that has the device.
struct PortHolder {
    qint64 pid = 0;
    QString program; // its name as the system shows it (/proc/<pid>/comm); empty when unknown
};

// Why a device is not the program's to open.
struct PortFault {
    enum Reason {
        None,         // nothing known against it
        Missing,      // no such device, or a link to nothing
        NotPermitted, // the user may not open it (group, user, user, groupMayUse, inGroupNextLogin)
        NotSerial,    // it opens, but is no serial device (a file, /dev/null)
        Busy,         // another program, one this user cannot see, has it to itself (its exclusive flag)
        HeldOpen,     // another process has it open (holder)
        Locked,       // a lock file names a running process (holder, lockFile)
        StaleLock,    // a lock file of a process that has ended, which this user may not remove (holder, lockFile)
        Failed,       // any other failure (error)
    };
    Reason reason = None;
    QString device;    // as the port names it
    int error = 0;     // the system's error number of the failed open, where there was one
    PortHolder holder; // HeldOpen, Locked, StaleLock
    QString lockFile;  // Locked, StaleLock
    // NotPermitted: the group that owns the device and whether that group may read and write it;
    // the user; whether the user is listed in that group already although this login began before.
    QString group;
    bool groupMayUse = false;
    QString user;
    bool inGroupNextLogin = false;

    explicit operator bool() const { return reason != None; }
};

// What a failed open of the device with the system's error number means (Missing, NotPermitted,
// NotSerial, Busy or Failed).
PortFault DiagnoseOpenError(const QString& device, int error);

// The other processes that have the device open, as far as this user may look (/proc/<pid>/fd, as
// fuser finds them). The program's own process never counts; nor does a process that also holds
// the master side of a pseudo-terminal device: that is the other end of a virtual cable (socat, a
// test harness), not a rival reader.
QList<PortHolder> DeviceHolders(const QString& device);

// The lock file's name for a device opened by this name: "LCK.." and the name without "/dev/",
// each "/" made "_" (LCK..ttyUSB0, LCK..pts_3), as the serial port names the lock it takes.
QString LockFileName(const QString& device);

// The lock folders looked at, in order (those of them that exist, each once).
QStringList LockFolders();

// A device's claim, held while the port is open.
class PortLock {
public:
    PortLock() = default;
    ~PortLock() { release(); }
    PortLock(const PortLock&) = delete;
    PortLock& operator=(const PortLock&) = delete;

    // Before the port opens the device: refuses (HeldOpen, Locked, StaleLock) when another process
    // has it open or a lock file under its name or the name of the device itself names a running
    // process (for a pseudo-terminal, one that has it open); removes the lock files of processes that
    // have ended. Then, when the device is opened
    // by a link (/dev/serial/by-id/...), locks the device's own name as well (LCK..ttyUSB0), which the
    // port's lock does not cover. Where the lock folder may not be written, goes on without that lock.
    PortFault acquire(const QString& device);
    // Removes the lock this claim wrote; nothing when it wrote none.
    void release();
    // The lock file this claim wrote; empty when none.
    QString file() const { return m_file; }

private:
    QString m_file;
};

} // namespace serial
