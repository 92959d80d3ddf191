#include "MSComm.h"

#include <QFileInfo>
#include <QSerialPort>

#include <cerrno>
#include <poll.h>
#include <sys/ioctl.h>
#include <linux/serial.h>

#include "Cp1252.h"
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

} // namespace

MSComm::MSComm(QObject* parent)
    : QObject(parent)
    , m_port(new QSerialPort(this))
{
    connect(m_port, &QSerialPort::readyRead, this, &MSComm::onReadyRead);
    connect(m_port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) { onError(e); });
}

MSComm::~MSComm()
{
    // Closing on destruction emits nothing.
    m_port->blockSignals(true);
    if (m_port->isOpen())
        m_port->close();
}

bool MSComm::PortOpen() const
{
    return m_port->isOpen();
}

void MSComm::setPortOpen(bool open)
{
    if (!open) {
        if (m_port->isOpen())
            m_port->close();
        return;
    }
    if (m_port->isOpen())
        throw vb::VbError(vb::errPortAlreadyOpen, QString(), QStringLiteral("MSComm"));
    parseSettings(m_settings);
    m_device = SerialPortDevice(app::path(), m_commPort);
    if (m_device.isEmpty() || !QFileInfo::exists(m_device))
        throw vb::VbError(vb::errInvalidPortNumber, QString(), QStringLiteral("MSComm"));
    m_port->setPortName(m_device);
    if (!m_port->open(QIODevice::ReadWrite)) {
        m_port->clearError();
        throw vb::VbError(vb::errInvalidPortNumber, QString(), QStringLiteral("MSComm"));
    }
    m_lost = false;
    try {
        applySettings();
    } catch (...) {
        m_port->close();
        throw;
    }
    applyLines();
    m_port->clear(QSerialPort::AllDirections);
    m_haveCounters = false;
    m_noCounters = false;
    checkLineCounters();
}

void MSComm::setCommPort(int port)
{
    if (port < 1)
        throw vb::VbError(vb::errInvalidPortNumber, QString(), QStringLiteral("MSComm"));
    if (m_port->isOpen())
        throw vb::VbError(vb::errPortAlreadyOpen, QString(), QStringLiteral("MSComm"));
    m_commPort = port;
}

void MSComm::setSettings(const QString& settings)
{
    parseSettings(settings); // refuse a text the port cannot take before storing it
    m_settings = settings;
    if (m_port->isOpen())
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
    if (m_port->isOpen())
        applyLines();
}

void MSComm::setRTSEnable(bool on)
{
    m_rts = on;
    if (m_port->isOpen())
        applyLines();
}

void MSComm::setHandshaking(int mode)
{
    if (mode < comNone || mode > comRTSXOnXOff)
        throw vb::VbError(vb::errInvalidPropertyValue, QString(), QStringLiteral("MSComm"));
    m_handshaking = mode;
    if (m_port->isOpen())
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

void MSComm::Output(const QString& text)
{
    OutputBytes(toCp1252(text));
}

void MSComm::OutputBytes(const QByteArray& bytes)
{
    if (!m_port->isOpen())
        notOpen();
    if (m_port->write(bytes) != bytes.size()) {
        raiseEvent(comEventTxFull);
        return;
    }
    // Hand the bytes to the device now, so a close right after (Disconnect) does not lose them.
    while (m_port->isOpen() && m_port->bytesToWrite() > 0) {
        if (!m_port->waitForBytesWritten(2000))
            break;
    }
}

QString MSComm::Input()
{
    if (!m_port->isOpen())
        notOpen();
    const QByteArray bytes = m_port->readAll();
    m_bytesRead += quint64(bytes.size());
    return fromCp1252(bytes);
}

int MSComm::InBufferCount() const
{
    return m_port->isOpen() ? static_cast<int>(m_port->bytesAvailable()) : 0;
}

void MSComm::setInBufferCount(int n)
{
    if (n == 0 && m_port->isOpen()) {
        m_port->clear(QSerialPort::Input);
        m_port->readAll();
    }
}

void MSComm::raiseEvent(int commEvent)
{
    m_commEvent = commEvent;
    emit OnComm();
}

void MSComm::onReadyRead()
{
    checkLineCounters();
    // Bytes read while a receive event is being handled (its handler yields to the event loop) raise
    // no signal of their own, so the events go on while bytes wait. A handler that reads nothing ends
    // the run; the next bytes from the device raise the next event.
    while (m_port->isOpen() && m_rThreshold > 0 && m_port->bytesAvailable() >= m_rThreshold) {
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
    case QSerialPort::WriteError: {
        // The device went away or failed: close at the first report, the next would follow in a tight loop.
        if (m_lost || !m_port->isOpen())
            return;
        m_lost = true;
        const QString why = m_device + QStringLiteral(": ") + lostReason(QSerialPort::SerialPortError(error));
        m_port->close();
        m_port->clearError();
        emit PortLost(why);
        return;
    }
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
