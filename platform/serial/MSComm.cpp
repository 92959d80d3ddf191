#include "MSComm.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <QSerialPort>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <sys/ioctl.h>
#include <linux/serial.h>

#include "Cp1252.h"
#include "PortAccess.h"
#include "PortNames.h"
#include "VbError.h"
#include "program/App.h"

namespace {

struct LineSettings {
    qint32 speed = 0;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
};

[[noreturn]] void badSettings(const QString& text)
{
    throw vb::VbError(vb::errInvalidPropertyValue,
                      QStringLiteral("Invalid port settings \"%1\": expected speed,parity,data bits,stop bits "
                                     "(for example 9600,N,8,1)").arg(text),
                      QStringLiteral("MSComm"));
}

LineSettings parseSettings(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        badSettings(text);
    LineSettings s;
    bool ok = false;
    s.speed = parts[0].trimmed().toInt(&ok);
    if (!ok || s.speed <= 0)
        badSettings(text);
    const QString parity = parts[1].trimmed().toUpper();
    if (parity == QLatin1String("N"))
        s.parity = QSerialPort::NoParity;
    else if (parity == QLatin1String("E"))
        s.parity = QSerialPort::EvenParity;
    else if (parity == QLatin1String("O"))
        s.parity = QSerialPort::OddParity;
    else if (parity == QLatin1String("M"))
        s.parity = QSerialPort::MarkParity;
    else if (parity == QLatin1String("S"))
        s.parity = QSerialPort::SpaceParity;
    else
        badSettings(text);
    const QString bits = parts[2].trimmed();
    if (bits == QLatin1String("5"))
        s.dataBits = QSerialPort::Data5;
    else if (bits == QLatin1String("6"))
        s.dataBits = QSerialPort::Data6;
    else if (bits == QLatin1String("7"))
        s.dataBits = QSerialPort::Data7;
    else if (bits == QLatin1String("8"))
        s.dataBits = QSerialPort::Data8;
    else
        badSettings(text);
    const QString stop = parts[3].trimmed();
    if (stop == QLatin1String("1"))
        s.stopBits = QSerialPort::OneStop;
    else if (stop == QLatin1String("1.5"))
        s.stopBits = QSerialPort::OneAndHalfStop;
    else if (stop == QLatin1String("2"))
        s.stopBits = QSerialPort::TwoStop;
    else
        badSettings(text);
    return s;
}

[[noreturn]] void notOpen()
{
    throw vb::VbError(vb::errPortNotOpen, QString(), QStringLiteral("MSComm"));
}

// The error a port that cannot be opened raises: 8005 when another program has the device, 8002
// otherwise.
[[noreturn]] void cannotOpen(const serial::PortFault& fault)
{
    const bool inUse = fault.reason == serial::PortFault::HeldOpen || fault.reason == serial::PortFault::Locked
        || fault.reason == serial::PortFault::Busy;
    throw vb::VbError(inUse ? vb::errPortAlreadyOpen : vb::errInvalidPortNumber, QString(), QStringLiteral("MSComm"));
}

// A device that was full is tried again after this long; a pending close looks at the device's own
// buffer this often.
constexpr int RetryFullMs = 10;
constexpr int WatchCloseMs = 20;
// A device that holds bytes of a taken send is asked this often whether they have gone.
constexpr int WatchDrainMs = 20;

} // namespace

MSComm::MSComm(QObject* parent)
    : QObject(parent)
    , m_port(new QSerialPort(this))
    , m_outputTimer(new QTimer(this))
    , m_drainTimer(new QTimer(this))
    , m_gatherTimer(new QTimer(this))
{
    m_outputTimer->setSingleShot(true);
    m_drainTimer->setSingleShot(true);
    connect(m_drainTimer, &QTimer::timeout, this, [this] {
        m_draining = false;
        writeQueued();
    });
    connect(m_outputTimer, &QTimer::timeout, this, &MSComm::writeQueued);
    connect(m_gatherTimer, &QTimer::timeout, this, &MSComm::onGatherTick);
    connect(m_port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) { onError(e); });
}

