#pragma once
// The "Options" dialog: edits the radio link, chat window, log, e-mail gateway, logo, sound,
// automatic-reply and mailbox keys of setup.ini. It keeps nothing of its own: the load copies every
// key into its control, Save writes them all back, and every reader picks a saved value up at its
// next read.
#include <QColor>
#include <QMap>
#include <QFrame>
#include <functional>
#include <optional>

#include "core/SettingKeys.h"
#include "forms/Forms.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace core {

// A filled box with curved corners showing a colour number (red in the low byte); black until set.
class ColourSwatch : public QFrame {
    Q_OBJECT
public:
    explicit ColourSwatch(QWidget* parent = nullptr);
    qint32 FillColor() const { return m_number; }
    void setFillColor(qint32 number);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    qint32 m_number = 0;
};

class Settings : public forms::Form {
    Q_OBJECT
public:
    static constexpr const char* FormName = "Settings";
    Settings();

    void Form_Load() override;

    // The tabbed control: two rows of four tab buttons over the pages, told to assistive technology
    // as a tab strip of page tabs.
    QWidget* SSTab1;
    int Tab() const;
    void setTab(int index);

    // Comms.
    QLineEdit* txtcallsign;
    QLineEdit* txtCommPort;
    QLabel* lblCommDevice;  // the device the port number opens
    QComboBox* cboDevice;   // serial devices present; choosing one maps the port number to it on Save
    QComboBox* Combo1;
    QLineEdit* txtBaudRate;
    QCheckBox* chkConnect;
    QCheckBox* chkRespond;
    // Text Window.
    QCheckBox* chkrxtime;
    QCheckBox* chktxtime;
    QCheckBox* chkMCSTracker;
    QCheckBox* chkRepeater;
    QCheckBox* chkGPS;
    QPushButton* cmdTXcolour;
    QPushButton* cmdRXColour;
    QPushButton* cmdPMColour;
    QPushButton* cmdBackcolour;
    QPushButton* cmdRecallColour;
    QPushButton* cmdRecallFColour;
    ColourSwatch* Shape1;
    ColourSwatch* Shape2;
    ColourSwatch* Shape3;
    ColourSwatch* Shape4;
    ColourSwatch* Shape5;
    ColourSwatch* Shape6;
    // Log.
    QCheckBox* chkErrorLog;
    QCheckBox* chkLog;
    QLineEdit* txtLogPath;
    QPushButton* cmdOpenPath;
    // Email.
    QCheckBox* chkRelay;
    QCheckBox* chkgatewaylog;
    QLineEdit* txtsmtpserver;
    QLineEdit* username;
    QLineEdit* txtPassword;
    QLineEdit* txtemailreply;
    QLineEdit* txtpop3username;
    QLineEdit* txtpop3password;
    // Graphic Logo.
    QLineEdit* txtLogoPath;
    QPushButton* Command2;
    // Sounds.
    QCheckBox* chkNMA;
    QLineEdit* txtSound1Path;
    QPushButton* cmdSound1Path;
    QCheckBox* chkNPMA;
    QLineEdit* txtSound2Path;
    QPushButton* Command4;
    QCheckBox* chkBeacon;
    QLineEdit* txtSound3Path;
    QPushButton* Command3;
    // Auto Answer.
    QPlainTextEdit* txtAutoReply;
    QCheckBox* chkAutoReply;
    // PM Mail Box.
    QCheckBox* chkSavePM;
    // Below the tabs.
    QPushButton* cmdcheckEmail;
    QPushButton* Command1;

    void Command1_Click();       // Save
    void Combo1_Click();         // the model rule
    void cmdcheckEmail_Click();  // the SMTP test window
    void cboDevice_Click(int index);

    // The colour and file dialogs, replaceable for tests. The colour picker returns no colour when
    // cancelled; the file picker returns the chosen path or empty text.
    using ColourPicker = std::function<std::optional<QColor>(QWidget* parent)>;
    using FilePicker = std::function<QString(QWidget* parent, bool save, const QString& filter)>;
    static void setColourPicker(ColourPicker picker);
    static void setFilePicker(FilePicker picker);

    // The radio models in list order.
    static const QStringList& Models();
    // The keys in the order the load reads them and the order Save writes them.
    static const QStringList& LoadOrder();
    static const QStringList& SaveOrder();

signals:
    // What Save and the colour buttons change, for the main window to show: the callsign saved (before
    // it is written), a colour chosen for the chat view or the recall list (keys BackColour,
    // RecallColour, RecallFColour), and Save done (setup hint and logo to be shown anew).
    void callsignSaved(const QString& callsign);
    void colourChosen(const QString& key, qint32 number);
    void saved();
    // The SMTP test button, with the SMTP boxes as they stand.
    void smtpTestWanted(const QString& server, const QString& user, const QString& password, const QString& reply);

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QMap<int, QString> m_devices; // port number -> serial device chosen, written by Save
    // One key and the control that edits it; the key's kind says how the control shows its value.
    struct Binding {
        const SettingKey* key;
        QWidget* control;
    };
    QList<Binding> m_bindings;
    QButtonGroup* m_tabs;
    QStackedWidget* m_pages;
    bool m_placed = false;

    // The controls of each tab, with their keys bound; each returns its page.
    QWidget* buildCommsTab();
    QWidget* buildTextWindowTab();
    QWidget* buildLogTab();
    QWidget* buildEmailTab();
    QWidget* buildLogoTab();
    QWidget* buildSoundsTab();
    QWidget* buildAutoAnswerTab();
    QWidget* buildMailBoxTab();
    void buildTabControl(const QList<QWidget*>& pages);
    void buildTabs();
    void buildButtons();
    void connectControls();
    void addShortcuts();
    void chainFocus();
    void bind(const SettingKey& key, QWidget* control);

    const Binding& binding(const SettingKey& key) const;
    void loadKey(const Binding& b);
    // Puts a value into the key's control; false when the control cannot take it.
    bool take(const Binding& b, const QString& value);
    QString valueOf(const Binding& b) const;
    void pickColour(ColourSwatch* swatch, const std::function<void(qint32)>& apply);
    void pickFile(QLineEdit* box, bool save, const QString& filter);
    void showCommDevice();
    void fillDevices();
};

} // namespace core
