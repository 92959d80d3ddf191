/*
 * Feeds navigation sentences from a serial port or a recorded log to the parser and raises the
 * parsed values as Qt signals. One timer drives both sources: a tick plays one log line while a
 * replay runs and otherwise reads the port. Either way the text goes through nmea::Splitter to
 * sentence() and on to the parser, which calls back through the nested Events object. Opening a
 * port or a log starts the timer; a failed open or the end of the log stops it. Closing the port
 * leaves the timer alone, so a read first checks that the port is open.
 */
#include "NmeaCtl.h"

#include <QCoreApplication>
#include <QPainter>
#include <QResizeEvent>

#include "Convert.h"
#include "PortProbe.h"
#include "VbError.h"
#include "serial/PortNames.h"

namespace {

constexpr int FirstPort = 1;
constexpr int LastPort = 8;
// 840 x 420 twips at 15 twips per pixel.
constexpr int ControlWidth = 56;
constexpr int ControlHeight = 28;

QString& programFolderOverride()
{
    static QString folder;
    return folder;
}

} // namespace

// Raises the control's typed events from the parser.
class NmeaCtl::Events : public nmea::Events {
public:
    explicit Events(NmeaCtl* ctl) : m_ctl(ctl) {}
    void Position(qint32& latitude, qint32& longitude) override { emit m_ctl->Position(latitude, longitude); }
    void Waypoint(qint32& latitude, qint32& longitude, QString& name) override
    {
        emit m_ctl->Waypoint(latitude, longitude, name);
    }
    void Depth(float& feet) override { emit m_ctl->Depth(feet); }
    void VMG(float& knots) override { emit m_ctl->VMG(knots); }
    void Heading(float& course, QString& quality) override { emit m_ctl->Heading(course, quality); }
    void WindApparent(float& angle, float& knots) override { emit m_ctl->WindApparent(angle, knots); }
    void WindTrue(float& angle, float& knots) override { emit m_ctl->WindTrue(angle, knots); }
    void Velocity(float& knots) override { emit m_ctl->Velocity(knots); }

private:
    NmeaCtl* m_ctl;
};

NmeaCtl::NmeaCtl(QWidget* parent) : ax::AxControl(parent), m_events(std::make_unique<Events>(this))
{
    setFixedSize(ControlWidth, ControlHeight);
    // Between two polls at most this much is taken from the device; the rest waits in the system.
    m_comm.setReadBufferSize(4 * nmea::Splitter::MaxBuffer);
    m_timer.setSingleShot(false);
    connect(&m_timer, &QTimer::timeout, this, &NmeaCtl::tick);
    // A device that goes away reports errors in a tight loop until it is closed.
    connect(&m_comm, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        if (error == QSerialPort::ResourceError || error == QSerialPort::ReadError)
            closeComm();
    });
    try {
        applySettings(m_settings);
    } catch (const vb::VbError&) {
    }
    // Starts with no port: 0 is out of range, so OpenPort takes its failure path and leaves the
    // timer off. The CommError it raises goes unheard, because no host can connect to a control
    // still under construction.
    OpenPort(0);
}

NmeaCtl::~NmeaCtl()
{
    m_timer.stop();
    m_log.close();
    closeComm();
}

void NmeaCtl::setProgramFolder(const QString& folder)
{
    programFolderOverride() = folder;
}

QString NmeaCtl::programFolder()
{
    if (!programFolderOverride().isEmpty())
        return programFolderOverride();
    // A host that keeps its program folder elsewhere (tests) can say so on the application object.
    if (qApp) {
        const QString hostFolder = qApp->property("programFolder").toString();
        if (!hostFolder.isEmpty())
            return hostFolder;
    }
    return QCoreApplication::applicationDirPath();
}

// ---- timer ----------------------------------------------------------------------------------

// Timer1 ticks while it is on and its period is above 0.
void NmeaCtl::setTimerEnabled(bool on)
{
    // The wish to run is stored apart from the period. With a period of 0 the timer stays stopped,
    // but setTimerPeriod starts it once a positive period arrives.
    m_timerEnabled = on;
    if (on && m_timerPeriod > 0)
        m_timer.start(m_timerPeriod);
    else
        m_timer.stop();
}