MSComm::~MSComm()
{
    // Closing on destruction emits nothing.
    blockSignals(true);
    m_port->blockSignals(true);
    closeDevice();
}

bool MSComm::PortOpen() const
{
    return m_port->isOpen() && m_closing != Closing::AfterOutput;
}

bool MSComm::live() const
{
    return m_port->isOpen() && m_closing == Closing::No;
}

void MSComm::setPortOpen(bool open)
{
    if (!open) {
        closeDevice();
        return;
    }
    if (PortOpen())
        throw vb::VbError(vb::errPortAlreadyOpen, QString(), QStringLiteral("MSComm"));
    if (m_port->isOpen()) {
        // A close waits for earlier output: the port opens again once that has gone. What opening
        // would refuse now is refused now.
        parseSettings(m_settings);
        existingDevice();
        m_closing = Closing::ThenReopen;
        return;
    }
    openDevice();
}

QString MSComm::existingDevice()
{
    m_fault = {};
    const QString device = SerialPortDevice(app::path(), m_commPort);
    if (device.isEmpty() || !QFileInfo::exists(device)) {
        m_fault.device = device;
        m_fault.reason = device.isEmpty() ? serial::PortFault::None : serial::PortFault::Missing;
        throw vb::VbError(vb::errInvalidPortNumber, QString(), QStringLiteral("MSComm"));
    }
    return device;
}

