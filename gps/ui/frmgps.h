#pragma once
// The "DSTAR GPS Tracker" window: the last decoded $GPGGA data and GPS message line, the table of
// positions heard (while "Save to Tracker" is ticked), and a web view for the map and the callsign
// database. Position capture loads it hidden; the web view is only made when the window is first
// shown, so a station that never opens the tracker runs no browser.
#include <QString>
#include <QUrl>

#include "data/ReportListForm.h"
#include "gps/PositionFormats.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QWebEngineView;

namespace gps {

class frmgps : public data::ReportListForm {
    Q_OBJECT
public:
    static constexpr const char* FormName = "frmgps";
    frmgps();

    void Form_Load() override;
    void Form_Unload() override;
    void Form_Resize() override;

    // "Last received $GPGGA data".
    QLineEdit* Text1;       // "UTC Time"
    QLineEdit* Text2;       // "# of Sats used"
    QLineEdit* Text3;       // "Latitude"
    QLineEdit* Text4;       // "Longitude"
    QLineEdit* Text5;       // "Altitude"
    QLineEdit* txtcallsign; // "Call Sign"
    QLineEdit* txtMessage;  // "Message"
    QCheckBox* chkRecToDB;  // "Save to Tracker"
    QPushButton* cmdMaps;
    QPushButton* cmdPurge;
    QRadioButton* optMaps;
    QRadioButton* optQRZ;
    // ListView1 and Adodc1 (the list) come with the list window; the tracker's store (gps::tracker())
    // keeps Adodc2 and the position texts.
    QStatusBar* StatusBar1;
    QWebEngineView* WebBrowser1 = nullptr; // made when the window is first shown

    // Reloads the list from the table (throws vb::VbError on failure).
    void Populate();

    // What position capture reports.
    void showDecoded(const NmeaDisplay& shown);
    void showMessageLine(const QString& callsign, const QString& message);
    void showStatus(const QString& text);
    // A position was stored: the list is reloaded.
    void positionStored();

    void cmdMaps_Click();
    void cmdPurge_Click();
    void ListView1_DblClick();

    // The address the web view shows (or will show once it is made).
    QUrl browserAddress() const { return m_address; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    void navigate(const QUrl& address);
    void placeBrowser();

    QUrl m_address;
    QWidget* m_top;       // everything above the web view
    QWidget* m_blank;     // stands where the web view goes until it is made, or instead of it where it cannot start
};

} // namespace gps
