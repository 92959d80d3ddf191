/*
 * Builds the station's main window, fills it from the stored settings, shows later changes from
 * the options dialog and runs the program's shutdown. The constructor creates the controls and
 * menus and then has the radio and chat binders connect them; Form_Load puts in the stored values
 * once that wiring exists, so a restored callsign or an automatic connect takes the same signal
 * path as a user's action. Small setters and getters let other code change or read the window's
 * state without touching its widgets. The closing events, the Exit entry and the destructor lead
 * to Shutdown, which a program-wide flag keeps to a single run.
 */
#include "Form1.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QApplication>
#include <QIcon>
#include <QImageReader>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include "Chat.h"
#include "Link.h"
#include "Settings.h"
#include "SetupHints.h"
#include "core/Logs.h"
#include "core/RadioLink.h"
#include "core/SettingsStore.h"
#include "VbError.h"
#include "program/App.h"
#include "forms/Accessible.h"
#include "forms/Flash.h"
#include "forms/MsgBox.h"
#include "forms/RichTextBox.h"
#include "forms/WindowIcon.h"
#include "mail/Mail.h"
#include "serial/MSComm.h"
#include "station/Presence.h"

namespace core {

KESTRUNE_REGISTER_FORM(Form1)

Form1::Form1()
    : forms::Form(QString::fromLatin1(FormName))
{
    resize(760, 560);
    setMinimumSize(600, 400); // every caption and button stays whole

    // The controls are created as children of this window or of a group box in it, so Qt deletes
    // them with the window; the pointers in the class are plain references.
    fraCallsign = new QGroupBox(QStringLiteral("My Callsign"), this);
    txtcallsign = new QLineEdit(fraCallsign);
    txtcallsign->setObjectName(QStringLiteral("txtcallsign"));
    txtcallsign->setToolTip(QStringLiteral("Your callsign should be here"));
    // Room for about ten characters: a callsign with a suffix, no more.
    txtcallsign->setMaximumWidth(txtcallsign->fontMetrics().horizontalAdvance(QLatin1Char('W')) * 10 + 12);
    fraCallsign->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    auto* callLayout = new QHBoxLayout(fraCallsign);
    callLayout->addWidget(txtcallsign);
    forms::nameAfter(txtcallsign, fraCallsign->title());

    cmdConnect = new QPushButton(QStringLiteral("Connect"), this);
    cmdConnect->setObjectName(QStringLiteral("cmdConnect"));
    cmdConnect->setToolTip(QStringLiteral("Connect to radio"));
    cmdDisconnect = new QPushButton(QStringLiteral("Disconnect"), this);
    cmdDisconnect->setObjectName(QStringLiteral("cmdDisconnect"));
    cmdDisconnect->setToolTip(QStringLiteral("Disconnect from radio"));

    // The link is borrowed from core::radio(), not owned. It has to be set before bindRadioLink
    // below, which reads form->link to connect its signals.
    link = &core::radio();
    MSComm1 = link->port();
    // textChanged also fires for setText, unlike textEdited, so the callsign restored in Form_Load
    // and one saved in the options dialog reach the link just as typing does. Setting the text
    // already shown emits nothing.
    connect(txtcallsign, &QLineEdit::textChanged, link, &core::RadioLink::setCallsign);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(true);

    Text1 = new RichTextBox(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setToolTip(QStringLiteral("Sent and Received text is displayed here"));
    Text1->setReadOnly(true);
    Text1->setAccessibleName(QStringLiteral("Sent and received text"));

    txtSend = new RichTextBox(this);
    txtSend->setObjectName(QStringLiteral("txtSend"));
    // Room for two lines of text plus 12 pixels for frame and margins: a font height of 16 gives
    // 44 pixels.
    txtSend->setFixedHeight(txtSend->fontMetrics().height() * 2 + 12);
    txtSend->setTabChangesFocus(true); // a chat line holds no tab; Tab goes on to Send
    txtSend->setAccessibleName(QStringLiteral("Text to send"));

    cmdSend = new QPushButton(QStringLiteral("Send"), this);
    cmdSend->setObjectName(QStringLiteral("cmdSend"));
    cmdSend->setToolTip(QStringLiteral("Press to send text"));

    cmbReplay = new QComboBox(this);
    cmbReplay->setObjectName(QStringLiteral("cmbReplay"));
    cmbReplay->setToolTip(QStringLiteral("Recall the last sent message!"));
    cmbReplay->setEditable(false); // a list to pick from; the send box is where lines are typed
    cmbReplay->setAccessibleName(QStringLiteral("Recall list"));

    cmdClear = new QPushButton(QStringLiteral("Clear"), this);
    cmdClear->setObjectName(QStringLiteral("cmdClear"));
    cmdClear->setToolTip(QStringLiteral("Clear main window text"));
    cmdFont = new QPushButton(QStringLiteral("Font"), this);
    cmdFont->setObjectName(QStringLiteral("cmdFont"));
    cmdFont->setToolTip(QStringLiteral("Select font for main window"));

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(160, 80);
    Image1->setAlignment(Qt::AlignCenter);

    Check1 = new QCheckBox(QStringLiteral("Beacon 1"), this);
    Check1->setObjectName(QStringLiteral("Check1"));
    Check2 = new QCheckBox(QStringLiteral("Beacon 2"), this);
    Check2->setObjectName(QStringLiteral("Check2"));
    chkcall = new QCheckBox(QStringLiteral("See PMs"), this);
    chkcall->setObjectName(QStringLiteral("chkcall"));

    // The menus come before the binders: the QAction pointers have no initial value, and
    // bindRadioLink connects mnuClearComms straight away.
    buildMenus();
    bindRadioLink(this);
    // The signal reports whichever form was loaded, so the cast picks out the options dialog.
    // Connecting at load time means this window need not create that dialog just to listen to it.
    connect(&forms::lifecycle(), &forms::Lifecycle::loaded, this, [this](forms::Form* w) {
        if (auto* options = qobject_cast<Settings*>(w))
            listenTo(*options);
    });
    bindChatWindow(this);

    // Layout: callsign, connection buttons and logo on top; chat view; send line; options; status bar.
    auto* top = new QHBoxLayout;
    top->addWidget(fraCallsign);
    top->addWidget(cmdConnect);
    top->addWidget(cmdDisconnect);
    auto* checks = new QVBoxLayout;
    checks->addWidget(Check1);
    checks->addWidget(Check2);
    checks->addWidget(chkcall);
    top->addLayout(checks);
    top->addStretch();
    top->addWidget(Image1);

    auto* sendRow = new QHBoxLayout;
    sendRow->addWidget(txtSend, 1);
    sendRow->addWidget(cmdSend);

    auto* toolRow = new QHBoxLayout;
    toolRow->addWidget(cmbReplay, 1);
    toolRow->addWidget(cmdClear);
    toolRow->addWidget(cmdFont);

    // Passing this installs the layout on the window; the rows built above had no parent until
    // addLayout hands them over here.
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(menuBar);
    layout->addLayout(top);
    // The stretch of 1 gives the chat view the extra height when the window grows; the other rows
    // have no stretch.
    layout->addWidget(Text1, 1);
    layout->addLayout(sendRow);
    layout->addLayout(toolRow);
    layout->addWidget(StatusBar1);

    // Focus moves as the window reads: callsign and connection, the boxes, the chat, the send line, the tools.
    forms::setTabOrder({txtcallsign, cmdConnect, cmdDisconnect, Check1, Check2, chkcall, Text1, txtSend, cmdSend,
                        cmbReplay, cmdClear, cmdFont});

    forms::StopFlash(this);
}

// Covers a window destroyed without having been closed. After an ordinary close the flag is
// already set and the call returns at once.
Form1::~Form1()
{
    // Termination is the last of the closing events.
    Shutdown();
}

// Creates the entries and stores their pointers, but connects just Exit; the other entries get
// their handlers elsewhere, for example through bindRadioLink or route().
void Form1::buildMenus()
{
    menuBar = new QMenuBar(this);
    // Every caption carries a mnemonic ("&"), distinct within its menu, so Alt+letter and then a
    // letter reach each entry; the captions read as they always have.
    auto add = [this](QMenu* menu, const QString& text, const char* name) {
        QAction* a = menu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };

    QMenu* file = menuBar->addMenu(QStringLiteral("&File"));
    mnuSaveChat = add(file, QStringLiteral("&Save Chat"), "mnuSaveChat");
    mnuExit = add(file, QStringLiteral("E&xit"), "mnuExit");
    mnuExit->setShortcut(QKeySequence::Quit); // Ctrl+Q

    QMenu* status = menuBar->addMenu(QStringLiteral("&Status"));
    mnuOnline = add(status, QStringLiteral("&Online"), "mnuOnline");
    mnuAway = add(status, QStringLiteral("&Away"), "mnuAway");
    // No action group ties the two entries together, so a click toggles just the one clicked.
    // setAway therefore writes both marks.
    mnuOnline->setCheckable(true);
    mnuAway->setCheckable(true);
    // This tick stands when the stored status is neither "Online" nor "Away", because Form_Load
    // then calls neither handler.
    mnuOnline->setChecked(true);

    QMenu* view = menuBar->addMenu(QStringLiteral("&View"));
    mnuAddressBook = add(view, QStringLiteral("&Address Book"), "mnuAddressBook");
    mnuPOP3Gateway = add(view, QStringLiteral("&POP3 RF Gateway"), "mnuPOP3Gateway");
    mnuGatewayLog = add(view, QStringLiteral("&Email Gateway Log"), "mnuGatewayLog");
    mnuGPSTracker = add(view, QStringLiteral("&GPS Tracker"), "mnuGPSTracker");
    mnuGPSBeacon = add(view, QStringLiteral("GPS &Beacon Emulator"), "mnuGPSBeacon");
    mnuHeardList = add(view, QStringLiteral("&Heard List"), "mnuHeardList");
    mnuMCSBridge = add(view, QStringLiteral("&MCS Bridge"), "mnuMCSBridge");
    mnuMCSBridge->setEnabled(false); // nothing enables it

    QMenu* email = menuBar->addMenu(QStringLiteral("&Email"));
    mnuCompose = add(email, QStringLiteral("&Compose"), "mnuCompose");
    mnuEmailInbox = add(email, QStringLiteral("&Inbox"), "mnuEmailInbox");
    mnuRemoteGateway = add(email, QStringLiteral("&Remote SMTP Gateway"), "mnuRemoteGateway");

    QMenu* pm = menuBar->addMenu(QStringLiteral("&Private Messages (PM)"));
    mnuSendPM = add(pm, QStringLiteral("&Send PM"), "mnuSendPM");
    mnuPMInbox = add(pm, QStringLiteral("&Inbox"), "mnuPMInbox");

    QMenu* beacon = menuBar->addMenu(QStringLiteral("&Beacon"));
    mnuBeacon1 = add(beacon, QStringLiteral("Beacon &1"), "mnuBeacon1");
    mnuBeacon2 = add(beacon, QStringLiteral("Beacon &2"), "mnuBeacon2");
    mnuBulletin = add(beacon, QStringLiteral("&Bulletin"), "mnuBulletin");

    QMenu* tools = menuBar->addMenu(QStringLiteral("&Tools"));
    mnuOptions = add(tools, QStringLiteral("&Options..."), "mnuOptions");
    mnuQueryStations = add(tools, QStringLiteral("&Query Stations"), "mnuQueryStations");
    mnuClearComms = add(tools, QStringLiteral("Clear &Comms Buffer"), "mnuClearComms");
    mnuClearRecall = add(tools, QStringLiteral("Clear &Recall Dropdown"), "mnuClearRecall");

    QMenu* help = menuBar->addMenu(QStringLiteral("&Help"));
    mnuAbout = add(help, QStringLiteral("&About"), "mnuAbout");
    mnuUpdates = add(help, QStringLiteral("&Check for updates"), "mnuUpdates");
    mnuDonate = add(help, QStringLiteral("&Donate"), "mnuDonate");

    connect(mnuExit, &QAction::triggered, this, [this] { Shutdown(); });
}

// Tests the link at the moment of the call and tells the user when it is closed, so a caller just
// returns on false. route() calls it before fetching the window, so a refused entry loads nothing.
bool Form1::PortTest()
{
    if (link->isOpen())
        return true;
    forms::MsgBox(QStringLiteral("You must be connected first!"), forms::vbCritical | forms::vbOKOnly,
                  QStringLiteral("Connection Error"));
    return false;
}

void Form1::Form_Load()
{
    // Stays outside the try block below, whose first exception abandons every later step in it.
    LoadHyperlink(this);
    // Each step may fail (a missing logo, an unreadable colour); the rest is then skipped silently.
    try {
        setWindowTitle(QStringLiteral("Kestrune by Q0ABC - Version %1.%2.%3").arg(app::major()).arg(app::minor()).arg(app::revision()));
        // Comes before the automatic connect, so that the link already has the stored callsign
        // when the port is opened.
        txtcallsign->setText(Setting(keys::callsign));
        if (SettingIs1(keys::ErrorLog))
            SaveLog(TimeText(), QStringLiteral("Application Start"), QStringLiteral(" "));
        Loadfont();
        // The order matters here: if the logo cannot be read, this throws and the automatic
        // connect, the status and the three colours are skipped, while the title, callsign and
        // font already set remain. The setup hint and the focus after the block still follow.
        loadLogo();
        if (SettingIs1(keys::AutoConnect))
            cmdConnect->click();
        if (Setting(keys::Status) == QLatin1String("Online"))
            station::mnuOnline_Click();
        if (Setting(keys::Status) == QLatin1String("Away"))
            station::mnuAway_Click();
        // A stored colour that is no number throws, so a bad BackColour also leaves both recall
        // colours unset.
        SetColour(Text1, keys::BackColour.key(), QPalette::Base);
        SetColour(cmbReplay, keys::RecallColour.key(), QPalette::Base);
        SetColour(cmbReplay, keys::RecallFColour.key(), QPalette::Text);
    } catch (const vb::VbError&) {
    } catch (const std::exception&) {
    }
    // A first start (an empty setup.ini) says where the station is set up; a set-up station sees nothing.
    ShowSetupHint();
    // The first thing an operator types is a chat line, never a change of the on-air callsign.
    txtSend->setFocus(Qt::OtherFocusReason);
}

void Form1::listenTo(Settings& options)
{
    // setText makes the field emit textChanged, which passes the new callsign on to the radio
    // link.
    connect(&options, &Settings::callsignSaved, txtcallsign, &QLineEdit::setText);
    connect(&options, &Settings::colourChosen, this, &Form1::showColour);
    connect(&options, &Settings::saved, this, [this] {
        // The hint is refreshed first, so a logo that fails to load cannot keep it out of date.
        // Unlike at start, that failure is shown, since the user has just saved the options.
        ShowSetupHint();
        try {
            loadLogo();
        } catch (const vb::VbError& e) {
            const QString reason = e.source().isEmpty() ? e.description() : e.description() + QStringLiteral(": ") + e.source();
            forms::MsgBox(QStringLiteral("The logo could not be loaded; the old logo stays.\n\n") + reason,
                          forms::vbExclamation);
        }
    });
}

// The text has no timeout and stays until replaced or cleared. ShowSetupHint leaves it standing
// unless it equals the hint last recorded.
void Form1::showStatus(const QString& text)
{
    StatusBar1->showMessage(text);
}

// Changes the marks and nothing else: setChecked emits toggled but not triggered, so handlers
// connected to triggered do not run again from here.
void Form1::setAway(bool away)
{
    mnuAway->setChecked(away);
    mnuOnline->setChecked(!away);
}

bool Form1::seeAllPMs() const
{
    return chkcall->isChecked();
}

// Any n other than 1 selects Check2, here and in setBeaconChecked; there is no range check.
bool Form1::beaconChecked(int n) const
{
    return (n == 1 ? Check1 : Check2)->isChecked();
}

void Form1::setBeaconChecked(int n, bool on)
{
    (n == 1 ? Check1 : Check2)->setChecked(on);
}

// Paints the number it is given without reading the settings. A number of 255 shows as pure red,
// as red is the low byte; a key other than these three changes nothing.
void Form1::showColour(const QString& key, qint32 number)
{
    const auto paint = [number](QWidget* w, QPalette::ColorRole role) {
        // Works on a copy of the widget's current palette, so the other roles survive: setting the
        // recall list's text colour keeps its background.
        QPalette p = w->palette();
        p.setColor(role, ColourFromNumber(number));
        w->setPalette(p);
    };
    if (key == keys::BackColour.key())
        paint(Text1, QPalette::Base);
    else if (key == keys::RecallColour.key())
        paint(cmbReplay, QPalette::Base);
    else if (key == keys::RecallFColour.key())
        paint(cmbReplay, QPalette::Text);
}

// Picks one text by priority: a program folder problem, then the station hint or, if reading the
// settings throws, that error's description. An empty result means nothing is missing.
void Form1::ShowSetupHint()
{
    // A settings file that cannot be read says so in place of the hint.
    QString hint = ProgramFolderProblem();
    if (hint.isEmpty()) {
        try {
            hint = StationSetupHint();
        } catch (const vb::VbError& e) {
            hint = e.description();
        }
    }
    // The bar may be written when it is empty or still shows the previous hint. If a hint was up
    // and a failed connect has since replaced it with its own status, that status stays.
    const QString shown = StatusBar1->currentMessage();
    // Another status text shown meanwhile is left alone.
    if (shown.isEmpty() || shown == m_setupHint) {
        if (hint.isEmpty())
            StatusBar1->clearMessage();
        else
            StatusBar1->showMessage(hint);
    }
    // Recorded even when the bar was left alone, so the next call compares against the latest
    // hint.
    m_setupHint = hint;
}

// Reads and checks the whole image before touching Image1 or the icon, so a throw leaves the old
// logo in both places.
void Form1::loadLogo()
{
    QString path = Setting(keys::logopath);
    if (path.isEmpty())
        path = app::path() + QStringLiteral("/KestruneLogo.bmp");
    QImageReader reader(path);
    const QImage image = reader.read();
    // The reader gives a null image for a missing file as well as for one it cannot decode; the
    // existence test tells the two errors apart.
    if (image.isNull())
        throw vb::VbError(QFileInfo::exists(path) ? vb::errInvalidPicture : vb::errFileNotFound, QString(), path);
    // Scales to fit the fixed 160 by 80 label without distortion: a 400 by 100 logo becomes 160 by
    // 40, a square one 80 by 80.
    Image1->setPixmap(QPixmap::fromImage(image).scaled(Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // The logo is every window's icon, drawn square.
    QApplication::setWindowIcon(forms::SquareIcon(image));
}

void FlashIfInBackground()
{
    // Null while the main window is not loaded; there is then nothing to flash.
    Form1* main = forms::loaded<Form1>();
    if (!main)
        return;
    // activeWindow is null when another program is in front, and it is another window when one of
    // this program's dialogs is active; both cases flash.
    if (QApplication::activeWindow() != main)
        forms::FlashWindow(main, 500);
    if (main->isMinimized())
        forms::FlashWindow(main, 500);
}

void Form1::Form_Activate()
{
    forms::StopFlash(this);
}

void Form1::Form_Resize()
{
    forms::StopFlash(this);
}

// Reached by presses that the child controls do not take for themselves. The base handler still
// runs afterwards, so normal mouse handling is kept.
void Form1::mousePressEvent(QMouseEvent* e)
{
    forms::StopFlash(this);
    forms::Form::mousePressEvent(e);
}

void Form1::mouseReleaseEvent(QMouseEvent* e)
{
    forms::StopFlash(this);
    forms::Form::mouseReleaseEvent(e);
}

// Runs the full shutdown before returning, without asking the user, so closing the main window
// ends the whole program's work.
bool Form1::Form_QueryUnload()
{
    Shutdown();
    return true;
}

void Form1::Form_Unload()
{
    Shutdown();
}

// Can be entered again while running, because UnloadAll at the end raises the closing events of
// this window too. The flag is therefore set before any other step.
void Form1::Shutdown()
{
    // The closing events that follow (the unload, the termination) find the shutdown under way, so
    // "Application Closed" is logged once.
    if (forms::shuttingDown())
        return;
    // From here on no window loads again, the services drop what waits and the exchanges in flight
    // are cancelled: nothing they report reaches a window or the air. What is still queued for the
    // radio gets a moment to go out; nothing new is taken.
    forms::beginShutdown();
    // Cancelling comes well before waitAll, so the exchanges can wind down while the port is
    // sending its last output and the log is written.
    mail::cancelAll();
    if (MSComm1)
        MSComm1->closeWithin(ExitOutputWaitMs);
    // A settings or log error is swallowed here, because the wait for mail and the unloading of
    // the windows must still follow.
    try {
        if (SettingIs1(keys::ErrorLog))
            SaveLog(TimeText(), QStringLiteral("Application Closed"), QStringLiteral(" "));
    } catch (const vb::VbError&) {
    }
    mail::waitAll(1000);
    // Comes last, so the windows still exist while the mail exchanges are waited for.
    forms::UnloadAll();
}

} // namespace core