void MSComm::openDevice()
{
    parseSettings(m_settings);
    m_device = existingDevice();
    m_port->setPortName(m_device);
    // The lock goes before the device is closed: once closed, a pseudo-terminal's number may be
    // given to a new one at once, which must not find this process's lock on its name.
    const auto refuse = [this] {
        m_port->clearError();
        m_lock.release();
        closeReader();
        cannotOpen(m_fault);
    };
    // The reading descriptor is opened first: the port, once open, takes the device for itself alone
    // (the exclusive flag) and writes the lock file of its name.
    if (!openReader()) {
        const int error = errno;
        // Another program's exclusive flag: named when it can be seen.
        m_fault = error == EBUSY ? m_lock.acquire(m_device) : serial::PortFault();
        if (m_fault.reason != serial::PortFault::HeldOpen && m_fault.reason != serial::PortFault::Locked)
            m_fault = serial::DiagnoseOpenError(m_device, error);
        refuse();
    }
    if (!::isatty(m_readFd)) {
        m_fault = serial::DiagnoseOpenError(m_device, ENOTTY);
        refuse();
    }
    // Not while another process has the device open or its lock.
    m_fault = m_lock.acquire(m_device);
    if (m_fault)
        refuse();
    if (!m_port->open(QIODevice::WriteOnly)) {
        // The port does not keep the system's error: a plain open for writing tells it.
        const int fd = ::open(QFile::encodeName(m_device).constData(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        m_fault = serial::DiagnoseOpenError(m_device, fd < 0 ? errno : 0);
        if (fd >= 0)
            ::close(fd);
        if (m_fault.reason == serial::PortFault::Failed && m_fault.error == 0) {
            m_fault = m_lock.acquire(m_device); // its lock file, taken meanwhile
            if (!m_fault) {
                m_fault.reason = serial::PortFault::Failed;
                m_fault.device = m_device;
            }
        }
        refuse();
    }
    m_lost = false;
    m_closing = Closing::No;
    try {
        applySettings();
    } catch (...) {
        m_lock.release();
        m_port->close();
        closeReader();
        throw;
    }
    applyLines();
    // The receiver on: the port, opened for writing, leaves it as the device had it.
    termios tio{};
    if (::tcgetattr(m_readFd, &tio) == 0 && !(tio.c_cflag & CREAD)) {
        tio.c_cflag |= CREAD;
        ::tcsetattr(m_readFd, TCSANOW, &tio);
    }
    // Stale input goes; output of an earlier opening that has left the port stays the device's (on a
    // pseudo-terminal, flushing it would take it back from the other end).
    m_port->clear(QSerialPort::Input);
    m_received.clear();
    m_lastOutQ = 0;
    m_lastProgress.start();
    m_haveCounters = false;
    m_noCounters = false;
    checkLineCounters();
}

void MSComm::closeDevice(bool dropOutput)
{
    delete m_writable;
    m_writable = nullptr;
    m_outputTimer->stop();
    m_drainTimer->stop();
    m_draining = false;
    m_closing = Closing::No;
    // The lock goes first (see openDevice).
    m_lock.release();
    if (m_port->isOpen()) {
        // Dropping output drops what the device still holds too: closing a serial device would
        // otherwise wait for it to drain.
        if (dropOutput)
            ::tcflush(static_cast<int>(m_port->handle()), TCOFLUSH);
        m_port->close();
    }
    closeReader();
    if (dropOutput)
        dropUntil(m_queued);
}

void MSComm::dropUntil(quint64 end)
{
    while (!m_out.empty() && m_written < end) {
        m_written += quint64(m_out.front().size() - m_outHead);
        m_out.pop_front();
        m_outHead = 0;
    }
    m_written = std::max(m_written, end);
    std::vector<quint64> dropped;
    while (!m_tickets.empty() && m_tickets.front().end <= m_written) {
        dropped.push_back(m_tickets.front().ticket);
        m_tickets.pop_front();
    }
    const QPointer<MSComm> alive(this);
    for (const quint64 ticket : dropped) {
        emit OutputDropped(ticket);
        if (!alive)
            return;
    }
}

void MSComm::setCommPort(int port)
{
    if (port < 1)
        throw vb::VbError(vb::errInvalidPortNumber, QString(), QStringLiteral("MSComm"));
    if (PortOpen())
        throw vb::VbError(vb::errPortAlreadyOpen, QString(), QStringLiteral("MSComm"));
    m_commPort = port;
}

void MSComm::setSettings(const QString& settings)
{
    parseSettings(settings); // refuse a text the port cannot take before storing it
    m_settings = settings;
    if (live())
        applySettings();
}

void MSComm::applySettings()
{
    const LineSettings s = parseSettings(m_settings);
    bool ok = m_port->setBaudRate(s.speed) && m_port->setParity(s.parity) && m_port->setDataBits(s.dataBits)
              && m_port->setStopBits(s.stopBits);
    QSerialPort::FlowControl flow = QSerialPort::NoFlowControl;
    if (m_handshaking == comXOnXoff)
        flow = QSerialPort::SoftwareControl;
    else if (m_handshaking == comRTS || m_handshaking == comRTSXOnXOff)
        flow = QSerialPort::HardwareControl;
    ok = m_port->setFlowControl(flow) && ok;
    if (!ok) {
        const QString why = m_port->errorString();
        m_port->clearError();
        throw vb::VbError(8015, QStringLiteral("Could not set comm state (%1: %2)").arg(m_settings, why),
                          QStringLiteral("MSComm"));
    }
}

void MSComm::applyLines()
{
    // A device without modem lines (a pseudo-terminal) refuses them; the link works without.
    if (!m_port->setDataTerminalReady(m_dtr))
        m_port->clearError();
    if (m_handshaking != comRTS && m_handshaking != comRTSXOnXOff && !m_port->setRequestToSend(m_rts))
        m_port->clearError();
}

void MSComm::setDTREnable(bool on)
{
    m_dtr = on;
    if (live())
        applyLines();
}

void MSComm::setRTSEnable(bool on)
{
    m_rts = on;
    if (live())
        applyLines();
}

void MSComm::setHandshaking(int mode)
{
    if (mode < comNone || mode > comRTSXOnXOff)
        throw vb::VbError(vb::errInvalidPropertyValue, QString(), QStringLiteral("MSComm"));
    m_handshaking = mode;
    if (live())
        applySettings();
}

void MSComm::setRThreshold(int n)
{
    if (n < 0)
        throw vb::VbError(vb::errInvalidPropertyValue, QString(), QStringLiteral("MSComm"));
    m_rThreshold = n;
}

void MSComm::setSThreshold(int n)
{
    if (n < 0)
        throw vb::VbError(vb::errInvalidPropertyValue, QString(), QStringLiteral("MSComm"));
    m_sThreshold = n;
}

quint64 MSComm::Output(const QString& text)
{
    return OutputBytes(toCp1252(text));
}

quint64 MSComm::OutputBytes(const QByteArray& bytes)
{
    if (!PortOpen())
        notOpen();
    if (qsizetype(m_queued - m_written) + bytes.size() > OutBufferLimit) {
        // Told once the sender has returned, like every other port event.
        QMetaObject::invokeMethod(
            this, [this] { if (m_port->isOpen()) raiseEvent(comEventTxFull); }, Qt::QueuedConnection);
        return 0;
    }
    static std::atomic<quint64> lastTicket{0};
    const quint64 ticket = ++lastTicket;
    if (!bytes.isEmpty())
        m_out.push_back(bytes);
    m_queued += quint64(bytes.size());
    m_tickets.push_back({ticket, m_queued});
    watchOutput(false);
    return ticket;
}

int MSComm::OutBufferCount() const
{
    return static_cast<int>(std::min<quint64>(m_queued - m_written, INT_MAX));
}

void MSComm::watchOutput(bool deviceFull)
{
    if (!m_port->isOpen())
        return;
    // While a close waits, nothing behind its point goes out before the device has been opened again.
    const bool held = m_closing != Closing::No && m_written >= m_closeAt;
    const bool toWrite = !m_out.empty() && !held;
    // A send the device took all of is reported at the next turn, or, while the device holds some of
    // it, once the device has sent it (asked every WatchDrainMs, never waited for).
    const bool toReport = !m_tickets.empty() && m_tickets.front().end <= m_written;
    if (!m_writable) {
        m_writable = new QSocketNotifier(m_port->handle(), QSocketNotifier::Write, this);
        connect(m_writable, &QSocketNotifier::activated, this, &MSComm::writeQueued);
    }
    // A device that says it is writable and then takes nothing is asked again a little later, not
    // in a tight loop.
    m_writable->setEnabled((toWrite && !deviceFull) || (toReport && !m_draining));
    if (toReport && m_draining && !m_drainTimer->isActive())
        m_drainTimer->start(WatchDrainMs);
    if (deviceFull)
        m_outputTimer->start(RetryFullMs);
    else if (m_closing != Closing::No && !m_outputTimer->isActive())
        m_outputTimer->start(WatchCloseMs);
}

void MSComm::writeQueued()
{
    if (!m_port->isOpen())
        return;
    const int fd = static_cast<int>(m_port->handle());
    bool full = false;
    bool took = false;
    while (!m_out.empty() && !(m_closing != Closing::No && m_written >= m_closeAt)) {
        const QByteArray& send = m_out.front();
        const ssize_t n = ::write(fd, send.constData() + m_outHead, size_t(send.size() - m_outHead));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                full = true; // back-pressure: the device takes more later
                break;
            }
            lose(QSerialPort::WriteError);
            return;
        }
        took = took || n > 0;
        m_outHead += n;
        m_written += quint64(n);
        if (m_outHead < send.size()) {
            full = !took;
            break; // the device took what it could for now; it says when it takes more
        }
        m_out.pop_front();
        m_outHead = 0;
    }
    if (took)
        m_lastProgress.start();
    const QPointer<MSComm> alive(this);
    const bool wasFull = full;
    if (!reportSent() || !alive || !m_port->isOpen())
        return;
    watchOutput(wasFull);
    if (m_closing != Closing::No && m_port->isOpen()) {
        if (m_written >= m_closeAt && outputLeftDevice())
            finishClose(true);
        else if (m_lastProgress.elapsed() > WriteStallMs)
            finishClose(false); // the device takes nothing: close all the same
    }
}

