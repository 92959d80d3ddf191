#pragma once
// NmeaCtl: reads NMEA 0183 sentences from a serial port or replays a recorded log, raises each raw
// sentence (NMEAMsg, when DumpNMEA is 1) and the typed navigation events parsed from it.
#include <QSerialPort>
#include <QString>
#include <QTimer>
#include <memory>

#include "Ax.h"
#include "NmeaParse.h"
#include "NmeaSplitter.h"

class NmeaCtl : public ax::AxControl {
    Q_OBJECT
    Q_PROPERTY(QString PlayLogFile READ PlayLogFile WRITE setPlayLogFile)
    Q_PROPERTY(qint16 CommPort READ CommPort WRITE setCommPort)
    Q_PROPERTY(qint16 DumpNMEA READ DumpNMEA WRITE setDumpNMEA)
    Q_PROPERTY(QString Settings READ Settings WRITE setSettings)
    Q_PROPERTY(qint16 PollInterval READ PollInterval WRITE setPollInterval)

public:
    static constexpr const char* DefaultSettings = "4800,N,8,1";
    static constexpr qint16 DefaultPollInterval = 250;

    explicit NmeaCtl(QWidget* parent = nullptr);
    ~NmeaCtl() override;

    // The folder whose setup.ini maps port numbers to devices (section [Ports], keys comN): the one
    // set here, else the application object's property "programFolder", else the program's folder.
    static void setProgramFolder(const QString& folder);
    static QString programFolder();

    QString PlayLogFile() const { return m_playLogFile; }
    void setPlayLogFile(const QString& Filename1);
    qint16 CommPort() const { return m_commPort; }
    void setCommPort(qint16 CommPort1);
    qint16 DumpNMEA() const { return m_dumpNMEA; }
    void setDumpNMEA(qint16 DumpNMEA1);
    QString Settings() const { return m_settings; }
    void setSettings(const QString& New_Settings);
    qint16 PollInterval() const { return m_pollInterval; }
    void setPollInterval(qint16 New_PollInterval);

    Q_INVOKABLE void Poll();
    Q_INVOKABLE QString NMEA_Parse(const QString& stString);
    Q_INVOKABLE QString kLongToDegText(qint32 lLong, const QString& stDirection);
    Q_INVOKABLE QString kLongToDateTimeText(qint32 lTemp);
    Q_INVOKABLE QString kLongToDateText(qint32 lTemp);
    Q_INVOKABLE qint32 kTextToDegLong(const QString& stInString, const QString& stSign);
    Q_INVOKABLE qint32 kTextToDateLong(const QString& stInText);

    void InitProperties() override;
    void ReadProperties(const ax::PropertyBag& bag) override;
    void WriteProperties(ax::PropertyBag& bag) const override;

    // The tick of the poll/replay timer (exposed so a host or test can drive it).
    void tick();
    bool isTicking() const { return m_timer.isActive(); }
    bool isReplaying() const { return m_playing; }
    int tickInterval() const { return m_timer.interval(); }

signals:
    void NMEAMsg(const QString& stMsg);
    void Position(qint32 Latitude, qint32 Longitude);
    void Waypoint(qint32 Latitude, qint32 Longitude, const QString& Nameof);
    void Depth(float DepthBelowTranducer);
    void VMG(float VMGW);
    void Heading(float Course, const QString& Quality);
    void WindApparent(float ApparentAngle, float ApparentSpeed);
    void WindTrue(float TrueAngle, float TrueSpeed);
    void Velocity(float Speed);
    void CommError(const QString& stMsg);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class Events;

    int OpenPort(int port);
    bool probe(int port) const;
    void closeComm();
    void applySettings(const QString& text); // throws 380 for a text the port rejects
    bool OpenLogFile(const QString& path);
    void PlayLogLine();
    void readPort();
    void sentence(QString& s);
    void setTimerEnabled(bool on);
    void setTimerPeriod(int ms);

    QString m_settings = QString::fromLatin1(DefaultSettings);
    qint16 m_commPort = 0;
    qint16 m_dumpNMEA = 0;
    QString m_playLogFile;
    qint16 m_pollInterval = DefaultPollInterval;

    QSerialPort m_comm;            // Comm1
    QTimer m_timer;                // Timer1
    bool m_timerEnabled = false;
    int m_timerPeriod = 0;
    nmea::Splitter m_splitter;     // the receive buffer
    nmea::LogReader m_log;
    bool m_playing = false;
    std::unique_ptr<Events> m_events;
};