void NmeaCtl::setTimerPeriod(int ms)
{
    m_timerPeriod = ms;
    m_timer.setInterval(qMax(ms, 0));
    if (m_timerEnabled && ms > 0 && !m_timer.isActive())
        m_timer.start();
    else if (ms <= 0)
        m_timer.stop();
}

void NmeaCtl::tick()
{
    if (m_playing)
        PlayLogLine();
    else
        Poll();
}

// ---- serial port ----------------------------------------------------------------------------

void NmeaCtl::closeComm()
{
    if (m_comm.isOpen())
        m_comm.close();
}

void NmeaCtl::applySettings(const QString& text)
{
    // "baud,parity,data bits,stop bits", for example "4800,N,8,1".
    const QStringList parts = text.split(QLatin1Char(','));
    // ok carries the verdict from step to step: parts is indexed only while it holds, so a text
    // with too few commas never reads past the list. All checks come before the first setter, so a
    // rejected text changes nothing on the port. "4800,N,8,1" gives 4800 baud, no parity, 8 data
    // bits and one stop bit; "4800,N,9,1" fails at the data bits.
    bool ok = parts.size() == 4;
    const qint32 baud = ok ? parts[0].trimmed().toInt(&ok) : 0;
    ok = ok && baud > 0;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    if (ok) {
        const QString p = parts[1].trimmed().toUpper();
        if (p == QLatin1String("N"))
            parity = QSerialPort::NoParity;
        else if (p == QLatin1String("E"))
            parity = QSerialPort::EvenParity;
        else if (p == QLatin1String("O"))
            parity = QSerialPort::OddParity;
        else if (p == QLatin1String("M"))
            parity = QSerialPort::MarkParity;
        else if (p == QLatin1String("S"))
            parity = QSerialPort::SpaceParity;
        else
            ok = false;
    }
    const int bits = ok ? parts[2].trimmed().toInt(&ok) : 0;
    ok = ok && bits >= 5 && bits <= 8;
    QSerialPort::StopBits stop = QSerialPort::OneStop;
    if (ok) {
        const QString s = parts[3].trimmed();
        if (s == QLatin1String("1"))
            stop = QSerialPort::OneStop;
        else if (s == QLatin1String("1.5"))
            stop = QSerialPort::OneAndHalfStop;
        else if (s == QLatin1String("2"))
            stop = QSerialPort::TwoStop;
        else
            ok = false;
    }
    if (!ok)
        throw vb::VbError(vb::errInvalidPropertyValue, QString(), QStringLiteral("NmeaCtl"));
    m_comm.setBaudRate(baud);
    m_comm.setParity(parity);
    m_comm.setDataBits(QSerialPort::DataBits(bits));
    m_comm.setStopBits(stop);
    m_comm.setFlowControl(QSerialPort::NoFlowControl);
}

// Tests a port by opening it for a moment on a separate QSerialPort, so m_comm keeps its name and
// settings. A port with no device, or one held elsewhere, is unavailable without being opened.
bool NmeaCtl::probe(int port) const
{
    const QString device = SerialPortDevice(programFolder(), port);
    if (device.isEmpty() || nmea::portHeldElsewhere(device))
        return false;
    QSerialPort trial;
    trial.setPortName(device);
    if (!trial.open(QIODevice::ReadWrite))
        return false;
    trial.close();
    return true;
}

int NmeaCtl::OpenPort(int port)
{
    // Probe every port; the control's own port is closed first and probed like the others.
    closeComm();
    bool available[LastPort + 1] = {};
    for (int n = FirstPort; n <= LastPort; ++n)
        available[n] = probe(n);

    // Half a sentence from the old port must not be joined to the first bytes of the new one.
    m_splitter.clear();

    // The range tests come first and keep the index inside the table, since a host may put a
    // negative number.
    if (port < FirstPort || port > LastPort || !available[port]) {
        emit CommError(QStringLiteral("Commport not available"));
        setTimerEnabled(false);
        return 0;
    }
    m_comm.setPortName(SerialPortDevice(programFolder(), port));
    try {
        applySettings(m_settings);
    } catch (const vb::VbError&) {
        // the port keeps the last settings it accepted
    }
    m_comm.open(QIODevice::ReadWrite);
    m_comm.clearError();
    setTimerPeriod(m_pollInterval);
    setTimerEnabled(true);
    return port;
}

