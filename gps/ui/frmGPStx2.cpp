#include "frmGPStx2.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "Ax.h"
#include "gps/BeaconFormats.h"
#include "Convert.h"
#include "VbError.h"
#include "core/Logs.h"
#include "core/RadioLink.h"
#include "core/SettingsStore.h"
#include "forms/MsgBox.h"

using namespace core;

namespace gps {

KESTRUNE_REGISTER_FORM(frmGPStx2)

namespace {

const QString kTimerProgId = QStringLiteral("Brisquel_Timers.STimer");
const QString kNmeaProgId = QStringLiteral("Nmea.NmeaCtl");
const QString kCrLf = QStringLiteral("\r\n");

using forms::named;

// A caption; beside a field it is the field's label (its buddy).
QLabel* label(const QString& text, const char* name, QWidget* parent, QWidget* field = nullptr)
{
    QLabel* l = named(new QLabel(text, parent), name);
    l->setBuddy(field);
    return l;
}

// A late-bound control created by ProgID and kept invisible; the reason is kept when it cannot be made.
QPointer<ax::AxControl> createControl(const QString& progId, const char* name, QWidget* parent, QString& error)
{
    try {
        ax::AxControl* c = ax::CreateObject(progId, parent);
        c->setObjectName(QString::fromLatin1(name));
        c->hide();
        return c;
    } catch (const vb::VbError& e) {
        error = e.description();
        return nullptr;
    }
}

ax::AxControl* required(const QPointer<ax::AxControl>& control, const QString& error)
{
    if (!control)
        throw vb::VbError(vb::errCantCreateObject, error);
    return control.data();
}

} // namespace

frmGPStx2::frmGPStx2()
    : forms::Form(QString::fromLatin1(FormName))
{
    setWindowTitle(QStringLiteral("Dstar GPS Beacon Emulator"));

    Option2 = named(new QRadioButton(QStringLiteral("NMEA from GPS Receiver"), this), "Option2");
    Option1 = named(new QRadioButton(QStringLiteral("NMEA from Fixed Co-Ordinates"), this), "Option1");
    Option2->setChecked(true);

    Text1 = named(new QLineEdit(this), "Text1");
    Text2 = named(new QLineEdit(this), "Text2");
    txtPort = named(new QLineEdit(this), "txtPort");
    Combo1 = named(new QComboBox(this), "Combo1");
    txtcallsign = named(new QLineEdit(this), "txtcallsign");
    // It shows the callsign the main window holds; the sends take that one, so it is not edited here
    // and does not look as if it were.
    forms::setReadOnlyLook(txtcallsign, true);
    txtMessage = named(new QLineEdit(this), "txtMessage");
    txtMessage->setMaxLength(20);
    txtLat = named(new QLineEdit(this), "txtLat");
    txtLong = named(new QLineEdit(this), "txtLong");

    cmdStart = named(new QPushButton(QStringLiteral("Start"), this), "cmdStart");
    cmdStart->setToolTip(QStringLiteral(
        "GPS data will only be transmitted when there is live GPGGA and GPRMC data shown below.  Please "
        "ensure your GPS receiver is working before clicking Start"));
    cmdStop = named(new QPushButton(QStringLiteral("Stop"), this), "cmdStop");
    cmdStop->setEnabled(false);
    cmdSendNow = named(new QPushButton(QStringLiteral("Send Now"), this), "cmdSendNow");
    cmdSendNow->setEnabled(false);
    cmdSendNow->setToolTip(QStringLiteral("Press to transmit your Beacon now!"));
    // Enter in a box presses no button: a beacon goes out only when one is clicked or pressed itself.
    for (QPushButton* b : {cmdStart, cmdStop, cmdSendNow})
        b->setAutoDefault(false);

    // Both controls start silent: the timer with Enabled and TimerLoop False, the reader with no port.
    STimer1 = createControl(kTimerProgId, "STimer1", this, m_timerError);
    if (STimer1) {
        ax::Put(STimer1, QStringLiteral("Enabled"), false);
        ax::Put(STimer1, QStringLiteral("TimerLoop"), false);
        ax::On(STimer1, QStringLiteral("Timer"), [this](const QVariantList&) { STimer1_Timer(); });
    }
    NmeaCtl1 = createControl(kNmeaProgId, "NmeaCtl1", this, m_nmeaError);
    if (NmeaCtl1) {
        ax::On(NmeaCtl1, QStringLiteral("NMEAMsg"), [this](const QVariantList& args) {
            NmeaCtl1_NMEAMsg(args.value(0).toString());
        });
    }

    Text1->setAccessibleName(QStringLiteral("GPGGA"));
    Text2->setAccessibleName(QStringLiteral("GPRMC"));
    txtPort->setAccessibleName(QStringLiteral("CommPort"));
    txtcallsign->setAccessibleName(QStringLiteral("Call Sign"));
    txtMessage->setAccessibleName(QStringLiteral("Message"));
    txtLat->setAccessibleName(QStringLiteral("Latitude"));
    txtLong->setAccessibleName(QStringLiteral("Longitude"));
    Combo1->setAccessibleName(QStringLiteral("Interval"));
    // A stopped emulator closes on Escape; a running one keeps its window.
    setEscapeCloses(true);

    connect(cmdStart, &QPushButton::clicked, this, &frmGPStx2::cmdStart_Click);
    connect(cmdStop, &QPushButton::clicked, this, &frmGPStx2::cmdStop_Click);
    connect(cmdSendNow, &QPushButton::clicked, this, &frmGPStx2::cmdSendNow_Click);

    // Layout, top to bottom: the mode, the sentences, the receiver's port and the callsign/message,
    // the fixed co-ordinates, then the interval and the buttons.
    auto* modes = new QHBoxLayout;
    modes->addWidget(Option2);
    modes->addWidget(Option1);
    modes->addStretch();

    auto* nmea = named(new QGroupBox(QStringLiteral("GPS Receiver NMEA"), this), "Frame1");
    auto* nmeaGrid = new QGridLayout(nmea);
    nmeaGrid->addWidget(label(QStringLiteral("GPGGA"), "Label2", nmea, Text1), 0, 0);
    nmeaGrid->addWidget(Text1, 0, 1);
    nmeaGrid->addWidget(label(QStringLiteral("GPRMC"), "Label3", nmea, Text2), 1, 0);
    nmeaGrid->addWidget(Text2, 1, 1);

    auto* setup = named(new QGroupBox(QStringLiteral("GPS Receiver Setup"), this), "Frame2");
    auto* setupGrid = new QGridLayout(setup);
    setupGrid->addWidget(label(QStringLiteral("CommPort"), "Label1", setup, txtPort), 0, 0);
    txtPort->setMaximumWidth(60);
    setupGrid->addWidget(txtPort, 0, 1);
    setupGrid->setRowStretch(1, 1);

    auto* call = named(new QGroupBox(QStringLiteral("Call Sign / GPS Message"), this), "Frame3");
    auto* callGrid = new QGridLayout(call);
    callGrid->addWidget(label(QStringLiteral("Call Sign"), "Label5", call, txtcallsign), 0, 0);
    txtcallsign->setMaximumWidth(120);
    callGrid->addWidget(txtcallsign, 0, 1);
    callGrid->addWidget(label(QStringLiteral("Message"), "Label4", call, txtMessage), 1, 0);
    callGrid->addWidget(txtMessage, 1, 1);
    callGrid->addWidget(label(QStringLiteral("20 Chars Max"), "Label7", call), 1, 2);
    callGrid->setColumnStretch(3, 1);

    auto* middle = new QHBoxLayout;
    middle->addWidget(setup);
    middle->addWidget(call, 1);

    auto* fixed = named(new QGroupBox(QStringLiteral("Fixed Co-Ordinates"), this), "Frame4");
    auto* fixedGrid = new QGridLayout(fixed);
    fixedGrid->addWidget(label(QStringLiteral("Latitude (35:12.34:56:S)"), "Label8", fixed, txtLat), 0, 0);
    fixedGrid->addWidget(txtLat, 0, 1);
    fixedGrid->addWidget(label(QStringLiteral("Longitude (138:45.67:89:E)"), "Label9", fixed, txtLong), 1, 0);
    fixedGrid->addWidget(txtLong, 1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(label(QStringLiteral("Interval"), "Label6", this, Combo1));
    buttons->addWidget(Combo1);
    buttons->addStretch();
    buttons->addWidget(cmdStart);
    buttons->addWidget(cmdStop);
    buttons->addWidget(cmdSendNow);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(modes);
    layout->addWidget(nmea);
    layout->addLayout(middle);
    layout->addWidget(fixed);
    layout->addLayout(buttons);
    layout->addStretch(1);

    // Wide enough for a whole sentence and a whole message; spare height stays below the buttons.
    const QFontMetrics fm = Text1->fontMetrics();
    const int sentenceWidth =
        fm.horizontalAdvance(QStringLiteral("$GPGGA,060809.000,3512.3456,S,13845.6789,E,1,5,1.5,100.0,M,100.0,M,,*4D"));
    Text1->setMinimumWidth(sentenceWidth + 16);
    Text2->setMinimumWidth(sentenceWidth + 16);
    txtMessage->setFixedWidth(fm.horizontalAdvance(QString(20, u'M')) + 12);

    // Tab follows the layout; the port box, the first thing to set for a receiver, has the focus.
    QWidget* order[] = {Option2, Option1, Text1, Text2, txtPort, txtcallsign, txtMessage,
                        txtLat, txtLong, Combo1, cmdStart, cmdStop, cmdSendNow};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    txtPort->setFocus();
}

frmGPStx2::~frmGPStx2() = default;

void frmGPStx2::Form_Load()
{
    txtcallsign->setText(radio().callsign());
    Combo1->addItems(IntervalItems());
    Combo1->setCurrentText(QStringLiteral("10 Sec"));
    // A failing read ends the load at that step, without a word.
    try {
        txtPort->setText(Setting(keys::gpsport));
        txtMessage->setText(Setting(keys::gpsmessage));
        txtLat->setText(Setting(keys::fixedlat));
        txtLong->setText(Setting(keys::fixedlong));
    } catch (const vb::VbError&) {
    }
}

bool frmGPStx2::running() const
{
    return !cmdStart->isEnabled();
}

void frmGPStx2::NmeaCtl1_NMEAMsg(const QString& stMsg)
{
    const LiveSentence s = RouteLiveSentence(stMsg);
    if (s.target == LiveSentence::GGA)
        Text1->setText(s.text);
    else if (s.target == LiveSentence::RMC)
        Text2->setText(s.text);
}

void frmGPStx2::Command1_Click()
{
    const FixedSentences s = BuildFixedSentences(txtLat->text(), txtLong->text(), clock());
    Text2->setText(s.rmc);
    Text1->setText(s.gga);
}

void frmGPStx2::send()
{
    if (Option1->isChecked())
        Command1_Click();
    if (Text1->text().isEmpty() || Text2->text().isEmpty())
        return;
    RadioLink& link = radio();
    link.send(Text1->text() + kCrLf);
    link.send(Text2->text() + kCrLf);
    link.send(GPSMessageLine(link.callsign(), txtMessage->text()));
}

void frmGPStx2::sendAndReport(const QString& where, bool showBox)
{
    // A radio that goes away while open fails the write; the user hears of it, the emulator goes on.
    try {
        send();
    } catch (const vb::VbError& e) {
        if (showBox)
            forms::MsgBox(e.description());
        try {
            SaveLogIfEnabled(e.description(), where);
        } catch (const vb::VbError&) {
        }
    }
}

void frmGPStx2::cmdSendNow_Click()
{
    sendAndReport(QStringLiteral("cmdSendNow_Click"), true);
}

void frmGPStx2::STimer1_Timer()
{
    // A timed send shows no box: another one comes every interval.
    sendAndReport(QStringLiteral("STimer1_Timer"), false);
}

void frmGPStx2::cmdStart_Click()
{
    try {
        start();
    } catch (const vb::VbError& e) {
        // The error's own text, then where to put it right when the receiver's port is missing.
        const bool noPort = Option2->isChecked() && txtPort->text().trimmed().isEmpty();
        forms::MsgBox(noPort ? e.description() + QStringLiteral("\n\nEnter the receiver's port number in GPS Receiver Setup > CommPort.")
                             : e.description());
        cmdStart->setText(QStringLiteral("Start"));
        cmdStop_Click();
    }
}

void frmGPStx2::start()
{
    WriteSetting(keys::gpsport, txtPort->text());
    WriteSetting(keys::gpsmessage, txtMessage->text());
    if (Option1->isChecked()) {
        WriteSetting(keys::fixedlat, txtLat->text());
        WriteSetting(keys::fixedlong, txtLong->text());
    }

    txtcallsign->setText(radio().callsign());
    cmdStart->setText(QStringLiteral("Please wait"));
    // Opening a port probes every port first, which takes a moment: show the caption meanwhile.
    cmdStart->repaint();

    ax::AxControl* reader = required(NmeaCtl1, m_nmeaError);
    if (Option2->isChecked()) {
        ax::Put(reader, QStringLiteral("CommPort"), vb::CInt(txtPort->text()));
        ax::Put(reader, QStringLiteral("DumpNMEA"), 1);
    } else {
        ax::Put(reader, QStringLiteral("CommPort"), 0);
        ax::Put(reader, QStringLiteral("DumpNMEA"), 0);
    }

    cmdStop->setEnabled(true);
    forms::handFocus(cmdStart, cmdStop);
    cmdStart->setEnabled(false);
    setEscapeCloses(false);
    cmdStart->setText(QStringLiteral("Start"));

    ax::AxControl* timer = required(STimer1, m_timerError);
    ax::Put(timer, QStringLiteral("TimerLoop"), true);
    if (const std::optional<int> seconds = IntervalSeconds(Combo1->currentText()))
        ax::Put(timer, QStringLiteral("Interval"), *seconds);
    ax::Put(timer, QStringLiteral("Enabled"), true);

    Combo1->setEnabled(false);
    cmdSendNow->setEnabled(true);
    forms::DoEvents();
}

void frmGPStx2::cmdStop_Click()
{
    // The reader answers CommPort 0 by opening its previous port again; with DumpNMEA 0 no sentence
    // reaches this window any more.
    try {
        if (NmeaCtl1) {
            ax::Put(NmeaCtl1, QStringLiteral("DumpNMEA"), 0);
            ax::Put(NmeaCtl1, QStringLiteral("CommPort"), 0);
        }
    } catch (const vb::VbError&) {
    }
    cmdStart->setEnabled(true);
    forms::handFocus(cmdStop, cmdStart);
    cmdStop->setEnabled(false);
    setEscapeCloses(true);
    if (STimer1)
        ax::Put(STimer1, QStringLiteral("Enabled"), false);
    Combo1->setEnabled(true);
    cmdSendNow->setEnabled(false);
    forms::DoEvents();
}

} // namespace gps
