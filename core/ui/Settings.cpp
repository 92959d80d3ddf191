/*
 * Builds the options dialog, fills it from the stored settings and writes the values back when the
 * user saves. The constructor creates eight pages, whose builders bind controls to setting keys;
 * loading and saving then walk two key lists and find the control through these bindings, with the
 * kind of the key deciding how text turns into a control's state and back. Serial devices are
 * handled apart from the bindings: choices are collected per port number in m_devices and written
 * on Save after the other values. Signals carry the callsign, some colours, the SMTP test and the
 * finished save to the outside. The pages must be built before the tab strip, the connections and
 * the focus chain, and everything must be connected before Form_Load runs.
 */
#include "Settings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QShortcut>
#include <QStyle>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <span>

#include "Chat.h"
#include "Convert.h"
#include "core/SettingKeys.h"
#include "core/SettingsStore.h"
#include "VbError.h"
#include "program/App.h"
#include "forms/Accessible.h"
#include "forms/MsgBox.h"
#include "forms/RichTextBox.h"
#include "serial/PortNames.h"

namespace core {

KESTRUNE_REGISTER_FORM(Settings)

namespace {

// Index of the email page in the constructor's page list, counted from zero: Comms 0, Text Window
// 1, Log 2, Email 3. setTab compares against it to show the SMTP button, so it has to follow a
// change in the page order.
constexpr int EmailTab = 3;
// Save puts the callsign into the main window once the automatic-reply flag is written.
constexpr int CallsignStep = keys::chkAutoReply.options.save + 1;

// Holds the replacement for the colour dialog in one static, created at first use and shared by
// every instance of the dialog. While it is empty, pickColour opens Qt's own dialog.
Settings::ColourPicker& colourPicker()
{
    static Settings::ColourPicker picker;
    return picker;
}

// Works like colourPicker, but for pickFile: an empty function means that Qt's file dialogs are
// used.
Settings::FilePicker& filePicker()
{
    static Settings::FilePicker picker;
    return picker;
}

// Gives the text shown after a failed save. An error with the description "A" and the source "B"
// reads "A: B"; without a source the colon is left out too.
QString reasonOf(const vb::VbError& e)
{
    return e.source().isEmpty() ? e.description() : e.description() + QStringLiteral(": ") + e.source();
}

// A "..." button that picks the file of the box beside it; what it picks is its tooltip and its name.
QPushButton* pickerButton(const char* name, QWidget* parent, const QString& picks)
{
    auto* b = new QPushButton(QStringLiteral("..."), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(picks);
    b->setAccessibleName(picks);
    // The width follows the font, with 24 pixels added for the button's edges, so the three dots
    // stay readable at larger font sizes without the button taking the room of the path box.
    b->setFixedWidth(b->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24);
    return b;
}

QCheckBox* checkBox(const QString& caption, const char* name, QWidget* parent, const QString& tip = QString())
{
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(QString::fromLatin1(name));
    if (!tip.isEmpty())
        c->setToolTip(tip);
    return c;
}

QLineEdit* lineEdit(const char* name, QWidget* parent, const QString& tip = QString())
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    if (!tip.isEmpty())
        e->setToolTip(tip);
    return e;
}

// A path box with its "..." picker button on one row.
QHBoxLayout* pathRow(QLineEdit* box, QPushButton* button)
{
    auto* row = new QHBoxLayout;
    row->addWidget(box, 1);
    row->addWidget(button);
    return row;
}

// Wrapping matters because the dialog takes its fixed size from the layout: a long note on one
// line would widen every page.
QLabel* wrappedLabel(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    return l;
}

// A frame without a caption around a page's controls.
QGroupBox* plainFrame(QWidget* parent)
{
    auto* g = new QGroupBox(parent);
    return g;
}

} // namespace

// ---- colour swatch ---------------------------------------------------------------------------

ColourSwatch::ColourSwatch(QWidget* parent)
    : QFrame(parent)
{
    setFixedSize(44, 22);
}

// The number is kept as it was given and becomes a colour only while painting, so loading and
// saving a colour brings back the same number without a conversion in between.
void ColourSwatch::setFillColor(qint32 number)
{
    m_number = number;
    update();
}

void ColourSwatch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(palette().color(QPalette::Mid), 1));
    p.setBrush(ColourFromNumber(m_number));
    // A pen one pixel wide is centred on the path it draws. Moving the rectangle in by half a
    // pixel on each side keeps the outline inside the widget: across the width of 44 it runs from
    // 0.5 to 43.5.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

// ---- the dialog ------------------------------------------------------------------------------

const QStringList& Settings::Models()
{
    // These texts serve as the entries of the list, as the stored value and in the baud rate rule
    // of Combo1_Click. A stored model is looked up by its exact text, so after a change of
    // spelling here the old value would no longer be found and the default would be shown.
    static const QStringList m = {
        QStringLiteral("IC-91/92"), QStringLiteral("IC-E91/92"), QStringLiteral("IC-V92/U92"), QStringLiteral("ID-800H"),
        QStringLiteral("IC-2820"), QStringLiteral("IC-2820H"), QStringLiteral("IC-E2820"),
    };
    return m;
}

namespace {

// Reduces the keys to their names and keeps the order of the list it is given.
QStringList namesOf(std::span<const SettingKey* const> order)
{
    QStringList names;
    for (const SettingKey* k : order)
        names << k->key();
    return names;
}

} // namespace

// Gives the names in the order in which Form_Load reads the keys, since both use the same list.
// The names are built once and then shared.
const QStringList& Settings::LoadOrder()
{
    static const QStringList k = namesOf(keys::optionsLoad);
    return k;
}

// The counterpart for saving: the names follow the list that Command1_Click walks. The serial
// devices are not part of it, because their key names depend on the port numbers chosen.
const QStringList& Settings::SaveOrder()
{
    static const QStringList k = namesOf(keys::optionsSave);
    return k;
}

// The function applies to dialogs already open as well as to later ones, because it is looked up
// at each click. Passing an empty function brings Qt's colour dialog back.
void Settings::setColourPicker(ColourPicker picker)
{
    colourPicker() = std::move(picker);
}

// The function receives the dialog, whether the file is to be saved, and the filter; it returns
// the path, or an empty string when nothing was chosen.
void Settings::setFilePicker(FilePicker picker)
{
    filePicker() = std::move(picker);
}