void NmeaCtl::Poll()
{
    if (m_commPort == 0)
        return;
    readPort();
}

void NmeaCtl::readPort()
{
    // Exceptions stop here: the parser throws on a number out of range, and a timer tick has no
    // caller that could handle it.
    try {
        // The error handler may have closed the port while the timer still ticks.
        if (!m_comm.isOpen())
            return;
        const QByteArray data = m_comm.readAll();
        if (data.isEmpty())
            return;
        m_splitter.feed(QString::fromLatin1(data), [this](QString& s) { sentence(s); });
    } catch (...) {
    }
}

void NmeaCtl::sentence(QString& s)
{
    // The raw text is raised first because the parser edits s in place, taking off the "$" and the
    // checksum.
    if (m_dumpNMEA == 1)
        emit NMEAMsg(s);
    nmea::NMEA_Parse(s, *m_events);
}

// ---- log replay -----------------------------------------------------------------------------

bool NmeaCtl::OpenLogFile(const QString& path)
{
    // A running replay is cut off before the new path is looked at, so an empty path works as a
    // stop request. With no replay running, an empty path changes nothing and still returns true.
    if (m_playing)
        m_log.close();
    if (path.isEmpty())
        return true; // still playing: the next tick finds the file closed and ends the replay
    if (!m_log.open(path)) {
        m_log.close();
        m_playing = false;
        setTimerEnabled(false);
        return false;
    }
    m_playing = true;
    setTimerPeriod(m_pollInterval);
    setTimerEnabled(true);
    return true;
}

void NmeaCtl::PlayLogLine()
{
    QString line;
    // The read fails at the end of the log or after OpenLogFile has closed it. Both sources share
    // the timer, so port polling also rests until OpenPort or OpenLogFile starts it again.
    if (!m_log.readLine(line)) {
        m_log.close();
        m_playing = false;
        setTimerEnabled(false);
        return;
    }
    nmea::Splitter::replayLine(line, [this](QString& s) { sentence(s); });
}

// ---- properties -----------------------------------------------------------------------------

void NmeaCtl::setPlayLogFile(const QString& Filename1)
{
    // The name stays set after a replay ends, so putting it again does nothing; to replay the same
    // file, put an empty text in between. A file that fails to open leaves the property as it was.
    if (Filename1 != m_playLogFile && OpenLogFile(Filename1)) {
        m_playLogFile = Filename1;
        PropertyChanged(QStringLiteral("PlayLogFile"));
    }
}

void NmeaCtl::setCommPort(qint16 CommPort1)
{
    // A put of the port that is open does nothing; 0 is never open, so it always runs the probe.
    if (CommPort1 == m_commPort && m_commPort != 0)
        return;
    // OpenPort closes the current port before it probes, so when the new one fails the old one
    // must be opened again. With port 2 open and 5 unavailable, a put of 5 raises CommError,
    // reopens port 2 and leaves CommPort at 2. If that fails too, CommPort becomes 0.
    if (OpenPort(CommPort1) != 0)
        m_commPort = CommPort1;
    else
        m_commPort = qint16(OpenPort(m_commPort));
    PropertyChanged(QStringLiteral("CommPort"));
}

void NmeaCtl::setDumpNMEA(qint16 DumpNMEA1)
{
    if (DumpNMEA1 == m_dumpNMEA)
        return;
    // A positive number is stored as 1, anything else as 0. The test above compares the number as
    // given, so putting 5 while the value is 1 still reports a change.
    m_dumpNMEA = DumpNMEA1 > 0 ? 1 : 0;
    PropertyChanged(QStringLiteral("DumpNMEA"));
}

