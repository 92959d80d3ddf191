#include "Beacons.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

#include "Ax.h"
#include "Convert.h"
#include "VbError.h"
#include "core/ui/Chat.h"
#include "core/ui/Form1.h"
#include "core/RadioLink.h"
#include "core/ui/Link.h"
#include "core/Logs.h"
#include "core/SettingsStore.h"
#include "data/Data.h"
#include "forms/Accessible.h"
#include "forms/MsgBox.h"
#include "frmBeacon.h"
#include "frmBeacon2.h"
#include "serial/MSComm.h"

using namespace core;

namespace station {

TextBox::TextBox(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // The text goes on the air: a typed Tab moves on instead of putting a TAB into it.
    setTabChangesFocus(true);
}

bool TextBox::event(QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            // Tab, Shift+Tab, Ctrl+Tab and Ctrl+Shift+Tab move the focus; where there is nowhere to go
            // (a window with this box alone) the key is swallowed all the same: no TAB goes on the air.
            const bool back = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
            QWidget::focusNextPrevChild(!back);
            return true;
        }
    }
    return QPlainTextEdit::event(e);
}

QString TextBox::Text() const
{
    // Blocks are the CR LF lines; a line separator inside a block is a lone LF.
    QString raw = document()->toRawText();
    QString out;
    out.reserve(raw.size() + raw.size() / 16);
    for (const QChar c : raw) {
        if (c == QChar::ParagraphSeparator)
            out += QLatin1String("\r\n");
        else if (c == QChar::LineSeparator)
            out += QLatin1Char('\n');
        else
            out += c;
    }
    return out;
}

void TextBox::setText(const QString& text)
{
    QString doc;
    doc.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r')) {
            // CR LF, or a lone CR, ends a line.
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            doc += QChar::ParagraphSeparator;
        } else if (c == QLatin1Char('\n')) {
            doc += QChar::LineSeparator;
        } else {
            doc += c;
        }
    }
    setPlainText(doc);
}

// ---------------------------------------------------------------------------------------------
// The beacon windows

namespace {

const QString kTimerProgId = QStringLiteral("Brisquel_Timers.MTimer");

void errorBox(const QString& prompt)
{
    forms::MsgBox(prompt, forms::vbCritical | forms::vbOKOnly, QStringLiteral("Error"));
}

void playBeaconSound()
{
    if (SettingIs1(keys::PlayBeacon))
        PlaySound3();
}

// Runs a handler that has no error handling of its own; an error is logged (when the log is on)
// instead of reaching the event loop.
template <class F> void unhandled(const QString& label, F&& f)
{
    try {
        f();
    } catch (const vb::VbError& e) {
        try {
            SaveLogIfEnabled(e.description(), label);
        } catch (const vb::VbError&) {
        }
    }
}

template <class W> void boxChanged(int box)
{
    const bool checked = forms::get<Form1>().beaconChecked(box);
    W& w = forms::get<W>();
    if (!checked)
        w.cmdStop_Click();
    else if (!w.startUnderWay())
        w.cmdStart_Click();
}

} // namespace