int MSComm::driverPendingOutput(int fd)
{
    int held = 0;
    return ::ioctl(fd, TIOCOUTQ, &held) == 0 ? held : -1;
}

bool MSComm::reportSent(bool drained)
{
    std::vector<quint64> sent;
    if (!m_tickets.empty() && m_tickets.front().end <= m_written) {
        int held = drained || !HeldByDevice ? 0 : HeldByDevice(static_cast<int>(m_port->handle()));
        held = std::max(held, 0); // a device that cannot tell: gone once taken
        const quint64 gone = m_written - std::min<quint64>(quint64(held), m_written);
        while (!m_tickets.empty() && m_tickets.front().end <= gone) {
            sent.push_back(m_tickets.front().ticket);
            m_tickets.pop_front();
        }
    }
    m_draining = !m_tickets.empty() && m_tickets.front().end <= m_written;
    const QPointer<MSComm> alive(this);
    for (const quint64 ticket : sent) {
        emit OutputWritten(ticket);
        if (!alive)
            return false;
    }
    return true;
}

bool MSComm::outputLeftDevice()
{
    int held = HeldByDevice ? HeldByDevice(static_cast<int>(m_port->handle())) : -1;
    if (held < 0)
        return true; // a device that cannot tell has nothing we could wait for
    if (held < m_lastOutQ)
        m_lastProgress.start();
    m_lastOutQ = held;
    return held == 0;
}