void NmeaCtl::setSettings(const QString& New_Settings)
{
    if (New_Settings == m_settings)
        return;
    const bool wasOpen = m_comm.isOpen();
    if (wasOpen)
        closeComm();
    m_settings = New_Settings;
    applySettings(New_Settings); // a rejected text fails to the caller; the port stays closed
    if (wasOpen) {
        m_comm.open(QIODevice::ReadWrite);
        m_comm.clearError();
    }
    PropertyChanged(QStringLiteral("Settings"));
}

void NmeaCtl::setPollInterval(qint16 New_PollInterval)
{
    if (New_PollInterval == m_pollInterval)
        return;
    m_pollInterval = New_PollInterval;
    if (m_timerEnabled) {
        setTimerEnabled(false);
        setTimerPeriod(m_pollInterval);
        setTimerEnabled(true); // the next tick comes one full period later
    } else {
        setTimerPeriod(m_pollInterval);
    }
    PropertyChanged(QStringLiteral("PollInterval"));
}

// ---- methods --------------------------------------------------------------------------------

QString NmeaCtl::NMEA_Parse(const QString& stString)
{
    // The parser cuts up its argument, so it gets a copy. Typed events are raised as for a
    // sentence from the port, but NMEAMsg is not, and an overflow reaches the caller.
    QString text = stString;
    return nmea::NMEA_Parse(text, *m_events);
}

QString NmeaCtl::kLongToDegText(qint32 lLong, const QString& stDirection)
{
    return nmea::kLongToDegText(lLong, stDirection);
}

QString NmeaCtl::kLongToDateTimeText(qint32 lTemp)
{
    return nmea::kLongToDateTimeText(lTemp);
}

QString NmeaCtl::kLongToDateText(qint32 lTemp)
{
    return nmea::kLongToDateText(lTemp);
}

qint32 NmeaCtl::kTextToDegLong(const QString& stInString, const QString& stSign)
{
    QString text = stInString;
    return nmea::kTextToDegLong(text, stSign);
}

qint32 NmeaCtl::kTextToDateLong(const QString& stInText)
{
    return nmea::kTextToDateLong(stInText);
}

// ---- design-time state ----------------------------------------------------------------------

void NmeaCtl::InitProperties()
{
    m_settings = QString::fromLatin1(DefaultSettings);
    m_pollInterval = DefaultPollInterval;
    setTimerPeriod(m_pollInterval);
}

void NmeaCtl::ReadProperties(const ax::PropertyBag& bag)
{
    try {
        // Stored without being checked or sent to the port; OpenPort applies it later. Each
        // property has its own try, so one that cannot be read keeps its current value and does
        // not stop the other.
        m_settings = vb::CStr(bag.ReadProperty(QStringLiteral("Settings"), QString::fromLatin1(DefaultSettings)));
    } catch (...) {
    }
    try {
        m_pollInterval = vb::CInt(bag.ReadProperty(QStringLiteral("PollInterval"), DefaultPollInterval));
        setTimerPeriod(m_pollInterval);
    } catch (...) {
    }
}

void NmeaCtl::WriteProperties(ax::PropertyBag& bag) const
{
    try {
        bag.WriteProperty(QStringLiteral("Settings"), m_settings, QString::fromLatin1(DefaultSettings));
        bag.WriteProperty(QStringLiteral("CommPort"), m_commPort, qint16(1));
        bag.WriteProperty(QStringLiteral("DumpNMEA"), m_dumpNMEA, qint16(0));
        bag.WriteProperty(QStringLiteral("PollInterval"), m_pollInterval, DefaultPollInterval);
    } catch (...) {
    }
}

// ---- face -----------------------------------------------------------------------------------

void NmeaCtl::resizeEvent(QResizeEvent* event)
{
    ax::AxControl::resizeEvent(event);
    // resize() leads to another resize event; the test ends the exchange there, because that event
    // carries the fixed size.
    if (event->size() != QSize(ControlWidth, ControlHeight))
        resize(ControlWidth, ControlHeight);
}

void NmeaCtl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect face((width() - 51) / 2, (height() - 21) / 2, 51, 21);
    p.fillRect(face, QColor(0, 64, 96));
    p.setPen(QColor(240, 240, 200));
    QFont f = font();
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    p.drawText(face, Qt::AlignCenter, QStringLiteral("NMEA"));
}
