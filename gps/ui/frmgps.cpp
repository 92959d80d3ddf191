#include "frmgps.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QWebEngineView>

#include "VbError.h"
#include "core/Logs.h"
#include "core/SettingsStore.h"
#include "data/RecordList.h"
#include "program/App.h"
#include "forms/Accessible.h"
#include "forms/MsgBox.h"
#include "gps/PositionCapture.h"
#include "gps/TrackerAddresses.h"

namespace gps {

KESTRUNE_REGISTER_FORM(frmgps)

namespace {

using forms::named;

// Twips (1/1440 inch) in pixels of the window's screen.
int twips(const QWidget* w, int t)
{
    return t * w->logicalDpiY() / 1440;
}


} // namespace

frmgps::frmgps()
    : data::ReportListForm(FormName, QStringLiteral("DSTAR GPS Tracker"),
                           QStringLiteral("select * from gpstracking order by ID desc"),
                           {{QStringLiteral("ID"), QStringLiteral("ID"), QString()},
                            {QStringLiteral("Callsign"), QStringLiteral("Callsign"), QStringLiteral("000011033")},
                            {QStringLiteral("Latitude"), QStringLiteral("Latitude"), QStringLiteral("Q0ABC/M87687687687")},
                            {QStringLiteral("Longitude"), QStringLiteral("Longitude"), QStringLiteral("Q0ABC/M87687687687")},
                            {QStringLiteral("Last Heard"), QStringLiteral("LastHeard"),
                             QStringLiteral("1111111111111111111111")}})
{
    m_top = new QWidget(this);

    // Created in layout order, so Tab follows the layout.
    auto* frame = new QGroupBox(QStringLiteral("Last received $GPGGA data"), m_top);
    Text1 = named(new QLineEdit(frame), "Text1");
    Text2 = named(new QLineEdit(frame), "Text2");
    Text3 = named(new QLineEdit(frame), "Text3");
    Text4 = named(new QLineEdit(frame), "Text4");
    Text5 = named(new QLineEdit(frame), "Text5");
    txtcallsign = named(new QLineEdit(frame), "txtcallsign");
    txtMessage = named(new QLineEdit(frame), "txtMessage");
    auto* grid = new QGridLayout(frame);
    const auto pair = [&](const QString& caption, QLineEdit* box, int row, int column, int span = 1) {
        grid->addWidget(forms::caption(caption, box, frame), row, column);
        grid->addWidget(box, row, column + 1, 1, span);
    };
    pair(QStringLiteral("UTC Time"), Text1, 0, 0);
    pair(QStringLiteral("# of Sats used"), Text2, 0, 2);
    pair(QStringLiteral("Latitude"), Text3, 1, 0);
    pair(QStringLiteral("Longitude"), Text4, 1, 2);
    pair(QStringLiteral("Altitude"), Text5, 2, 0);
    pair(QStringLiteral("Call Sign"), txtcallsign, 2, 2);
    pair(QStringLiteral("Message"), txtMessage, 3, 0, 3);

    chkRecToDB = named(new QCheckBox(QStringLiteral("Save to Tracker"), m_top), "chkRecToDB");
    cmdMaps = named(new QPushButton(QStringLiteral("Show in Google Maps"), m_top), "cmdMaps");
    cmdMaps->setToolTip(QStringLiteral("Click here to show the last received GPS data in google maps"));
    cmdPurge = named(new QPushButton(QStringLiteral("Purge Tracker"), m_top), "cmdPurge");
    cmdPurge->setToolTip(QStringLiteral("Click here to delete all GPS records in the Tracker database"));
    auto* doubleClick = new QLabel(QStringLiteral("Double click to --->"), m_top);
    optMaps = named(new QRadioButton(QStringLiteral("Google Maps"), m_top), "optMaps");
    optQRZ = named(new QRadioButton(QStringLiteral("QRZ"), m_top), "optQRZ");
    optMaps->setChecked(true);
    auto* commands = new QVBoxLayout;
    commands->addWidget(chkRecToDB);
    commands->addWidget(cmdMaps);
    commands->addWidget(cmdPurge);
    commands->addWidget(doubleClick);
    auto* options = new QHBoxLayout;
    options->addWidget(optMaps);
    options->addWidget(optQRZ);
    commands->addLayout(options);
    commands->addStretch();

    ListView1->setParent(m_top);
    auto* tracker = new QVBoxLayout;
    auto* trackerLabel = new QLabel(QStringLiteral("Tracker"), m_top);
    trackerLabel->setBuddy(ListView1);
    tracker->addWidget(trackerLabel);
    tracker->addWidget(ListView1);

    auto* top = new QHBoxLayout(m_top);
    top->addWidget(frame);
    top->addLayout(commands);
    top->addLayout(tracker, 1);

    m_blank = new QWidget(this);
    StatusBar1 = named(new QStatusBar(this), "StatusBar1");
    StatusBar1->setSizeGripEnabled(false);
    // The list was made with the list window, before the controls above it: Tab follows the layout.
    const QList<QWidget*> tabOrder{Text1, Text2,      Text3,    Text4,   Text5,  txtcallsign, txtMessage,
                                   chkRecToDB, cmdMaps, cmdPurge, optMaps, optQRZ, ListView1};
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        QWidget::setTabOrder(tabOrder[i - 1], tabOrder[i]);
    resize(1100, 680);

    connect(cmdMaps, &QPushButton::clicked, this, [this] { cmdMaps_Click(); });
    connect(cmdPurge, &QPushButton::clicked, this, [this] { cmdPurge_Click(); });
    connect(ListView1, &data::ReportView::DblClick, this, [this] { ListView1_DblClick(); });
    connect(chkRecToDB, &QCheckBox::toggled, this, [](bool on) { gps::tracker().saveToTracker = on; });
}

void frmgps::Form_Load()
{
    navigate(QUrl::fromLocalFile(app::path() + QStringLiteral("/gps.html")));
    const QString failure = loadList();
    if (!failure.isEmpty()) {
        // The list stays empty; the user is told when the window is shown.
        StatusBar1->showMessage(failure);
        tellWhenShown(failure);
    }
    // A capture may be what loads the window: the warning must not hold up reception.
    if (core::Setting(core::keys::MCSTracker) == QLatin1String("0"))
        forms::Notice(QStringLiteral("GPS Data Capture is not enabled, to view live GPS data please enable in "
                                     "Options > Text Window > Filter"));
}

void frmgps::Form_Unload()
{
    // The position texts, the boxes and "Save to Tracker" start afresh at the next load.
    tracker().clear();
}

void frmgps::showEvent(QShowEvent* e)
{
    if (!WebBrowser1 && !app::webViewCanStart()) {
        // The map cannot run here; everything else of the tracker works without it.
        if (!m_blank->findChild<QLabel*>()) {
            auto* why = new QLabel(QStringLiteral("The map cannot be shown while Kestrune runs as the root user: "
                                                  "the web view refuses to start there. Run Kestrune as a normal user "
                                                  "to see it."),
                                   m_blank);
            why->setWordWrap(true);
            (new QVBoxLayout(m_blank))->addWidget(why, 0, Qt::AlignCenter);
            why->show();
        }
    } else if (!WebBrowser1) {
        WebBrowser1 = named(new QWebEngineView(this), "WebBrowser1");
        delete std::exchange(m_blank, nullptr);
        WebBrowser1->setUrl(m_address);
        WebBrowser1->show();
    }
    placeBrowser();
    data::ReportListForm::showEvent(e);
}

void frmgps::Form_Resize()
{
    placeBrowser();
}

void frmgps::placeBrowser()
{
    const int top = m_top->minimumSizeHint().height();
    m_top->setGeometry(0, 0, width(), top);
    const int bar = StatusBar1->sizeHint().height();
    StatusBar1->setGeometry(0, height() - bar, width(), bar);
    // The web view keeps its place and takes the outer size less a fixed margin; a window made too
    // small leaves it as it was.
    QWidget* view = WebBrowser1 ? static_cast<QWidget*>(WebBrowser1) : m_blank;
    const QRect outer = frameGeometry();
    const int w = outer.width() - twips(this, 180);
    const int h = outer.height() - twips(this, 3250);
    if (w > 0 && h > 0)
        view->setGeometry(twips(this, 90), top, w, h);
    StatusBar1->raise();
}

void frmgps::navigate(const QUrl& address)
{
    m_address = address;
    if (WebBrowser1)
        WebBrowser1->setUrl(address);
}

void frmgps::showDecoded(const NmeaDisplay& shown)
{
    Text1->setText(shown.utcTime);
    Text2->setText(shown.satellites);
    Text3->setText(shown.latitude);
    Text4->setText(shown.longitude);
    Text5->setText(shown.altitude);
}

void frmgps::showMessageLine(const QString& callsign, const QString& message)
{
    txtcallsign->setText(callsign);
    // A line that arrived whole brings its line end along; the one-line box shows the message alone.
    txtMessage->setText(QString(message).remove(QLatin1Char('\r')).remove(QLatin1Char('\n')));
}

void frmgps::showStatus(const QString& text)
{
    StatusBar1->showMessage(text);
}

void frmgps::Populate()
{
    RefreshList();
    QCoreApplication::processEvents();
}

void frmgps::positionStored()
{
    try {
        Populate();
    } catch (const vb::VbError& e) {
        StatusBar1->showMessage(QStringLiteral("Save GPS Error: ") + e.description());
        core::SaveLogIfEnabled(QStringLiteral("Save GPS Error: "), e.description());
    }
}

void frmgps::cmdMaps_Click()
{
    if (txtcallsign->text().isEmpty()) {
        forms::MsgBox(QStringLiteral("Callsign box must not be empty!"));
        return;
    }
    try {
        const QString lat = PositionToDecimal(Text3->text(), Axis::Latitude);
        const QString lon = PositionToDecimal(Text4->text(), Axis::Longitude);
        navigate(QUrl(MapAddress(lat, lon, txtcallsign->text()), QUrl::StrictMode));
    } catch (const vb::VbError&) {
        forms::MsgBox(QStringLiteral("Incompatible data, check Latitude and Longitude data format!"));
    }
}

void frmgps::ListView1_DblClick()
{
    viewSelected(tracker().Adodc2, QStringLiteral("select * from gpstracking WHERE [ID] = ?"), [this](data::Recordset& rs) {
        const QString latitude = rs.text(QStringLiteral("Latitude"));
        const QString longitude = rs.text(QStringLiteral("Longitude"));
        const QString callsign = rs.text(QStringLiteral("Callsign"));
        // Converted before the choice: a row whose position cannot be read opens nothing.
        const QString lat = PositionToDecimal(latitude, Axis::Latitude);
        const QString lon = PositionToDecimal(longitude, Axis::Longitude);
        navigate(QUrl(optMaps->isChecked() ? MapAddress(lat, lon, callsign) : CallsignDatabaseAddress(callsign),
                      QUrl::StrictMode));
    });
}

void frmgps::cmdPurge_Click()
{
    if (forms::MsgBox(QStringLiteral("Clear all Tracker Entries?"), forms::vbOKCancel | forms::vbQuestion,
                      QStringLiteral("Confirm..."))
        != forms::vbOK)
        return;
    purge(tracker().Adodc2, QStringLiteral("select * from gpstracking"));
    ListView1->clear();
}

} // namespace gps