Settings::Settings()
    : forms::Form(QString::fromLatin1(FormName))
{
    setWindowTitle(QStringLiteral("Options"));
    // A fixed dialog: a title bar with a close button, no minimize or maximize.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    // The pages in tab order (the braces build them in this order).
    const QList<QWidget*> pages{buildCommsTab(),  buildTextWindowTab(), buildLogTab(),        buildEmailTab(),
                                buildLogoTab(),   buildSoundsTab(),     buildAutoAnswerTab(), buildMailBoxTab()};
    // The order of these calls counts. buildButtons puts SSTab1 into the layout, chainFocus needs
    // the tab buttons and the controls of every page, and setTab shows or hides cmdcheckEmail,
    // which buildButtons creates.
    buildTabControl(pages);
    buildButtons();
    connectControls();
    addShortcuts();
    chainFocus();
    setTab(0);
}

// Stores the address of the key, and binding later compares addresses. The key must therefore be
// the same object that the load and save lists point to, and it has to outlive the dialog; an
// equal copy would not be found.
void Settings::bind(const SettingKey& key, QWidget* control)
{
    m_bindings.append({&key, control});
}

// Combo1 and cboDevice stay empty here; Form_Load fills them. cboDevice gets no binding, because a
// device belongs to the port number typed beside it and not to one fixed key.
QWidget* Settings::buildCommsTab()
{
    auto* comms = new QWidget;
    txtcallsign = lineEdit("txtcallsign", comms, QStringLiteral("your call sign here"));
    txtCommPort = lineEdit("txtCommPort", comms, QStringLiteral("Comm port your radio is connected to"));
    // Room for about six digits plus 16 pixels for the frame, measured in the current font. It is
    // a maximum width only and does not limit how many characters can be typed.
    txtCommPort->setMaximumWidth(txtCommPort->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 6 + 16);
    lblCommDevice = new QLabel(comms);
    lblCommDevice->setObjectName(QStringLiteral("lblCommDevice"));
    lblCommDevice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    cboDevice = new QComboBox(comms);
    cboDevice->setObjectName(QStringLiteral("cboDevice"));
    cboDevice->setToolTip(QStringLiteral("The device the comm port number opens: type its path, or choose one of the "
                                         "serial devices of this computer"));
    // Any path may be typed, listed or not; what is typed stays as typed: no completion from the list,
    // and Return neither adds an entry nor replaces the text with a listed one.
    cboDevice->setEditable(true);
    cboDevice->setCompleter(nullptr);
    cboDevice->setInsertPolicy(QComboBox::NoInsert);
    cboDevice->setDuplicatesEnabled(true);
    // The box takes its width from the 24 characters set below and not from its longest entry.
    // Names of serial adapters can be very long and would otherwise stretch the whole dialog.
    cboDevice->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cboDevice->setMinimumContentsLength(24);
    Combo1 = new QComboBox(comms);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setToolTip(QStringLiteral("Choose your model or select for the correct baud rate"));
    Combo1->setMinimumContentsLength(10);
    txtBaudRate = lineEdit("txtBaudRate", comms, QStringLiteral("Auto selected baud rate"));
    txtBaudRate->setMaximumWidth(txtBaudRate->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 8 + 16);
    chkConnect = checkBox(QStringLiteral("Auto connect on startup"), "chkConnect", comms,
                          QStringLiteral("Auto Connect will start the application then auto connect to radio..."));
    chkRespond = checkBox(QStringLiteral("Auto respond to station query requests"), "chkRespond", comms);
    auto* frame = plainFrame(comms);
    auto* form = new QFormLayout(frame);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->addRow(forms::caption(QStringLiteral("My Callsign / Gateway"), txtcallsign, frame), txtcallsign);
    auto* portRow = new QHBoxLayout;
    portRow->addWidget(txtCommPort);
    portRow->addWidget(lblCommDevice, 1);
    form->addRow(forms::caption(QStringLiteral("Comm Port"), txtCommPort, frame), portRow);
    form->addRow(forms::caption(QStringLiteral("Serial device"), cboDevice, frame), cboDevice);
    form->addRow(forms::caption(QStringLiteral("Radio model"), Combo1, frame), Combo1);
    auto* baudRow = new QHBoxLayout;
    baudRow->addWidget(txtBaudRate);
    baudRow->addStretch();
    form->addRow(forms::caption(QStringLiteral("Baud Rate"), txtBaudRate, frame), baudRow);
    form->addRow(chkConnect);
    form->addRow(chkRespond);
    auto* l = new QVBoxLayout(comms);
    l->addWidget(frame);
    l->addStretch();
    bind(keys::callsign, txtcallsign);
    bind(keys::commport, txtCommPort);
    bind(keys::model, Combo1);
    bind(keys::baud, txtBaudRate);
    bind(keys::AutoConnect, chkConnect);
    bind(keys::QueryRespond, chkRespond);
    return comms;
}