void MSComm::stopTaking()
{
    // Nothing sent for a reopening goes out any more.
    if (m_closing == Closing::No)
        m_closeAt = m_queued;
    m_closing = Closing::AfterOutput;
    closeReader(); // the port counts as closed: nothing more is received
}

void MSComm::closeAfterOutput()
{
    if (!m_port->isOpen())
        return;
    stopTaking();
    m_lastProgress.start();
    m_outputTimer->stop();
    watchOutput(false);
}

void MSComm::finishClose(bool drained)
{
    const bool reopen = m_closing == Closing::ThenReopen;
    const quint64 closeAt = m_closeAt;
    if (drained) {
        // Everything the device took has left it: those sends are done.
        const QPointer<MSComm> alive(this);
        if (!reportSent(true) || !alive || !m_port->isOpen())
            return;
    } else {
        ::tcflush(static_cast<int>(m_port->handle()), TCOFLUSH);
    }
    closeDevice(false);
    if (reopen) {
        try {
            openDevice();
        } catch (const vb::VbError& e) {
            const QString why = m_device + QStringLiteral(": could not be opened again: ") + e.description();
            const QPointer<MSComm> alive(this);
            dropUntil(m_queued);
            if (alive)
                emit PortLost(why);
            return;
        }
    }
    // What a stalled device never took before the close goes; what was sent for the reopened port stays.
    const QPointer<MSComm> alive(this);
    dropUntil(reopen ? closeAt : m_queued);
    if (alive && reopen)
        watchOutput(false);
}

void MSComm::closeWithin(int ms)
{
    if (!m_port->isOpen())
        return;
    stopTaking();
    QElapsedTimer clock;
    clock.start();
    while (m_port->isOpen() && clock.elapsed() < ms) {
        writeQueued(); // closes the port once everything has gone
        if (!m_port->isOpen())
            return;
        const bool toWrite = !m_out.empty() && m_written < m_closeAt;
        pollfd p{static_cast<int>(m_port->handle()), short(toWrite ? POLLOUT : 0), 0};
        const int wait = int(std::clamp<qint64>(ms - clock.elapsed(), 1, WatchCloseMs));
        if (::poll(&p, 1, wait) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)))
            break;
    }
    if (m_port->isOpen())
        closeDevice();
}

