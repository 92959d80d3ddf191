#pragma once
// The GPS beacon emulator: sends a $GPGGA and a $GPRMC sentence and the GPS message line at a chosen
// interval and on demand, the sentences taken live from a GPS receiver on a serial port (NmeaCtl1)
// or built from fixed co-ordinates.
#include <QDateTime>
#include <QPointer>
#include <QString>

#include <functional>

#include "forms/Forms.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
namespace ax {
class AxControl;
}

namespace gps {

class frmGPStx2 : public forms::Form {
    Q_OBJECT
public:
    static constexpr const char* FormName = "frmGPStx2";
    frmGPStx2();
    ~frmGPStx2() override;

    void Form_Load() override;

    QRadioButton* Option2; // "NMEA from GPS Receiver": live mode
    QRadioButton* Option1; // "NMEA from Fixed Co-Ordinates": fixed mode
    QLineEdit* Text1;      // the current $GPGGA sentence
    QLineEdit* Text2;      // the current $GPRMC sentence
    QLineEdit* txtPort;
    QComboBox* Combo1;
    QLineEdit* txtcallsign;
    QLineEdit* txtMessage;
    QLineEdit* txtLat;
    QLineEdit* txtLong;
    QPushButton* cmdStart;
    QPushButton* cmdStop;
    QPushButton* cmdSendNow;
    QPointer<ax::AxControl> STimer1;  // Brisquel_Timers.STimer; null when it could not be created
    QPointer<ax::AxControl> NmeaCtl1; // Nmea.NmeaCtl; null when it could not be created

    // The buttons' click handlers.
    void cmdStart_Click();
    void cmdStop_Click();
    void cmdSendNow_Click();
    // The timer's Timer event: a timed send.
    void STimer1_Timer();
    // NmeaCtl1's NMEAMsg event: a raw sentence from the GPS receiver.
    void NmeaCtl1_NMEAMsg(const QString& stMsg);
    // Builds the sentences of the fixed co-ordinates into Text1 and Text2.
    void Command1_Click();

    // The clock of the fixed sentences (settable, so a send can be checked byte for byte).
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };

    // True while the emulator runs (Start is disabled).
    bool running() const;

private:
    void start();
    void send();
    void sendAndReport(const QString& where, bool showBox);

    QString m_timerError; // why STimer1 could not be created
    QString m_nmeaError;  // why NmeaCtl1 could not be created
};

} // namespace gps