// The bindings of the colours go to the swatches and not to the buttons: the swatch holds the
// number that is loaded and saved, while the button just opens the colour dialog for it.
QWidget* Settings::buildTextWindowTab()
{
    auto* text = new QWidget;
    chkrxtime = checkBox(QStringLiteral("RX Time Stamp"), "chkrxtime", text,
                         QStringLiteral("A time stamp will be shown in the main window before each line of received text"));
    chktxtime = checkBox(QStringLiteral("TX Time Stamp"), "chktxtime", text,
                         QStringLiteral("A time stamp will be shown in the main window before each line of sent text"));
    chkMCSTracker = checkBox(QStringLiteral("Capture GPS data to Tracker / MCS Bridge"), "chkMCSTracker", text,
                             QStringLiteral("This needs to be enabled for the GPS tracker and MCS Bridge to work."));
    chkRepeater = checkBox(QStringLiteral("Optimize for Re-Generation Nodes (Repeaters) "), "chkRepeater", text,
                           QStringLiteral("If enabled this will filter out the tail end of messages returned by a Regeneration Node "));
    chkGPS = checkBox(QStringLiteral("Filter GPS data ($) from main window"), "chkGPS", text,
                      QStringLiteral("If selected then any data starting with $ will be filtered from the main window"));
    auto colourButton = [text](const QString& caption, const char* name, const QString& tip) {
        auto* b = new QPushButton(caption, text);
        b->setObjectName(QString::fromLatin1(name));
        if (!tip.isEmpty())
            b->setToolTip(tip);
        return b;
    };
    cmdTXcolour = colourButton(QStringLiteral("TX Colour"), "cmdTXcolour", QStringLiteral("The colour of your typed text in the main window"));
    cmdRXColour = colourButton(QStringLiteral("RX Colour"), "cmdRXColour", QStringLiteral("The colour of received text in the main window"));
    cmdPMColour = colourButton(QStringLiteral("PM Colour"), "cmdPMColour", QStringLiteral("The colour of recevied Private Messages"));
    cmdBackcolour = colourButton(QStringLiteral("Back Colour"), "cmdBackcolour", QString());
    cmdRecallColour = colourButton(QStringLiteral("Recall Back Colour"), "cmdRecallColour", QString());
    cmdRecallFColour = colourButton(QStringLiteral("Recall Fore Colour"), "cmdRecallFColour", QString());
    // The array holds the addresses of the members, so the loop can create the swatches and assign
    // them in one go. Their order must match that of the buttons array further down, which pairs
    // them by index.
    ColourSwatch** swatches[] = {&Shape1, &Shape2, &Shape3, &Shape4, &Shape5, &Shape6};
    for (int i = 0; i < 6; ++i) {
        *swatches[i] = new ColourSwatch(text);
        (*swatches[i])->setObjectName(QStringLiteral("Shape%1").arg(i + 1));
    }
    auto* options = new QGroupBox(QStringLiteral("Options"), text);
    auto* ol = new QVBoxLayout(options);
    ol->addWidget(chkrxtime);
    ol->addWidget(chktxtime);
    ol->addStretch();
    auto* filter = new QGroupBox(QStringLiteral("Filter"), text);
    auto* fl = new QVBoxLayout(filter);
    fl->addWidget(chkMCSTracker);
    fl->addWidget(chkRepeater);
    fl->addWidget(chkGPS);
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(options);
    boxes->addWidget(filter, 1);

    auto* colours = new QGridLayout;
    QPushButton* buttons[] = {cmdTXcolour, cmdRXColour, cmdPMColour, cmdBackcolour, cmdRecallColour, cmdRecallFColour};
    for (int i = 0; i < 6; ++i) {
        // Buttons 0 to 2 go to column 0 and buttons 3 to 5 to column 3, with the swatch one column
        // to the right. For i = 4 this gives row 1, column 3 for the button and column 4 for its
        // swatch; column 2 stays empty as the gap between the two blocks.
        const int column = (i / 3) * 3;
        colours->addWidget(buttons[i], i % 3, column);
        colours->addWidget(*swatches[i], i % 3, column + 1);
    }
    colours->setColumnMinimumWidth(2, 24);
    colours->setColumnStretch(0, 1);
    colours->setColumnStretch(3, 1);
    auto* l = new QVBoxLayout(text);
    l->addLayout(boxes);
    l->addSpacing(6);
    l->addLayout(colours);
    l->addStretch();
    bind(keys::rxtime, chkrxtime);
    bind(keys::txtime, chktxtime);
    bind(keys::MCSTracker, chkMCSTracker);
    bind(keys::regennode, chkRepeater);
    bind(keys::gps, chkGPS);
    bind(keys::TXcolour, Shape1);
    bind(keys::RXcolour, Shape2);
    bind(keys::PMcolour, Shape3);
    bind(keys::BackColour, Shape4);
    bind(keys::RecallColour, Shape5);
    bind(keys::RecallFColour, Shape6);
    return text;
}

// Both the check box and the path are bound on their own: switching the log off keeps the path,
// and the path box stays editable while the log is off.
QWidget* Settings::buildLogTab()
{
    auto* log = new QWidget;
    chkErrorLog = checkBox(QStringLiteral("Enable Error Logging"), "chkErrorLog", log, QStringLiteral("Capture any errors to a log file.."));
    chkLog = checkBox(QStringLiteral("Enable Main Window Logging"), "chkLog", log,
                      QStringLiteral("Everything sent to the main window will be recorded in a file"));
    txtLogPath = lineEdit("txtLogPath", log, QStringLiteral("Location of main window log file"));
    // The box has no caption of its own: it belongs to the logging box above it.
    forms::nameAfter(txtLogPath, QStringLiteral("Main window log file"));
    cmdOpenPath = pickerButton("cmdOpenPath", log, QStringLiteral("Choose the main window log file"));
    auto* l = new QVBoxLayout(log);
    l->addWidget(chkErrorLog);
    l->addWidget(chkLog);
    // The log file box sits under its check box's caption.
    QHBoxLayout* row = pathRow(txtLogPath, cmdOpenPath);
    // The indent is the width of the check mark plus its gap to the text, taken from the current
    // style, so the box stays lined up when the style changes.
    row->setContentsMargins(style()->pixelMetric(QStyle::PM_IndicatorWidth)
                                + style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing), 0, 0, 0);
    l->addLayout(row);
    l->addStretch();
    bind(keys::ErrorLog, chkErrorLog);
    bind(keys::logenable, chkLog);
    bind(keys::logpath, txtLogPath);
    return log;
}

// The two frames are separate form layouts, so their label columns would be sized independently;
// the loop near the end brings them to one width.
QWidget* Settings::buildEmailTab()
{
    auto* email = new QWidget;
    chkRelay = checkBox(QStringLiteral("Enable Email Gateway"), "chkRelay", email,
                        QStringLiteral("Enables the email gateway on your pc and allows other Kestrune users to relay email via your radio/pc"));
    chkgatewaylog = checkBox(QStringLiteral("Enable Gateway Log"), "chkgatewaylog", email,
                             QStringLiteral("If enabled all emails sent through this gateway will be recorded in the Email Gateway Log (Not Email Body)"));
    txtsmtpserver = lineEdit("txtsmtpserver", email);
    username = lineEdit("username", email);
    txtPassword = lineEdit("txtPassword", email);
    forms::setPasswordBox(txtPassword);
    txtemailreply = lineEdit("txtemailreply", email,
                             QStringLiteral("When sending an email, this is your email address so the recipient can reply to you"));
    txtpop3username = lineEdit("txtpop3username", email);
    txtpop3password = lineEdit("txtpop3password", email);
    forms::setPasswordBox(txtpop3password);
    auto* outbound = new QGroupBox(QStringLiteral(" Email Outbound Gateway "), email);
    outbound->setToolTip(QStringLiteral("Allow RF users to relay emails through your RF to Internet connection"));
    auto* of = new QFormLayout(outbound);
    of->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    of->addRow(chkRelay);
    of->addRow(chkgatewaylog);
    of->addRow(forms::caption(QStringLiteral("Smtp Server"), txtsmtpserver, outbound), txtsmtpserver);
    of->addRow(forms::caption(QStringLiteral("Username"), username, outbound), username);
    of->addRow(forms::caption(QStringLiteral("Password"), txtPassword, outbound), txtPassword);
    auto* pop3 = new QGroupBox(QStringLiteral("POP3 RF Gateway / smtp settings"), email);
    auto* pf = new QFormLayout(pop3);
    pf->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    pf->addRow(forms::caption(QStringLiteral("Email Address"), txtemailreply, pop3), txtemailreply);
    pf->addRow(forms::caption(QStringLiteral("POP3 Username"), txtpop3username, pop3), txtpop3username);
    pf->addRow(forms::caption(QStringLiteral("POP3 Password"), txtpop3password, pop3), txtpop3password);
    // Both frames' fields start at the same column.
    const int labelWidth = fontMetrics().horizontalAdvance(QStringLiteral("POP3 Password")) + 8;
    // A row added as a single widget, like the two check boxes, spans both columns and has no item
    // in the label role, so it is skipped. The labels get a common minimum width, measured from
    // "POP3 Password".
    for (QFormLayout* f : {of, pf})
        for (int row = 0; row < f->rowCount(); ++row)
            if (QLayoutItem* item = f->itemAt(row, QFormLayout::LabelRole))
                if (item->widget())
                    item->widget()->setMinimumWidth(labelWidth);
    auto* l = new QVBoxLayout(email);
    l->addWidget(outbound);
    l->addWidget(pop3);
    l->addStretch();
    bind(keys::relay, chkRelay);
    bind(keys::gatewaylog, chkgatewaylog);
    bind(keys::smtp, txtsmtpserver);
    bind(keys::username, username);
    bind(keys::password, txtPassword);
    bind(keys::emailreply, txtemailreply);
    bind(keys::pop3username, txtpop3username);
    bind(keys::pop3password, txtpop3password);
    return email;
}

