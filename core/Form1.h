#pragma once
// The main window: the station's terminal and the hub the other windows use.
#include <QDateTime>
#include <QTimer>

#include "RadioLink.h"
#include "forms/Forms.h"

class QAction;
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
namespace data {
class Adodc;
}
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
    core::RadioLink* link; // owns the serial port and what was last sent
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
    QTimer* Timer1;
    data::Adodc* Adodc2; // the e-mail inbox and the POP3 gateway's queue, in turn
    data::Adodc* Adodc3; // the gateway log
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
    // Loads (when needed) and shows a window by name; nothing happens for a window not built in.
    void ShowWindow(const QString& name, bool modal);

    // The shutdown steps: close the port, log "Application Closed", unload every window.
    void Shutdown();
    // How long the shutdown lets what is queued for the radio go out before it closes the port.
    static constexpr int ExitOutputWaitMs = 300;

    // Loads the logo named by setting logopath (the default logo when empty) into Image1; on failure
    // throws vb::VbError and the old logo stays.
    void loadLogo();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void buildMenus();
    bool m_shuttingDown = false;
};

} // namespace core