QString MSComm::Input()
{
    if (!m_port->isOpen())
        notOpen();
    readDevice(false);
    const QByteArray bytes = std::exchange(m_received, QByteArray());
    m_bytesRead += quint64(bytes.size());
    return fromCp1252(bytes);
}

int MSComm::InBufferCount() const
{
    if (!m_port->isOpen())
        return 0;
    int waiting = 0;
    if (m_readFd >= 0 && ::ioctl(m_readFd, FIONREAD, &waiting) != 0)
        waiting = 0;
    return static_cast<int>(m_received.size()) + waiting;
}

void MSComm::setInBufferCount(int n)
{
    if (n == 0 && m_port->isOpen()) {
        m_port->clear(QSerialPort::Input);
        m_received.clear();
    }
}

void MSComm::raiseEvent(int commEvent)
{
    m_commEvent = commEvent;
    emit OnComm();
}

// ---------------------------------------------------------------------------------------------
// Receiving. The device is read through a descriptor of the control's own, watched by a notifier
// while the line is quiet. A slow stream (a radio delivers its bytes one by one, about one a
// millisecond at 9,600 baud) would otherwise wake the program for every byte; instead, a read that
// ends inside a line stops the watching and the device is read on a timer every gatherInterval()
// milliseconds while bytes keep coming, each tick handing on what it gathered. A tick that finds
// nothing new goes back to watching. A read that ends with CR (the end of every line the system
// sends) is handed on at once, so a line written whole waits for nothing, and no line waits longer
// than one interval. An LF at the end of a read may stand inside a multi-line beacon: it waits.

bool MSComm::openReader()
{
    closeReader();
    m_readFd = ::open(QFile::encodeName(m_device).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_readFd < 0)
        return false;
    m_readNotifier = new QSocketNotifier(m_readFd, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &MSComm::onReadable);
    return true;
}

void MSComm::closeReader()
{
    m_gatherTimer->stop();
    if (m_readNotifier) {
        // It may be the notifier whose event is running (a handler closed the port).
        m_readNotifier->setEnabled(false);
        m_readNotifier->deleteLater();
        m_readNotifier = nullptr;
    }
    if (m_readFd >= 0)
        ::close(m_readFd);
    m_readFd = -1;
    m_received.clear();
}

