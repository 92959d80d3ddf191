#pragma once
// The main window: the station's terminal and the hub the other windows use.
#include <QAction>
#include <QDateTime>
#include <QTimer>

#include "core/RadioLink.h"
#include "forms/Forms.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QStatusBar;
class MSComm;
class RichTextBox;
namespace ax {
class AxControl;
}

namespace core {

class Form1 : public forms::Form {
    Q_OBJECT
public:
    static constexpr const char* FormName = "Form1";
    Form1();
    ~Form1() override;

    void Form_Load() override;
    void Form_Activate() override;
    void Form_Resize() override;
    bool Form_QueryUnload() override;
    void Form_Unload() override;

    // Controls.
    QGroupBox* fraCallsign;
    QLineEdit* txtcallsign;
    QPushButton* cmdConnect;
    QPushButton* cmdDisconnect;
    core::RadioLink* link; // the station's radio link: the serial port and what was last sent
    MSComm* MSComm1;       // the link's serial-port control
    QStatusBar* StatusBar1;
    RichTextBox* Text1;
    RichTextBox* txtSend;
    QPushButton* cmdSend;
    QComboBox* cmbReplay;
    QPushButton* cmdClear;
    QPushButton* cmdFont;
    QLabel* Image1;
    QCheckBox* Check1;
    QCheckBox* Check2;
    QCheckBox* chkcall;
    ax::AxControl* Hyperlink1 = nullptr; // Linkwell.Hyperlink, serving Text1 (created at load)

    // Menus.
    QMenuBar* menuBar;
    QAction* mnuSaveChat;
    QAction* mnuExit;
    QAction* mnuOnline;
    QAction* mnuAway;
    QAction* mnuAddressBook;
    QAction* mnuPOP3Gateway;
    QAction* mnuGatewayLog;
    QAction* mnuGPSTracker;
    QAction* mnuGPSBeacon;
    QAction* mnuHeardList;
    QAction* mnuMCSBridge;
    QAction* mnuCompose;
    QAction* mnuEmailInbox;
    QAction* mnuRemoteGateway;
    QAction* mnuSendPM;
    QAction* mnuPMInbox;
    QAction* mnuBeacon1;
    QAction* mnuBeacon2;
    QAction* mnuBulletin;
    QAction* mnuOptions;
    QAction* mnuQueryStations;
    QAction* mnuClearComms;
    QAction* mnuClearRecall;
    QAction* mnuAbout;
    QAction* mnuUpdates;
    QAction* mnuDonate;

    // The menu's port test: false (after "You must be connected first!") when MSComm1 is closed.
    bool PortTest();

    // How a menu entry shows its window, and whether it runs the port test first.
    enum class Shown { Modeless, Modal };
    enum class Needs { Nothing, OpenPort };
    // Routes a menu entry to a window class: the entry loads the window when needed and shows it.
    // Naming the class (not its name) makes a misspelt window a build error. The routes to the
    // windows of the subsystems are made above them (app/MenuRoutes.cpp) once this window is loaded.
    template <class Window> void route(QAction* entry, Shown shown, Needs needs = Needs::Nothing)
    {
        connect(entry, &QAction::triggered, this, [this, shown, needs] {
            if (needs == Needs::OpenPort && !PortTest())
                return;
            forms::get<Window>().Show(shown == Shown::Modal);
        });
    }

    // The shutdown steps, once: cancel the mail exchanges in flight, close the port, log
    // "Application Closed", unload every window. No window loads again afterwards.
    void Shutdown();
    // How long the shutdown lets what is queued for the radio go out before it closes the port.
    static constexpr int ExitOutputWaitMs = 300;

    // Loads the logo named by setting logopath (the default logo when empty) into Image1; on failure
    // throws vb::VbError and the old logo stays.
    void loadLogo();

    // What the other windows and the wiring ask of the main window, instead of reaching its widgets:
    // a text in panel 1 of the status bar; the Status menu's check marks; whether "See PMs" is ticked;
    // the beacon boxes Check1 (n = 1) and Check2 (n = 2); a colour chosen in the options dialog
    // (keys BackColour, RecallColour, RecallFColour) shown at once.
    void showStatus(const QString& text);
    void setAway(bool away);
    bool seeAllPMs() const;
    bool beaconChecked(int n) const;
    void setBeaconChecked(int n, bool on);
    void showColour(const QString& key, qint32 number);

    // While callsign, commport or baud is not set, the status bar says what is missing and where it
    // is set; once they are, the hint goes (a status text shown since stays).
    void ShowSetupHint();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void buildMenus();
    // The options dialog announces what it saved; the main window shows it.
    void listenTo(class Settings& options);

    QString m_setupHint; // the setup hint last shown
};

// Flashes the main window's taskbar button 500 times when it is loaded and not in front (and once
// more when it is minimized): how the base's requests for attention show.
void FlashIfInBackground();

} // namespace core
