#pragma once
// The beacon windows, and what they share with the bulletin editor: a multi-line text box whose
// text keeps its line breaks as CR LF, and a status bar with numbered text panels.
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>

#include "core/SettingKeys.h"
#include "forms/Forms.h"
#include "forms/PanelStatusBar.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
namespace ax {
class AxControl;
}
namespace data {
class Adodc;
}

namespace station {

// A multi-line text box. Text() gives the text with its line breaks as CR LF (a line break typed by
// the user, or a CR LF of text put in); a lone LF put in stays a lone LF inside its line.
class TextBox : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TextBox(QWidget* parent = nullptr);
    QString Text() const;
    void setText(const QString& text);

protected:
    // Tab never types a TAB here: it moves the focus out, as Ctrl+Tab does.
    bool event(QEvent* e) override;
};

// ---------------------------------------------------------------------------------------------
// The two beacon windows: one design, told once here; BeaconKind holds what differs between them.

struct BeaconKind {
    QString caption;      // "Beacon 1"
    const core::SettingKey* intervalKey; // bInterval
    const core::SettingKey* outputKey;   // output
    const core::SettingKey* headerKey;   // bHeader
    QString table;        // Beacon1
    QString column;       // Beacon1text
    int box;              // the main window's beacon box: 1 (Check1) or 2 (Check2)
    bool ticksBoxFirst;   // Beacon 1 ticks its box right after the checks; Beacon 2 as the last step
    bool soundFirst;      // Beacon 2 plays the sound before the first send
    bool closeRefusedWhileRunning; // Beacon 1 refuses Close while it runs; Beacon 2 hides and goes on
};

class BeaconWindow : public forms::Form {
    Q_OBJECT
public:
    BeaconWindow(const char* formName, const BeaconKind& kind);
    ~BeaconWindow() override;

    void Form_Load() override;
    void Form_Activate() override;

    TextBox* Text1;
    QLineEdit* txtInterval;
    QLineEdit* txtBulletinHeader;
    QCheckBox* chkOutput;
    QPushButton* cmdStart;
    QPushButton* cmdStop;
    QPushButton* Command3;
    forms::PanelStatusBar* StatusBar1;
    data::Adodc* Adodc1;
    QPointer<ax::AxControl> MTimer1; // Brisquel_Timers.MTimer; null when it could not be created

    int counter = 0; // beacons sent since the load or the last Start

    // The buttons' click handlers.
    void cmdStart_Click();
    void cmdStop_Click();
    void Command3_Click();
    // The timer's Timer event: a timed send.
    void MTimer1_Timer();

    // True while the beacon runs (its Start button is disabled).
    bool running() const;
    // True while a press of Start is under way (the main window's box does not press it again).
    bool startUnderWay() const { return m_starting; }

private:
    void start();
    void SendBeacon();
    void echoBeacon(const QString& line);
    void writeIntervalAndOutput();
    // The main window's beacon box of this beacon.
    bool boxChecked() const;
    void setBoxChecked(bool on) const;

    const BeaconKind m_kind;
    bool m_starting = false;
    QString m_timerError; // why MTimer1 could not be created
};

// The main window's boxes Check1 ("Beacon 1") and Check2 ("Beacon 2"): on every change of the value,
// a clear box presses Stop of its beacon window, a ticked one presses Start unless a press of that
// Start is under way.
void Check1_Click();
void Check2_Click();

// The main window's Disconnect test: true when Beacon 1 or Beacon 2 runs (both windows are loaded).
bool BeaconRunning();

} // namespace station