// Reads what the device holds into m_received. False when the device went away (the port is then
// closed). A read that finds nothing returns 0 on a raw terminal, as a hung-up one does: only a
// read the notifier asked for (notified) looks whether an empty first read means a hang-up.
bool MSComm::readDevice(bool notified)
{
    if (m_readFd < 0)
        return false;
    // A bound on one call, so a flood cannot keep the program in here; the rest waits for the next.
    constexpr qsizetype most = 64 * 1024;
    qsizetype got = 0;
    char buffer[4096];
    while (got < most) {
        const ssize_t n = ::read(m_readFd, buffer, sizeof buffer);
        if (n > 0) {
            m_received.append(buffer, n);
            got += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if ((n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) || (n == 0 && (got > 0 || !notified)))
            return true;
        if (n == 0) {
            // Nothing to read although the notifier fired: the bytes may have been taken by a read
            // earlier in the same turn of the event loop. Only a hang-up ends the device.
            pollfd p{m_readFd, POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0 || !(p.revents & (POLLHUP | POLLERR)))
                return true;
        }
        lose(QSerialPort::ReadError);
        return false;
    }
    return true;
}

void MSComm::onReadable()
{
    checkLineCounters();
    if (!readDevice(true) || m_received.isEmpty())
        return;
    if (m_gatherMs > 0 && !m_received.endsWith('\r')) {
        m_readNotifier->setEnabled(false);
        m_gatherTimer->start(m_gatherMs);
        return;
    }
    deliver();
}

void MSComm::onGatherTick()
{
    checkLineCounters();
    const qsizetype before = m_received.size();
    if (!readDevice(false))
        return;
    const bool more = m_received.size() > before;
    if (!more) {
        m_gatherTimer->stop();
        if (m_readNotifier)
            m_readNotifier->setEnabled(true);
    }
    deliver();
}

void MSComm::deliver()
{
    // Bytes read while a receive event is being handled (its handler yields to the event loop) wait
    // here and raise the next event when it returns. A handler that reads nothing ends the run; the
    // next bytes from the device raise the next event.
    if (m_delivering)
        return;
    m_delivering = true;
    const auto done = qScopeGuard([this] { m_delivering = false; });
    while (m_port->isOpen() && m_rThreshold > 0 && m_received.size() >= m_rThreshold) {
        const quint64 readBefore = m_bytesRead;
        raiseEvent(comEvReceive);
        if (m_bytesRead == readBefore)
            break;
    }
}

QString MSComm::lostReason(QSerialPort::SerialPortError error) const
{
    // QSerialPort's own text is the system error left over from its last call, often an unrelated
    // one ("Inappropriate ioctl for device"); tell what actually happened to the device.
    if (!QFileInfo::exists(m_device))
        return QStringLiteral("the device is gone (unplugged or removed)");
    pollfd p{static_cast<int>(m_port->handle()), POLLIN | POLLOUT, 0};
    if (p.fd >= 0 && ::poll(&p, 1, 0) > 0) {
        if (p.revents & POLLHUP)
            return QStringLiteral("the device hung up (the other end closed the line)");
        if (p.revents & POLLERR)
            return QStringLiteral("input/output error on the device");
    }
    switch (error) {
    case QSerialPort::ReadError: return QStringLiteral("reading from the device failed");
    case QSerialPort::WriteError: return QStringLiteral("writing to the device failed");
    default: return QStringLiteral("the device is no longer available");
    }
}

void MSComm::checkLineCounters()
{
    // The driver's error counters (break, framing, overrun, buffer overflow, parity); a device
    // that keeps none (a pseudo-terminal, some USB adapters) reports nothing here.
    if (!m_port->isOpen() || m_noCounters)
        return;
    serial_icounter_struct c{};
    if (ioctl(static_cast<int>(m_port->handle()), TIOCGICOUNT, &c) != 0) {
        // A device that keeps none says so at once; it is not asked again at every arrival while open.
        m_noCounters = errno == ENOTTY || errno == EINVAL;
        return;
    }
    const int now[5] = {c.brk, c.frame, c.overrun, c.buf_overrun, c.parity};
    static constexpr int events[5] = {comEventBreak, comEventFrame, comEventOverrun, comEventRxOver, comEventRxParity};
    const bool had = m_haveCounters;
    int old[5];
    std::copy(std::begin(m_counters), std::end(m_counters), old);
    std::copy(std::begin(now), std::end(now), m_counters);
    m_haveCounters = true;
    if (!had)
        return;
    for (int i = 0; i < 5; ++i) {
        if (now[i] != old[i])
            raiseEvent(events[i]);
    }
}

void MSComm::lose(QSerialPort::SerialPortError error)
{
    if (m_lost || !m_port->isOpen())
        return;
    m_lost = true;
    const QString why = m_device + QStringLiteral(": ") + lostReason(error);
    const QPointer<MSComm> alive(this);
    closeDevice();
    if (!alive)
        return;
    m_port->clearError();
    emit PortLost(why);
}

void MSComm::onError(int error)
{
    switch (error) {
    case QSerialPort::NoError:
        return;
    case QSerialPort::UnsupportedOperationError: // modem lines a device does not have
    case QSerialPort::TimeoutError:
        m_port->clearError();
        return;
    case QSerialPort::ReadError:
    case QSerialPort::ResourceError:
    case QSerialPort::WriteError:
        // The device went away or failed: close at the first report, the next would follow in a tight loop.
        lose(QSerialPort::SerialPortError(error));
        return;
    case QSerialPort::UnknownError:
        if (m_port->isOpen()) {
            m_port->clearError();
            raiseEvent(comEventDCB);
        }
        return;
    default:
        return; // open failures are reported by setPortOpen
    }
}