// An empty path is a valid value here and is stored as such; the caption tells the user that it
// stands for the default logo.
QWidget* Settings::buildLogoTab()
{
    auto* logo = new QWidget;
    txtLogoPath = lineEdit("txtLogoPath", logo);
    Command2 = pickerButton("Command2", logo, QStringLiteral("Choose the logo bitmap"));
    auto* l = new QVBoxLayout(logo);
    l->addWidget(forms::caption(QStringLiteral("Graphic Logo (Leave blank for default)"), txtLogoPath, logo));
    l->addLayout(pathRow(txtLogoPath, Command2));
    l->addWidget(new QLabel(QStringLiteral("245 x 65 Pixels (Bitmap will stretch)"), logo));
    l->addStretch();
    bind(keys::logopath, txtLogoPath);
    return logo;
}

QWidget* Settings::buildSoundsTab()
{
    auto* sounds = new QWidget;
    chkNMA = checkBox(QStringLiteral("New Message Alert"), "chkNMA", sounds);
    txtSound1Path = lineEdit("txtSound1Path", sounds);
    cmdSound1Path = pickerButton("cmdSound1Path", sounds, QStringLiteral("Choose the New Message Alert sound"));
    chkNPMA = checkBox(QStringLiteral("New PM Alert"), "chkNPMA", sounds);
    txtSound2Path = lineEdit("txtSound2Path", sounds);
    Command4 = pickerButton("Command4", sounds, QStringLiteral("Choose the New PM Alert sound"));
    chkBeacon = checkBox(QStringLiteral("Beacon sent Alert"), "chkBeacon", sounds);
    txtSound3Path = lineEdit("txtSound3Path", sounds);
    Command3 = pickerButton("Command3", sounds, QStringLiteral("Choose the Beacon sent Alert sound"));
    auto* grid = new QGridLayout;
    // The columns are fixed as check box, path box and picker button. The loop casts column 0 to
    // QCheckBox without a test, so a row in another order would break it.
    QWidget* rows[][3] = {{chkNMA, txtSound1Path, cmdSound1Path}, {chkNPMA, txtSound2Path, Command4},
                          {chkBeacon, txtSound3Path, Command3}};
    // The path boxes have no caption on screen, so they take an accessible name from the check box
    // in their row: the second one becomes "New PM Alert sound file".
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            grid->addWidget(rows[r][c], r, c);
        // The sound file box is read by the alert of its row.
        forms::nameAfter(rows[r][1], static_cast<QCheckBox*>(rows[r][0])->text() + QStringLiteral(" sound file"));
    }
    grid->setColumnStretch(1, 1);
    auto* l = new QVBoxLayout(sounds);
    l->addLayout(grid);
    l->addSpacing(6);
    l->addWidget(wrappedLabel(QStringLiteral("Note: If fields left blank then the default sounds will be used if enabled."), sounds));
    l->addStretch();
    bind(keys::PlayNewMessage, chkNMA);
    bind(keys::Sound1Path, txtSound1Path);
    bind(keys::PlayNewPM, chkNPMA);
    bind(keys::Sound2Path, txtSound2Path);
    bind(keys::PlayBeacon, chkBeacon);
    bind(keys::Sound3Path, txtSound3Path);
    return sounds;
}

QWidget* Settings::buildAutoAnswerTab()
{
    auto* answer = new QWidget;
    txtAutoReply = new QPlainTextEdit(answer);
    txtAutoReply->setObjectName(QStringLiteral("txtAutoReply"));
    // Without this, Tab would insert a tab character into the reply and keyboard users could not
    // leave the box with it.
    txtAutoReply->setTabChangesFocus(true);
    txtAutoReply->setFixedHeight(txtAutoReply->fontMetrics().lineSpacing() * 4 + 12);
    // Sends the key presses of the box through eventFilter, which swallows Return and Enter.
    // Pasted line breaks do not pass that way; valueOf removes them when the text is saved.
    txtAutoReply->installEventFilter(this);
    chkAutoReply = checkBox(QStringLiteral("Enable Auto Answer"), "chkAutoReply", answer);
    auto* frame = plainFrame(answer);
    auto* fl = new QVBoxLayout(frame);
    fl->addWidget(forms::caption(QStringLiteral("Auto Reply Message"), txtAutoReply, frame));
    fl->addWidget(txtAutoReply);
    fl->addWidget(chkAutoReply);
    fl->addWidget(wrappedLabel(QStringLiteral("When enabled the above message will be sent to the person who sent you a PM."), frame));
    auto* l = new QVBoxLayout(answer);
    l->addWidget(frame);
    l->addStretch();
    bind(keys::chkAutoReply, chkAutoReply);
    bind(keys::AutoReplyText, txtAutoReply);
    return answer;
}

QWidget* Settings::buildMailBoxTab()
{
    auto* mailbox = new QWidget;
    chkSavePM = checkBox(QStringLiteral("Save PM's to Mailbox"), "chkSavePM", mailbox);
    auto* frame = plainFrame(mailbox);
    auto* fl = new QVBoxLayout(frame);
    fl->addWidget(chkSavePM);
    auto* l = new QVBoxLayout(mailbox);
    l->addWidget(frame);
    l->addStretch();
    bind(keys::SavePM, chkSavePM);
    return mailbox;
}

