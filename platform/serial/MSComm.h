#pragma once
// The serial-port control the radio link relies on (the MSComm contract) over QSerialPort.
//
// Port numbers resolve through SerialPortDevice (PortNames.h). Text goes out and comes in as
// Windows-1252. Events come as OnComm with the reason in CommEvent:
//   2 received (at least RThreshold bytes wait), 1001 break, 1004 framing error, 1006 receive overrun,
//   1008 receive buffer overflow, 1009 parity error, 1010 transmit buffer full, 1011 unexpected error.
// A device that goes away (read or resource error) closes the port at once and emits PortLost.
//
// Output never waits for the device: the bytes join a transmit queue and go out as the device takes
// them, in the order they were sent and each send whole. A device that takes nothing for a while (a
// slow reader, XOFF) holds the queue back; it is not a lost device. Each send gets a ticket;
// OutputWritten(ticket) tells when its last byte has left the device: taken by the device and no
// longer in the driver's own output buffer (its pending output count, watched beside the event loop
// while it holds the send's bytes); OutputDropped(ticket) when the port closed or failed before that.
// A device that cannot tell what it holds counts a send as gone once it took the last byte.
//
// Receiving: the control reads the device through a descriptor of its own. A read that ends inside a
// line starts a gathering run: the device is read again every gatherInterval() milliseconds, without
// a wake-up per byte, for as long as bytes keep coming; each run's bytes raise one receive event.
// A read that ends with CR raises its event at once.
#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QSerialPort>
#include <QString>

#include <deque>
#include <functional>

#include "PortAccess.h"

class QSocketNotifier;
class QTimer;

class MSComm : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool PortOpen READ PortOpen WRITE setPortOpen)
    Q_PROPERTY(int CommPort READ CommPort WRITE setCommPort)
    Q_PROPERTY(QString Settings READ Settings WRITE setSettings)
    Q_PROPERTY(bool DTREnable READ DTREnable WRITE setDTREnable)
    Q_PROPERTY(bool RTSEnable READ RTSEnable WRITE setRTSEnable)
    Q_PROPERTY(int Handshaking READ Handshaking WRITE setHandshaking)
    Q_PROPERTY(int RThreshold READ RThreshold WRITE setRThreshold)
    Q_PROPERTY(int SThreshold READ SThreshold WRITE setSThreshold)
    Q_PROPERTY(int InBufferCount READ InBufferCount WRITE setInBufferCount)
    Q_PROPERTY(int CommEvent READ CommEvent)

public:
    enum Handshake { comNone = 0, comXOnXoff = 1, comRTS = 2, comRTSXOnXOff = 3 };
    enum Event {
        comEvReceive = 2,
        comEventBreak = 1001,
        comEventFrame = 1004,
        comEventOverrun = 1006,
        comEventRxOver = 1008,
        comEventRxParity = 1009,
        comEventTxFull = 1010,
        comEventDCB = 1011,
    };

    explicit MSComm(QObject* parent = nullptr);
    ~MSComm() override;

    // Open state. Opening: 8005 when already open or when another program has the device (another
    // process has it open, its lock file names a running process, or its exclusive flag is set), 8002
    // for a port that does not exist or cannot be opened, 8015 when the device refuses the settings;
    // OpenFault() then says why. While open the device is the port's alone (see PortAccess.h).
    // Closing a closed port does nothing; closing drops what is still queued (OutputDropped for its
    // sends). While a close waits for the output (closeAfterOutput) the port counts as closed; opening
    // it then takes effect once that output has gone: the device is closed and opened again with the
    // settings of that moment, and what is sent meanwhile waits behind the earlier output. A
    // reopening that fails then emits PortLost.
    bool PortOpen() const;
    void setPortOpen(bool open);

    int CommPort() const { return m_commPort; }
    void setCommPort(int port); // 8002 below 1; 8005 while open

    // "speed,parity,data bits,stop bits", e.g. "9600,N,8,1". Error 380 for a text that cannot be one.
    QString Settings() const { return m_settings; }
    void setSettings(const QString& settings);

    bool DTREnable() const { return m_dtr; }
    void setDTREnable(bool on);
    bool RTSEnable() const { return m_rts; }
    void setRTSEnable(bool on);
    int Handshaking() const { return m_handshaking; }
    void setHandshaking(int mode); // 380 outside 0..3
    int RThreshold() const { return m_rThreshold; }
    void setRThreshold(int n);
    int SThreshold() const { return m_sThreshold; }
    void setSThreshold(int n);

    // Queues the text as Windows-1252 bytes and returns at once with the send's ticket (unique in the
    // process, never 0). 8012 when the port is closed. A send that would take the queue past
    // OutBufferLimit is refused whole: it returns 0 and event 1010 follows.
    quint64 Output(const QString& text);
    quint64 OutputBytes(const QByteArray& bytes);
    // Bytes sent and not yet taken by the device.
    int OutBufferCount() const;
    // How many of the bytes the device took it still holds unsent (the driver's pending output
    // count), -1 when it cannot tell. Asked with the open device's descriptor; tests stand in a
    // device that holds its output.
    std::function<int(int fd)> HeldByDevice = driverPendingOutput;
    static int driverPendingOutput(int fd);
    // The most the transmit queue holds.
    qsizetype OutBufferLimit = 16 * 1024 * 1024;

    // Takes no more output and closes the port once everything queued has been taken by the device
    // and has left the device's own buffer. A device that takes nothing for WriteStallMs is closed all
    // the same, dropping the rest.
    void closeAfterOutput();
    int WriteStallMs = 10000;
    // Takes no more output, gives what is queued up to ms to go out (waiting for the device on this
    // thread, for the end of the program), then closes.
    void closeWithin(int ms);
    // Every character received so far, emptying the buffer. 8012 when the port is closed.
    QString Input();
    // Bytes received and not yet read; setting 0 discards them.
    int InBufferCount() const;
    void setInBufferCount(int n);

    int CommEvent() const { return m_commEvent; }
    // The device name the port number resolved to at the last open.
    QString DeviceName() const { return m_device; }
    // Why the last opening failed; None after one that succeeded, or when the port number names no
    // device at all.
    const serial::PortFault& OpenFault() const { return m_fault; }

    // Raises OnComm with the given reason (the control's own events go through here).
    void raiseEvent(int commEvent);

    // How long received bytes are gathered before their event is raised (milliseconds, default 10;
    // 0 raises an event for every read of the device).
    int gatherInterval() const { return m_gatherMs; }
    void setGatherInterval(int ms) { m_gatherMs = qMax(0, ms); }