BeaconWindow::BeaconWindow(const char* formName, const BeaconKind& kind)
    : forms::Form(QString::fromLatin1(formName))
    , m_kind(kind)
{
    setWindowTitle(kind.caption);
    resize(460, 340);

    Text1 = new TextBox(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    txtInterval = new QLineEdit(QStringLiteral("60"), this);
    txtInterval->setObjectName(QStringLiteral("txtInterval"));
    txtBulletinHeader = new QLineEdit(this);
    txtBulletinHeader->setObjectName(QStringLiteral("txtBulletinHeader"));
    chkOutput = new QCheckBox(QStringLiteral("Show in main window"), this);
    chkOutput->setObjectName(QStringLiteral("chkOutput"));
    cmdStart = new QPushButton(QStringLiteral("Start"), this);
    cmdStart->setObjectName(QStringLiteral("cmdStart"));
    cmdStop = new QPushButton(QStringLiteral("Stop"), this);
    cmdStop->setObjectName(QStringLiteral("cmdStop"));
    cmdStop->setEnabled(false);
    Command3 = new QPushButton(QStringLiteral("Close"), this);
    Command3->setObjectName(QStringLiteral("Command3"));
    StatusBar1 = new forms::PanelStatusBar(2, this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    Adodc1 = new data::Adodc(this);
    Adodc1->setObjectName(QStringLiteral("Adodc1"));

    // The timer is invisible at run time; it starts silent (Enabled and TimerLoop False, Interval 0).
    try {
        MTimer1 = ax::CreateObject(kTimerProgId, this);
        MTimer1->setObjectName(QStringLiteral("MTimer1"));
        MTimer1->hide();
        ax::On(MTimer1, QStringLiteral("Timer"), [this](const QVariantList&) { MTimer1_Timer(); });
    } catch (const vb::VbError& e) {
        m_timerError = e.description();
    }

    connect(cmdStart, &QPushButton::clicked, this, &BeaconWindow::cmdStart_Click);
    connect(cmdStop, &QPushButton::clicked, this, &BeaconWindow::cmdStop_Click);
    connect(Command3, &QPushButton::clicked, this, &BeaconWindow::Command3_Click);

    auto* fields = new QGridLayout;
    fields->addWidget(forms::caption(QStringLiteral("Beacon Text"), Text1, this), 0, 0, 1, 2);
    fields->addWidget(Text1, 1, 0, 1, 2);
    fields->addWidget(forms::caption(QStringLiteral("Beacon Header"), txtBulletinHeader, this), 2, 0);
    fields->addWidget(txtBulletinHeader, 2, 1);
    fields->addWidget(forms::caption(QStringLiteral("Interval / Mins"), txtInterval, this), 3, 0);
    auto* intervalRow = new QHBoxLayout;
    txtInterval->setMaximumWidth(80);
    intervalRow->addWidget(txtInterval);
    intervalRow->addSpacing(12);
    intervalRow->addWidget(chkOutput);
    intervalRow->addStretch();
    fields->addLayout(intervalRow, 3, 1);
    fields->setRowStretch(1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdStart);
    buttons->addWidget(cmdStop);
    buttons->addWidget(Command3);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields, 1);
    layout->addLayout(buttons);
    layout->addWidget(StatusBar1);

    // A stopped beacon closes on Escape; a running one keeps its window until it is stopped.
    setEscapeCloses(true);

    // Focus moves as the window reads: the text, the header, the interval and its box, the buttons.
    forms::setTabOrder({Text1, txtBulletinHeader, txtInterval, chkOutput, cmdStart, cmdStop, Command3});
}

BeaconWindow::~BeaconWindow() = default;

bool BeaconWindow::boxChecked() const
{
    return forms::get<Form1>().beaconChecked(m_kind.box);
}

void BeaconWindow::setBoxChecked(bool on) const
{
    forms::get<Form1>().setBeaconChecked(m_kind.box, on);
}

bool BeaconWindow::running() const
{
    return !cmdStart->isEnabled();
}

void BeaconWindow::Form_Load()
{
    counter = 0;
    try {
        txtInterval->setText(Setting(*m_kind.intervalKey));
        txtBulletinHeader->setText(Setting(*m_kind.headerKey));
        Adodc1->ConnectionString = data::ConnectionText();
        Adodc1->setRecordSource(QStringLiteral("select * from ") + m_kind.table);
        Adodc1->Refresh();
        data::Recordset& rs = Adodc1->Recordset();
        rs.MoveFirst();
        Text1->setText(rs.Fields(m_kind.column).toString());
    } catch (const vb::VbError&) {
    }
}

void BeaconWindow::Form_Activate()
{
    unhandled(QStringLiteral("Form_Activate"), [this] {
        const QString interval = Setting(*m_kind.intervalKey);
        txtInterval->setText(interval.isEmpty() ? QStringLiteral("60") : interval);
        const QString output = Setting(*m_kind.outputKey);
        // Only "0" and "1" are written; any other number but 0 ticks the box, like a missing key.
        chkOutput->setChecked(output.isEmpty() || vb::Val(output) != 0);
    });
}

void BeaconWindow::cmdStart_Click()
{
    const bool outer = m_starting;
    m_starting = true;
    try {
        start();
    } catch (const vb::VbError& e) {
        forms::MsgBox(e.description());
        try {
            if (SettingIs1(keys::ErrorLog))
                SaveLog(TimeText(), QStringLiteral("Beacone Start Error"), e.description());
        } catch (const vb::VbError&) {
        }
    }
    m_starting = outer;
}

void BeaconWindow::start()
{
    if (!forms::get<Form1>().PortTest()) {
        setBoxChecked(false);
        return;
    }
    if (Text1->Text().isEmpty()) {
        errorBox(QStringLiteral("Beacon text cannot be blank, please enter Beacon text!"));
        return;
    }
    if (txtInterval->text().isEmpty()) {
        errorBox(QStringLiteral("Interval cannot be blank!"));
        return;
    }
    if (txtInterval->text() == QLatin1String("0")) {
        errorBox(QStringLiteral("Interval cannot be Zero!"));
        return;
    }
    if (m_kind.ticksBoxFirst && !boxChecked())
        setBoxChecked(true);
    StatusBar1->setPanelText(1, QString());
    StatusBar1->setPanelText(2, QString());

    writeIntervalAndOutput();
    WriteSetting(*m_kind.headerKey, txtBulletinHeader->text());

    // The beacon text lives in the table's one row. A database created by this program starts
    // without that row, so the first Start adds it.
    data::Recordset& rs = Adodc1->Recordset();
    if (rs.RecordCount() == 0)
        rs.AddNew();
    rs.setField(m_kind.column, Text1->Text());
    rs.Update();
    rs.Requery();

    setWindowTitle(m_kind.caption + QStringLiteral(" - Running..."));
    Text1->setEnabled(false);
    chkOutput->setEnabled(false);
    counter = 0;
    if (m_kind.soundFirst) {
        playBeaconSound();
        SendBeacon();
    } else {
        SendBeacon();
        playBeaconSound();
    }

    if (!MTimer1)
        throw vb::VbError(vb::errCantCreateObject, m_timerError);
    ax::Put(MTimer1, QStringLiteral("TimerLoop"), true);
    ax::Put(MTimer1, QStringLiteral("Interval"), vb::CInt(txtInterval->text()));
    ax::Put(MTimer1, QStringLiteral("Enabled"), true);

    cmdStart->setEnabled(false);
    cmdStop->setEnabled(true);
    setEscapeCloses(false);
    txtBulletinHeader->setEnabled(false);
    if (!m_kind.ticksBoxFirst)
        setBoxChecked(true);
}

void BeaconWindow::SendBeacon()
{
    core::RadioLink& link = core::radio();
    const QString header = Setting(*m_kind.headerKey);
    QString line = link.callsign() + QStringLiteral("> ");
    if (!header.isEmpty())
        line += header + QStringLiteral("\r\n");
    line += Text1->Text();
    if (chkOutput->isChecked())
        echoBeacon(line);
    line.remove(QLatin1Char('\r'));
    link.write(line + QLatin1Char('\r'));
    ++counter;
    StatusBar1->setPanelText(1, QStringLiteral("Beacon sent: %1 times").arg(counter));
    StatusBar1->setPanelText(2, QStringLiteral("Last sent at: ") + TimeText());
}

void BeaconWindow::MTimer1_Timer()
{
    // A timed send tests nothing. The port stays open while a beacon runs, unless the radio goes
    // away; then the failed send is shown in the status bar and the beacon tries again next time.
    try {
        playBeaconSound();
        SendBeacon();
    } catch (const vb::VbError& e) {
        StatusBar1->setPanelText(1, QStringLiteral("Beacon not sent: ") + e.description());
        try {
            SaveLogIfEnabled(e.description(), QStringLiteral("Beacon Timer"));
        } catch (const vb::VbError&) {
        }
    }
}

void BeaconWindow::cmdStop_Click()
{
    txtBulletinHeader->setEnabled(true);
    cmdStart->setEnabled(true);
    cmdStop->setEnabled(false);
    setEscapeCloses(true);
    chkOutput->setEnabled(true);
    Text1->setEnabled(true);
    if (MTimer1)
        unhandled(QStringLiteral("cmdStop_Click"), [this] { ax::Put(MTimer1, QStringLiteral("Enabled"), false); });
    setWindowTitle(m_kind.caption + QStringLiteral(" - Stopped..."));
    setBoxChecked(false);
}

void BeaconWindow::writeIntervalAndOutput()
{
    WriteSetting(*m_kind.intervalKey, txtInterval->text());
    WriteSetting(*m_kind.outputKey, chkOutput->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

void BeaconWindow::Command3_Click()
{
    if (m_kind.closeRefusedWhileRunning && running()) {
        errorBox(QStringLiteral("Beacon Still Running, Stop Beacon before closing!"));
        return;
    }
    unhandled(QStringLiteral("Command3_Click"), [this] { writeIntervalAndOutput(); });
    Hide();
}

void Check1_Click()
{
    boxChanged<frmBeacon>(1);
}

void Check2_Click()
{
    boxChanged<frmBeacon2>(2);
}

namespace {
// The main window's Disconnect asks the beacons before it closes the port.
const bool beaconTestInstalled = [] {
    setBeaconRunningTest(BeaconRunning);
    return true;
}();
} // namespace

bool BeaconRunning()
{
    // Both windows are asked (and so loaded), Beacon 1 first.
    const bool one = forms::get<frmBeacon>().running();
    const bool two = forms::get<frmBeacon2>().running();
    return one || two;
}

void BeaconWindow::echoBeacon(const QString& line)
{
    // Shown only: not written to the chat log, not sounded, flashed or forwarded.
    const QString stamp = SettingIs1(keys::txtime) ? TimeText() + QStringLiteral(": ") : QString();
    ChatAppend(stamp + line + QStringLiteral("\r\n"), keys::TXcolour.key());
}

} // namespace station