// The pages arrive without a parent, and addWidget makes the stack their owner. Their position in
// the list becomes the page index, which has to agree with the button ids and captions in
// buildTabs. Both m_pages and m_tabs must exist before buildTabs is called, because it uses them.
void Settings::buildTabControl(const QList<QWidget*>& pages)
{
    SSTab1 = new QWidget(this);
    SSTab1->setObjectName(QStringLiteral("SSTab1"));
    m_pages = new QStackedWidget(SSTab1);
    forms::drawFrameInside(m_pages);
    for (QWidget* page : pages)
        m_pages->addWidget(page);
    m_tabs = new QButtonGroup(this);
    buildTabs();
}

// Needs SSTab1, which goes into the dialog's layout above the button row.
void Settings::buildButtons()
{
    cmdcheckEmail = new QPushButton(QStringLiteral("Check SMTP settings"), this);
    cmdcheckEmail->setObjectName(QStringLiteral("cmdcheckEmail"));
    // The Save button keeps its place while the SMTP button is hidden.
    QSizePolicy keep = cmdcheckEmail->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    cmdcheckEmail->setSizePolicy(keep);
    cmdcheckEmail->hide();
    Command1 = new QPushButton(QStringLiteral("&Save"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setDefault(true); // Return in a field saves

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdcheckEmail);
    buttons->addStretch();
    buttons->addWidget(Command1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(SSTab1);
    layout->addLayout(buttons);
    // Ties the dialog to the size its layout asks for, so the user cannot resize it. Since the
    // stack asks for the room of its largest page, changing tabs does not make the window jump.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void Settings::connectControls()
{
    // Two signals run the model rule. This one also fires when loading selects the stored model;
    // the next one fires when the user picks the same model again, which restores the rate after
    // an edit by hand. Picking another model fires both, and the second run gives the same result.
    connect(Combo1, &QComboBox::currentIndexChanged, this, [this] { Combo1_Click(); });
    connect(Combo1, &QComboBox::activated, this, [this] { Combo1_Click(); });
    connect(txtCommPort, &QLineEdit::textChanged, this, [this] { showCommDevice(); });
    connect(cboDevice, &QComboBox::activated, this, [this](int index) { cboDevice_Click(index); });
    // textEdited reports typing by the user and not text set by the program. With textChanged, the
    // text that showCommDevice puts in the box would come back as a choice, and Save would then
    // store a device for every port number merely looked at.
    connect(cboDevice->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) { cboDevice_Change(text); });
    const QString wav = QStringLiteral("Wav (*.wav)");
    connect(cmdSound1Path, &QPushButton::clicked, this, [this, wav] { pickFile(txtSound1Path, false, wav); });
    connect(Command4, &QPushButton::clicked, this, [this, wav] { pickFile(txtSound2Path, false, wav); });
    connect(Command3, &QPushButton::clicked, this, [this, wav] { pickFile(txtSound3Path, false, wav); });
    connect(Command2, &QPushButton::clicked, this, [this] { pickFile(txtLogoPath, false, QStringLiteral("Bitmap (*.bmp)")); });
    // The log file may not exist yet, so this one asks for a name to save to, with no filter; the
    // other pickers ask for an existing file.
    connect(cmdOpenPath, &QPushButton::clicked, this, [this] { pickFile(txtLogPath, true, QString()); });
    // The TX, RX and PM colours change just their swatch and reach the settings on Save. The three
    // colours below are also announced through colourChosen as soon as they are picked.
    const auto none = [](qint32) {};
    connect(cmdTXcolour, &QPushButton::clicked, this, [this, none] { pickColour(Shape1, none); });
    connect(cmdRXColour, &QPushButton::clicked, this, [this, none] { pickColour(Shape2, none); });
    connect(cmdPMColour, &QPushButton::clicked, this, [this, none] { pickColour(Shape3, none); });
    connect(cmdBackcolour, &QPushButton::clicked, this, [this] {
        pickColour(Shape4, [this](qint32 n) { emit colourChosen(keys::BackColour.key(), n); });
    });
    connect(cmdRecallColour, &QPushButton::clicked, this, [this] {
        pickColour(Shape5, [this](qint32 n) { emit colourChosen(keys::RecallColour.key(), n); });
    });
    connect(cmdRecallFColour, &QPushButton::clicked, this, [this] {
        pickColour(Shape6, [this](qint32 n) { emit colourChosen(keys::RecallFColour.key(), n); });
    });
    connect(cmdcheckEmail, &QPushButton::clicked, this, [this] { cmdcheckEmail_Click(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
}

void Settings::addShortcuts()
{
    // Escape closes the dialog (an open drop-down list takes its own Escape first, closing only the
    // list); Ctrl+Tab and Ctrl+Page Down/Up move between the tabs.
    setEscapeCloses(true);
    // Moves one tab forward and wraps around: from tab 7, (7 + 1) % 8 gives 0.
    for (const QKeySequence& k : {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)})
        connect(new QShortcut(k, this), &QShortcut::activated, this, [this] { setTab((Tab() + 1) % 8); });
    // Adding 7 modulo 8 is one step back without a negative number: tab 0 goes to 7 and tab 3 to
    // 2. Qt reports Shift+Tab as Key_Backtab, hence that key in the first sequence.
    for (const QKeySequence& k : {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), QKeySequence(Qt::CTRL | Qt::Key_PageUp)})
        connect(new QShortcut(k, this), &QShortcut::activated, this, [this] { setTab((Tab() + 7) % 8); });
}

// Runs after the pages have moved into the dialog, because setTabOrder needs both widgets in the
// same window. A control added to a page has to be added here as well, or its place in the chain
// is left to the order of creation.
void Settings::chainFocus()
{
    // The tab strip, the page's controls top to bottom, then the buttons below.
    QList<QWidget*> order;
    for (QAbstractButton* b : m_tabs->buttons())
        order << b;
    order << txtcallsign << txtCommPort << cboDevice << Combo1 << txtBaudRate << chkConnect << chkRespond;
    order << chkrxtime << chktxtime << chkMCSTracker << chkRepeater << chkGPS << cmdTXcolour << cmdRXColour
          << cmdPMColour << cmdBackcolour << cmdRecallColour << cmdRecallFColour;
    order << chkErrorLog << chkLog << txtLogPath << cmdOpenPath;
    order << chkRelay << chkgatewaylog << txtsmtpserver << username << txtPassword << txtemailreply << txtpop3username
          << txtpop3password;
    order << txtLogoPath << Command2;
    order << chkNMA << txtSound1Path << cmdSound1Path << chkNPMA << txtSound2Path << Command4 << chkBeacon
          << txtSound3Path << Command3;
    order << txtAutoReply << chkAutoReply << chkSavePM << cmdcheckEmail << Command1;
    // Links each widget to the one before it, so the pairs have to be set from front to back.
    // Controls on pages that are not shown stay in the chain, and Qt passes over them while they
    // are hidden.
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

// The captions are matched to the pages by position, so they follow the order of the constructor's
// page list. The number 8 here returns in the shortcuts and in eventFilter, and a further page
// would need all of these changed.
void Settings::buildTabs()
{
    static const char* const captions[] = {"Comms", "Text Window", "Log", "Email",
                                           "Graphic Logo", "Sounds", "Auto Answer", "PM Mail Box"};
    auto* strip = new QWidget(SSTab1);
    auto* grid = new QGridLayout(strip);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(2);
    for (int i = 0; i < 8; ++i) {
        auto* b = new QToolButton(strip);
        b->setObjectName(QStringLiteral("SSTab1_Tab%1").arg(i));
        b->setText(QString::fromLatin1(captions[i]));
        b->setCheckable(true);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setMinimumHeight(b->sizeHint().height() + 6);
        // Lets eventFilter see the arrow keys before the button handles them itself.
        b->installEventFilter(this);
        // The id equals the page index, which lets setTab and eventFilter use one number for both
        // the button and the page.
        m_tabs->addButton(b, i);
        // Places the tabs in two rows of four: tab 5 lands in row 1, column 1. The up and down
        // keys in eventFilter rely on this width of four.
        grid->addWidget(b, i / 4, i % 4);
        grid->setColumnStretch(i % 4, 1);
    }
    m_tabs->setExclusive(true);
    forms::announceTabStrip(strip, m_tabs->buttons());
    // idClicked comes from clicks and not from setChecked, so the setChecked calls inside setTab
    // do not call it again.
    connect(m_tabs, &QButtonGroup::idClicked, this, [this](int id) { setTab(id); });

    auto* l = new QVBoxLayout(SSTab1);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(4);
    l->addWidget(strip);
    l->addWidget(m_pages);
}

// The page stack is the one place that holds the selected tab; the checked button follows it.
int Settings::Tab() const
{
    return m_pages->currentIndex();
}

// The common way to change tabs for clicks, shortcuts, arrow keys and the program itself. It keeps
// the page, the checked button, the bold caption, the focus policy and the SMTP button in step. An
// index outside the pages is ignored.
void Settings::setTab(int index)
{
    if (index < 0 || index >= m_pages->count())
        return;
    // Has to be read before the loop, while the old tab is still the checked one. Afterwards the
    // focus moves to the new tab only if it was on the strip, so a change of tab from elsewhere
    // does not pull the focus there.
    const bool stripHadFocus = m_tabs->checkedButton() && m_tabs->checkedButton()->hasFocus();
    m_pages->setCurrentIndex(index);
    // Only the selected tab takes the keyboard focus; the arrow keys move between the tabs.
    for (QAbstractButton* b : m_tabs->buttons()) {
        const bool current = m_tabs->id(b) == index;
        b->setChecked(current);
        // The selected tab stands out by its bold caption as well as its pressed look.
        QFont f = b->font();
        f.setBold(current);
        b->setFont(f);
        b->setFocusPolicy(current ? Qt::StrongFocus : Qt::NoFocus);
    }
    if (stripHadFocus)
        m_tabs->button(index)->setFocus();
    cmdcheckEmail->setVisible(index == EmailTab);
}

// Handles two kinds of watched widgets: the reply box and the tab buttons. Returning true ends the
// key press here; what is not handled goes on to the base class.
bool Settings::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter never puts a line break into the automatic reply: it is sent as one line.
        if (watched == txtAutoReply && (key == Qt::Key_Return || key == Qt::Key_Enter))
            return true;
        // The group gives -1 for a button that does not belong to it, so the test leaves out any
        // other button being watched.
        if (auto* b = qobject_cast<QAbstractButton*>(watched); b && m_tabs->id(b) >= 0) {
            const int id = m_tabs->id(b);
            int next = -1;
            // Left and right move by one and wrap around, so left from tab 0 gives 7. With two
            // rows of four, up and down are the same step: (1 + 4) % 8 is 5, and (5 + 4) % 8 is 1
            // again. Other keys leave next at -1 and pass through.
            if (key == Qt::Key_Left)
                next = (id + 7) % 8;
            else if (key == Qt::Key_Right)
                next = (id + 1) % 8;
            else if (key == Qt::Key_Up || key == Qt::Key_Down)
                next = (id + 4) % 8;
            if (next >= 0) {
                setTab(next);
                m_tabs->button(next)->setFocus();
                return true;
            }
        }
    }
    return forms::Form::eventFilter(watched, event);
}

void Settings::showEvent(QShowEvent* e)
{
    forms::Form::showEvent(e);
    // The dialog is placed at its first showing only. When it is hidden and shown again, it stays
    // where the user has moved it.
    if (m_placed)
        return;
    m_placed = true;
    // Centred on the main window it is opened from (on the screen when that is not shown).
    centreOnOpener();
}

// Finds the control for a key by the key's address. There is no result for an unknown key: the end
// of the function is declared unreachable, and getting there is undefined behaviour. Each key in
// the load and save lists therefore needs a bind call in one of the page builders.
const Settings::Binding& Settings::binding(const SettingKey& key) const
{
    for (const Binding& b : m_bindings)
        if (b.key == &key)
            return b;
    Q_UNREACHABLE();
}

// Fills the controls in an order that matters: the models before the stored model is selected, and
// the keys before the device list. It expects the connections made by the constructor, since
// loading the model and the port number triggers their handlers.
void Settings::Form_Load()
{
    Combo1->addItems(Models());
    Combo1->setCurrentIndex(-1); // no model until the stored one is selected
    for (const SettingKey* key : keys::optionsLoad)
        loadKey(binding(*key));
    // Clearing the device box also empties its text, so showCommDevice has to follow. It ran
    // during loading too, when the port number was set, but the list had no entries to match at
    // that time.
    fillDevices();
    showCommDevice();
    setTab(0);
    txtcallsign->setFocus();
}

// Puts a stored text into the control and tells whether the control could take it. A text that
// fails to convert throws, is caught here and gives false, so loadKey can fall back on the
// default. valueOf is the way back.
bool Settings::take(const Binding& b, const QString& value)
{
    QWidget* control = b.control;
    try {
        switch (b.key->kind) {
        case SettingKind::Flag: { // "0" or "1"
            const qint16 n = vb::CInt(value);
            // "1" ticks the box and "0" clears it. A number such as 2 is refused rather than read
            // as ticked, and the key then shows its default.
            if (n != 0 && n != 1)
                return false;
            static_cast<QCheckBox*>(control)->setChecked(n == 1);
            return true;
        }
        case SettingKind::Colour:
            static_cast<ColourSwatch*>(control)->setFillColor(vb::CLng(value));
            return true;
        case SettingKind::Model: { // selecting an item runs the model rule
            auto* combo = static_cast<QComboBox*>(control);
            // An empty value is accepted and means that no model is selected, while a name missing
            // from the list is refused.
            const int index = value.isEmpty() ? -1 : combo->findText(value);
            if (index < 0 && !value.isEmpty())
                return false;
            // A change of the index runs Combo1_Click at once, and that overwrites the baud rate.
            // A stored rate typed by hand therefore survives loading only if its key comes after
            // the model in the load list.
            combo->setCurrentIndex(index);
            return true;
        }
        case SettingKind::Text:
        case SettingKind::Password:
            if (auto* e = qobject_cast<QLineEdit*>(control))
                e->setText(value);
            else
                static_cast<QPlainTextEdit*>(control)->setPlainText(value);
            return true;
        }
    } catch (const vb::VbError&) {
    }
    return false;
}

void Settings::loadKey(const Binding& b)
{
    // A key that cannot be read or that its control cannot take shows the key's default; the other
    // keys load as usual, so a later Save writes nothing the user did not see.
    QString value;
    bool read = true;
    try {
        // Passwords have a reader of their own; the other kinds come through SettingOrDefault.
        value = b.key->kind == SettingKind::Password ? ReadPassword(*b.key) : SettingOrDefault(*b.key);
    } catch (const vb::VbError&) {
        read = false;
    }
    // After a failed read, take is not called with the empty value: a text box would accept it,
    // and the default would never be shown.
    if (!read || !take(b, value))
        take(b, b.key->defaultValue());
}

// Turns the state of a control into the text to be stored, in the form that take reads back. Both
// the check for "[" and the writing in Command1_Click use it, so what is checked is what is
// written.
QString Settings::valueOf(const Binding& b) const
{
    switch (b.key->kind) {
    case SettingKind::Flag:
        return static_cast<QCheckBox*>(b.control)->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    case SettingKind::Colour:
        return QString::number(static_cast<ColourSwatch*>(b.control)->FillColor());
    case SettingKind::Model:
        // With no model selected the current text is empty, which take reads back as no selection.
        return static_cast<QComboBox*>(b.control)->currentText();
    case SettingKind::Text:
    case SettingKind::Password:
        break;
    }
    // The callsign is stored in capitals however it was typed, and the callsignSaved signal sends
    // it in the same form. The other line boxes give their text unchanged.
    if (auto* e = qobject_cast<QLineEdit*>(b.control))
        return b.control == txtcallsign ? e->text().toUpper() : e->text();
    // The reply is one line of setup.ini: pasted line breaks become blanks.
    return OneLine(static_cast<QPlainTextEdit*>(b.control)->toPlainText());
}

// Sets the baud rate that goes with the model: 38400 for the first two models of the list and 9600
// for the other five. With nothing selected, the rate in the box is left alone. The user can still
// change it afterwards.
void Settings::Combo1_Click()
{
    const QString model = Combo1->currentText();
    if (model == QLatin1String("IC-91/92") || model == QLatin1String("IC-E91/92"))
        txtBaudRate->setText(QStringLiteral("38400"));
    else if (Combo1->currentIndex() >= 0 && Models().contains(model))
        txtBaudRate->setText(QStringLiteral("9600"));
}

// Checks first and writes afterwards, so a refused text leaves the settings untouched. Every early
// return keeps the dialog open with what was typed; only a complete save announces itself and
// closes the window.
void Settings::Command1_Click()
{
    if (txtCommPort->text().isEmpty()) {
        forms::MsgBox(QStringLiteral("Please enter a valid comm port!"), forms::vbOKOnly);
        return;
    }
    // A "[" in a value would end its section at that line of setup.ini and hide every key below it
    // (the callsign among them), so such a text is not saved.
    QWidget* bracketed = nullptr;
    // Keeps the first match in binding order, so the user is led to one box at a time. Flags and
    // colours are stored as digits and the models come from a fixed list, so those kinds cannot
    // contain the character.
    for (const Binding& b : m_bindings)
        if (!bracketed && b.key->kind == SettingKind::Text && valueOf(b).contains(QLatin1Char('[')))
            bracketed = b.control;
    // The device names typed for all port numbers are checked, including those whose port is not
    // the one shown in the box at the moment.
    for (const QString& device : std::as_const(m_devices))
        if (!bracketed && device.contains(QLatin1Char('[')))
            bracketed = cboDevice;
    if (bracketed) {
        // Climbs from the box through its parents until it meets a page of the stack, as indexOf
        // gives -1 for everything else. For the logo path the first parent is already page 4. The
        // page has to be shown before setFocus, because a box on a hidden page cannot show the
        // cursor.
        for (QWidget* w = bracketed; w; w = w->parentWidget())
            if (m_pages->indexOf(w) >= 0)
                setTab(m_pages->indexOf(w));
        bracketed->setFocus();
        forms::MsgBox(QStringLiteral("The character \"[\" cannot be stored in the settings; please remove it."),
                      forms::vbExclamation);
        return;
    }
    try {
        for (const SettingKey* key : keys::optionsSave) {
            // The signal goes out when the loop reaches the key with this step number, just before
            // that key is written. Its place among the writes thus depends on the save numbers of
            // the keys, and the callsign is sent even when it has not changed.
            if (key->options.save == CallsignStep)
                emit callsignSaved(txtcallsign->text().toUpper());
            WriteSetting(*key, valueOf(binding(*key)));
        }
        // The serial devices chosen go with the other values, on Save only.
        for (auto it = m_devices.cbegin(); it != m_devices.cend(); ++it)
            WriteSetting(QStringLiteral("com%1").arg(it.key()), it.value(), QString::fromLatin1(keys::Ports));
    } catch (const vb::VbError& e) {
        // Returning here leaves out the saved signal and keeps the dialog open, so the user can
        // try again without typing the values anew.
        forms::MsgBox(QStringLiteral("The settings could not be saved.\n\n") + reasonOf(e), forms::vbExclamation);
        return;
    }
    // The signal is sent while the dialog still exists. Unload comes last, so nothing here uses
    // the dialog after it has been closed.
    emit saved();
    forms::Unload(this);
}

// Sends what the boxes hold at this moment, saved or not, so the mail settings can be tried before
// they are stored. The test itself is left to whoever receives the signal.
void Settings::cmdcheckEmail_Click()
{
    emit smtpTestWanted(txtsmtpserver->text(), username->text(), txtPassword->text(), txtemailreply->text());
}

// Shared by the six colour buttons. The caller's function runs only after a colour has been chosen
// and the swatch has taken it.
void Settings::pickColour(ColourSwatch* swatch, const std::function<void(qint32)>& apply)
{
    // Qt's dialog returns an invalid colour when it is cancelled, and that becomes an empty
    // optional here. A replacement set from outside signals a cancel in the same way. Qt's dialog
    // starts at white and not at the colour of the swatch.
    const std::optional<QColor> colour = colourPicker() ? colourPicker()(this) : [this]() -> std::optional<QColor> {
        const QColor c = QColorDialog::getColor(Qt::white, this);
        return c.isValid() ? std::optional<QColor>(c) : std::nullopt;
    }();
    // A cancelled dialog changes nothing.
    if (!colour)
        return;
    swatch->setFillColor(NumberFromColour(*colour));
    apply(swatch->FillColor());
}

// Shared by the path buttons. A cancelled dialog gives an empty name and the box keeps its text,
// so a path can be emptied only by deleting it in the box.
void Settings::pickFile(QLineEdit* box, bool save, const QString& filter)
{
    QString file;
    if (filePicker())
        file = filePicker()(this, save, filter);
    else if (save)
        file = QFileDialog::getSaveFileName(this, QString(), QString(), filter);
    else
        file = QFileDialog::getOpenFileName(this, QString(), QString(), filter);
    if (!file.isEmpty())
        box->setText(QDir::toNativeSeparators(file));
}

namespace {

// The port number in the box as Connect converts it; 0 when it is none.
int portNumber(const QString& text)
{
    // Text that cannot be converted gives 0. Callers treat everything below 1 as no port, so 0 and
    // negative numbers typed by the user end the same way as letters.
    try {
        return vb::CInt(text);
    } catch (const vb::VbError&) {
        return 0;
    }
}

} // namespace

// The list is read once, when the dialog loads; an adapter plugged in later does not appear, but
// its path can still be typed.
void Settings::fillDevices()
{
    cboDevice->clear();
    // Each entry shows the device's path and what it is; choosing one puts the path in the box.
    // Names under /dev/serial/by-id stay the same when an adapter is plugged into another socket.
    const QDir byId(QStringLiteral("/dev/serial/by-id"));
    // The entries are links to device nodes, which QDir lists only with the System flag. A link to
    // ttyUSB0 shows its own path followed by "(ttyUSB0)". Where the directory does not exist, the
    // list is empty and the loop does nothing.
    for (const QFileInfo& f : byId.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name))
        cboDevice->addItem(f.absoluteFilePath() + QStringLiteral("  (") + QFileInfo(f.symLinkTarget()).fileName()
                               + QLatin1Char(')'),
                           f.absoluteFilePath());
    // A device listed above can come up again here under its plain name, such as /dev/ttyUSB0, and
    // the user may pick either.
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        const QString location = info.systemLocation();
        const QString description = info.description();
        // The path alone is kept as the data of the entry, because the visible text may carry a
        // description. showCommDevice searches this data, and cboDevice_Click stores it.
        cboDevice->addItem(description.isEmpty() ? location : location + QStringLiteral("  (") + description + QLatin1Char(')'),
                           location);
    }
    cboDevice->lineEdit()->setPlaceholderText(cboDevice->count() ? QStringLiteral("Type or choose a serial device...")
                                                                 : QStringLiteral("Type the serial device's path..."));
}