signals:
    void OnComm();
    // The device went away or failed; the port is closed already.
    void PortLost(const QString& description);
    // The send's last byte has left the device.
    void OutputWritten(quint64 ticket);
    // The port closed or failed before the send's last byte had left the device.
    void OutputDropped(quint64 ticket);

private:
    // The device's side of opening and closing; closeDevice drops the queued output, and what the
    // device still holds, unless told not to.
    void openDevice();
    void closeDevice(bool dropOutput = true);
    // The device of the port number; 8002 (with the fault Missing) when it is not there.
    QString existingDevice();
    // Drops the queued output up to that byte count: OutputDropped for each send it ends.
    void dropUntil(quint64 end);
    // The close that waited for the output (drained: it has all left the device), and the
    // reopening asked for meanwhile.
    void finishClose(bool drained);
    // A close begins: the port counts as closed, takes no more output and receives nothing more.
    void stopTaking();
    // Open and not waiting to close: settings reach the device at once.
    bool live() const;
    // The device failed: close at once and emit PortLost.
    void lose(QSerialPort::SerialPortError error);
    // Hands the device what it takes now, reports the sends it completed, and closes when a close
    // waits for this output.
    void writeQueued();
    void watchOutput(bool deviceFull);
    // Reports the sends whose last byte has left the device (all that it took, when it says it holds
    // nothing or cannot tell), and watches the device while it holds the rest of what it took.
    bool reportSent(bool drained = false);
    bool outputLeftDevice();
    void applySettings();
    void applyLines();
    void onError(int error);
    void checkLineCounters();

    QSerialPort* m_port;
    int m_commPort = 1;
    QString m_settings = QStringLiteral("9600,N,8,1");
    bool m_dtr = false;
    bool m_rts = false;
    int m_handshaking = comNone;
    int m_rThreshold = 0;
    int m_sThreshold = 0;
    int m_commEvent = 0;
    QString m_device;
    serial::PortFault m_fault;
    serial::PortLock m_lock;
    QString lostReason(QSerialPort::SerialPortError error) const;

    // The transmit queue: whole sends in order; the first one may be partly written.
    struct Ticket {
        quint64 ticket;
        quint64 end; // the send is written once this many bytes were taken
    };
    std::deque<QByteArray> m_out;
    qsizetype m_outHead = 0;     // bytes of m_out.front() already taken
    quint64 m_queued = 0;        // every byte queued since the control was made
    quint64 m_written = 0;       // every byte the device took or a close dropped
    std::deque<Ticket> m_tickets;
    QSocketNotifier* m_writable = nullptr;
    QTimer* m_outputTimer;        // a retry after a full device, and the watch of a pending close
    QTimer* m_drainTimer;         // the watch of a device that holds bytes of a taken send
    bool m_draining = false;      // the device held bytes of a taken send when last asked
    enum class Closing { No, AfterOutput, ThenReopen };
    Closing m_closing = Closing::No;
    quint64 m_closeAt = 0;        // a pending close happens once this many bytes were taken
    QElapsedTimer m_lastProgress; // the device last took a byte (or its buffer shrank)
    int m_lastOutQ = 0;

    bool m_lost = false;
    quint64 m_bytesRead = 0; // every byte Input has handed out
    bool m_haveCounters = false;
    bool m_noCounters = false; // the open device keeps no error counters
    int m_counters[5] = {};

    // The receive side (MSComm.cpp, "Receiving").
    bool openReader();
    void closeReader();
    bool readDevice(bool notified);
    void onReadable();
    void onGatherTick();
    void deliver();
    int m_readFd = -1;
    class QSocketNotifier* m_readNotifier = nullptr;
    class QTimer* m_gatherTimer = nullptr;
    QByteArray m_received; // read from the device, not yet handed out by Input
    bool m_delivering = false;
    int m_gatherMs = 10;
};