// Looks for the device in three steps: a choice made in this dialog comes first, then the stored
// mapping, and an emptied choice falls back on the default of the port number. The label can thus
// show the effect of a choice before it is saved.
QString Settings::commDevice(int port) const
{
    if (!m_devices.contains(port))
        return SerialPortDevice(app::path(), port);
    // A box left empty stores an empty name, which opens the port number's own device.
    const QString typed = m_devices.value(port).trimmed();
    return typed.isEmpty() ? DefaultSerialPortDevice(port) : typed;
}

// Brings the label and the device box into line with the port number. It runs when the number
// changes, after loading and after a choice from the list, and it stores nothing itself.
void Settings::showCommDevice()
{
    const int n = portNumber(txtCommPort->text());
    cboDevice->setEnabled(n >= 1);
    if (n < 1) {
        // The box maps a port number to a device, so it waits for a number.
        lblCommDevice->setText(txtCommPort->text().isEmpty() ? QStringLiteral("type a port number to choose its device")
                                                             : QStringLiteral("not a port number"));
        // The text is set after the index, here and below, because changing the index of an
        // editable box replaces its text as well.
        cboDevice->setCurrentIndex(-1);
        cboDevice->setEditText(QString());
        return;
    }
    const QString device = commDevice(n);
    lblCommDevice->setText(QStringLiteral("opens ") + device);
    // A device that is not in the list gives -1, which leaves no entry selected. A listed one
    // would show its description too, so the next line puts the bare path in the box.
    cboDevice->setCurrentIndex(cboDevice->findData(device));
    // For a port changed in this dialog the box shows the choice itself, even when it is empty,
    // while the label names the device that would really be opened.
    cboDevice->setEditText(m_devices.contains(n) ? m_devices.value(n) : device);
}

// Stores the choice under the port number shown, in place of an earlier one for the same port.
// Choices for other ports stay, so several ports can be mapped before one Save.
void Settings::cboDevice_Click(int index)
{
    const int n = portNumber(txtCommPort->text());
    if (n < 1 || index < 0 || index >= cboDevice->count())
        return;
    // Written by Save with the other values; closing without Save keeps the old mapping.
    m_devices.insert(n, cboDevice->itemData(index).toString());
    // Replaces the text of the entry, with its description, by the bare path and updates the
    // label.
    showCommDevice();
}

// Runs at each keystroke and updates the label alone. Calling showCommDevice from here would set
// the text of the box again and move the cursor to its end while the user is typing.
void Settings::cboDevice_Change(const QString& typed)
{
    const int n = portNumber(txtCommPort->text());
    if (n < 1)
        return;
    // Saved as typed (blanks around it trimmed); the box keeps the text and the cursor where they are.
    m_devices.insert(n, typed.trimmed());
    // Uses commDevice rather than the typed text, so that an emptied box still names a device.
    // With port 3 and nothing typed, the label shows the default device of port 3, and Save writes
    // an empty value for com3.
    lblCommDevice->setText(QStringLiteral("opens ") + commDevice(n));
}

} // namespace core
