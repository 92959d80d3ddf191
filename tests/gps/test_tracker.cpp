// The GPS tracker window: what capture reports shown in its boxes, list and status bar, the window
// loaded hidden by a capture, the map and callsign-database addresses, the purge, and the web view.
// Capture and the tracker's store themselves are tested without windows.
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>

#include <unistd.h>

#include "DataFaults.h"
#include "StationFixture.h"
#include "TestSupport.h"
#include "core/ui/Form1.h"
#include "core/Receive.h"
#include "data/Data.h"
#include "data/RecordList.h"
#include "gps/PositionCapture.h"
#include "gps/PositionFormats.h"
#include "gps/TrackerAddresses.h"
#include "gps/ui/frmgps.h"

using namespace gps;
using testsupport::MsgBoxRecorder;
using testsupport::TempProgramFolder;

namespace {

// With decoding on, this sentence fills the boxes with 12:35, 08, 35:12.34:56:S, 138:45.67:89:E
// and 545.4 M. The expected texts across the tests are derived from it, so changing a digit here
// means changing them too.
const QString kExample = QStringLiteral("$GPGGA,123519.00,3512.3456,S,13845.6789,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n");

// The lines go straight after the section header, so each must carry its own CR LF. An empty value
// leaves a file with the header alone, which is how a setting is tested as absent.
void settings(const TempProgramFolder& folder, const QByteArray& lines)
{
    folder.write(QStringLiteral("setup.ini"), "[Default]\r\n" + lines);
}

// The rows of gpstracking, newest first, as "callsign|latitude|longitude".
QStringList rows()
{
    return testsupport::tableRows(QStringLiteral("select * from gpstracking order by ID desc"),
                                  {QStringLiteral("Callsign"), QStringLiteral("Latitude"), QStringLiteral("Longitude")});
}

// Stores through the same SaveGPS that reception uses, not by writing SQL. It loads the tracker if
// needed and leaves its save box ticked, which a later step in the same test will see.
void storeRow(const QString& call, const QString& lat, const QString& lon)
{
    frmgps& f = forms::get<frmgps>();
    f.chkRecToDB->setChecked(true);
    // SaveGPS takes the callsign last, while this helper takes it first. All three are strings, so
    // a swap would compile and store the values in the wrong columns.
    SaveGPS(lat, lon, call);
}

} // namespace

// Qt Test runs the private slots in the order declared and calls a test once for each row of its
// _data slot. The forms are global and outlive a test function, so the tests stay independent only
// because each sets up its own folder and the forms are unloaded in between.
class TestTracker : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this after each test and after each data row, also when a check failed and the
    // test returned early. By then the test's local objects, its program folder included, are
    // already gone.
    void cleanup() { testsupport::unloadAllForms(); }

    void exampleSentenceThroughDispatcher();
    void chatLineLeavesTrackerUnloaded();
    void positionReportHoweverItArrives_data();
    void positionReportHoweverItArrives();
    void saveGPSFailureIsShown();
    void listNewestFirstWithHiddenId();
    void freshLoad();
    void fitsTheScreen();
    void warningWhenCaptureOff_data();
    void warningWhenCaptureOff();
    void addresses_data();
    void addresses();
    void mapButton();
    void doubleClick();
    void purge();
    void webViewOnlyWhenShown();
    void rootGetsTheTrackerWithoutTheMap();
};

namespace {

// A position report as a GPS radio or the beacon emulator sends it: GGA, RMC and the callsign line,
// each ending CR LF.
const QString kReport = kExample + QStringLiteral("$GPRMC,123519.00,A,3512.3456,S,13845.6789,E,0.0,0.0,171226,,*00\r\n")
    + QStringLiteral("N0CALL  ,hello\r\n");

// What the tracker captured from the reads handed on as the port event does: its boxes, position
// and stored rows. The message box never holds a line end, however the callsign line arrived.
QStringList captureFromReads(const QStringList& reads, bool mcsTracker)
{
    // A new folder for each call keeps the rows of one run out of the next. That matters because
    // one test calls this twice and compares the results.
    TempProgramFolder folder;
    settings(folder, mcsTracker ? "MCSTracker=1\r\n" : "");
    MsgBoxRecorder boxes;
    // Ticked before the first read, since a row is stored when the callsign line arrives and only
    // with this box on.
    forms::get<frmgps>().chkRecToDB->setChecked(true);
    // Declared outside the loop so that it lasts from one read to the next. A CR at the end of one
    // read and an LF at the start of the following one can then be taken as a single line end.
    bool afterCr = false;
    for (const QString& read : reads)
        for (const QString& piece : core::CutAtLineEnds(read, afterCr))
            core::HandleInput(piece);
    const frmgps& f = forms::get<frmgps>();
    // The callers pick values by position: 0 and 1 are Text1 and Text2, 2 and 3 the latitude and
    // longitude, 4 is Text5, 5 the callsign, 6 the message, and the stored rows follow from 7.
    // Insert nothing in between without changing the indexes in the test.
    QStringList capture{f.Text1->text(), f.Text2->text(), tracker().strlatitude, tracker().strlongitude, f.Text5->text(),
                        f.txtcallsign->text(), f.txtMessage->text()};
    capture += rows();
    // The texts and rows are copied out first. Then forms and database are closed while the folder
    // still exists, so the next call starts with a new window and a new database.
    testsupport::unloadAllForms();
    data::closeAll();
    return capture;
}

} // namespace

void TestTracker::positionReportHoweverItArrives_data()
{
    QTest::addColumn<bool>("mcsTracker");
    QTest::addColumn<QStringList>("reads");
    QStringList crThenLf; // each read ends with a CR; its LF begins the next
    // The report ends in CR LF, so splitting leaves an empty last part, which is skipped. Three
    // lines remain and give three reads ending in CR; the second and third begin with the LF of
    // the line before.
    for (const QString& part : kReport.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        crThenLf << (crThenLf.isEmpty() ? QString() : QStringLiteral("\n")) + part + QStringLiteral("\r");
    // The fourth read is a lone LF. It completes the last line end and must not count as another
    // line.
    crThenLf << QStringLiteral("\n");
    for (const bool on : {true, false}) {
        const char* tracker = on ? "MCSTracker on" : "MCSTracker off";
        QTest::addRow("%s, one read", tracker) << on << QStringList{kReport};
        QTest::addRow("%s, split between CR and LF", tracker) << on << crThenLf;
    }
}

// However the report falls into reads, the tracker captures what it captures when the bytes come one
// by one (each byte a read of its own).
void TestTracker::positionReportHoweverItArrives()
{
    QFETCH(bool, mcsTracker);
    QFETCH(QStringList, reads);
    QStringList bytes;
    for (const QChar c : kReport)
        bytes << QString(c);
    // The byte-by-byte run is the reference. It is checked against fixed values first, so that two
    // equally wrong captures cannot pass by merely agreeing.
    const QStringList oneByOne = captureFromReads(bytes, mcsTracker);
    if (mcsTracker) {
        QCOMPARE(oneByOne.mid(2, 2), (QStringList{QStringLiteral("35:12.34:56:S"), QStringLiteral("138:45.67:89:E")}));
        // There is one row although two sentences carry the position, because storing is tied to
        // the callsign line and not to a decoded sentence.
        QCOMPARE(oneByOne.mid(7), QStringList{QStringLiteral("N0CALL|35:12.34:56:S|138:45.67:89:E")});
    } else {
        QCOMPARE(oneByOne.mid(7), QStringList()); // no position without the decoder: nothing stored
    }
    // These two hold in both modes: the callsign line is read without the decoder. The blanks that
    // pad the callsign before the comma are dropped.
    QCOMPARE(oneByOne.at(5), QStringLiteral("N0CALL"));
    QCOMPARE(oneByOne.at(6), QStringLiteral("hello"));
    QCOMPARE(captureFromReads(reads, mcsTracker), oneByOne);
}

// Follows one sentence from the dispatcher through the decoder to the boxes, then a callsign line
// to the stored row and the list, with the window hidden throughout.
void TestTracker::exampleSentenceThroughDispatcher()
{
    TempProgramFolder folder;
    settings(folder, "MCSTracker=1\r\n");
    MsgBoxRecorder boxes;
    // The first 20 characters end inside the latitude, after "351". A part decoded too early would
    // load the tracker, which the next check would notice.
    core::HandleInput(kExample.left(20));
    QVERIFY(!forms::loaded<frmgps>()); // waits for the line end
    core::HandleInput(kExample.mid(20));
    frmgps* f = forms::loaded<frmgps>();
    QVERIFY(f);
    QVERIFY(!f->isVisible());
    // The time 123519.00 is shown as hours and minutes only.
    QCOMPARE(f->Text1->text(), QStringLiteral("12:35"));
    QCOMPARE(f->Text2->text(), QStringLiteral("08"));
    // 3512.3456,S becomes degrees 35, minutes 12.34, the remaining digits 56 and the hemisphere.
    // The last group is thus the rest of the decimal minutes, not seconds.
    QCOMPARE(f->Text3->text(), QStringLiteral("35:12.34:56:S"));
    QCOMPARE(f->Text4->text(), QStringLiteral("138:45.67:89:E"));
    QCOMPARE(f->Text5->text(), QStringLiteral("545.4 M"));
    QCOMPARE(tracker().strlatitude, f->Text3->text());
    QCOMPARE(tracker().strlongitude, f->Text4->text());
    // The minutes are put together again and divided by 60: 12.3456 / 60 = 0.20576, giving
    // 35.20576, negative for south. For the longitude 45.6789 / 60 = 0.761315, giving 138.761315,
    // positive for east.
    QCOMPARE(PositionToDecimal(f->Text3->text(), Axis::Latitude), QStringLiteral("-35.20576"));
    QCOMPARE(PositionToDecimal(f->Text4->text(), Axis::Longitude), QStringLiteral("138.761315"));

    // Ticking the box after the sentence is early enough: the tracker keeps the decoded position,
    // and the callsign line that follows stores it.
    f->chkRecToDB->setChecked(true);
    core::HandleInput(QStringLiteral("N0CALL  ,hello\r"));
    QCOMPARE(f->txtcallsign->text(), QStringLiteral("N0CALL"));
    QCOMPARE(f->txtMessage->text(), QStringLiteral("hello")); // the one-line box without the raw line's CR
    QCOMPARE(rows(), QStringList{QStringLiteral("N0CALL|35:12.34:56:S|138:45.67:89:E")});
    QCOMPARE(f->ListView1->rowCount(), 1);
    QCOMPARE(f->ListView1->text(0, 1), QStringLiteral("N0CALL"));
    QVERIFY(!f->isVisible());
    QVERIFY(!f->WebBrowser1);
    QVERIFY(!f->findChild<QWebEngineView*>());
    QVERIFY(boxes.calls.isEmpty());
    // Both lines were consumed whole, so nothing is left that would be joined to the next read.
    QVERIFY(core::RXBuffer().isEmpty());
}

void TestTracker::chatLineLeavesTrackerUnloaded()
{
    TempProgramFolder folder;
    settings(folder, "");
    // Neither line is taken as a GPS message: the first has no comma, the second has it after only
    // six characters. In the accepted lines of these tests the comma follows eight characters,
    // padding included.
    checkcallsign(QStringLiteral("Q0ABC> hello"));
    checkcallsign(QStringLiteral("Q0ABC>,x"));
    QVERIFY(!forms::loaded<frmgps>());
    // Inner blanks leave the callsign, a tab stays; the message is at most 20 characters.
    checkcallsign(QStringLiteral("N0 C\tL  ,") + QString(30, u'm'));
    QCOMPARE(forms::loaded<frmgps>()->txtcallsign->text(), QStringLiteral("N0C\tL"));
    QCOMPARE(forms::loaded<frmgps>()->txtMessage->text(), QString(20, u'm'));
}

void TestTracker::saveGPSFailureIsShown()
{
    // The station brings the main window, s.f, so that the failure can be looked for in two status
    // bars, the tracker's and the main one.
    Station s(QByteArray(), false);
    // Made read-only after the station is set up and before SaveGPS, so that it is the storing
    // that fails.
    testsupport::makeDatabaseReadOnly();
    frmgps& f = forms::get<frmgps>();
    f.chkRecToDB->setChecked(true);
    SaveGPS(QStringLiteral("35:12.34:56:S"), QStringLiteral("138:45.67:89:E"), QStringLiteral("N0CALL"));
    QVERIFY2(f.StatusBar1->currentMessage().startsWith(QStringLiteral("Save GPS Error: ")),
             qPrintable(f.StatusBar1->currentMessage()));
    // The prefix "Save GPS Error: " is 16 characters long, so a longer text proves that a reason
    // follows it.
    QVERIFY(f.StatusBar1->currentMessage().size() > 16);
    QVERIFY2(s.f->StatusBar1->currentMessage().contains(QStringLiteral("N0CALL could not be saved")),
             qPrintable(s.f->StatusBar1->currentMessage()));
    QVERIFY(s.boxes.calls.isEmpty()); // reception is never held up by a box
}

void TestTracker::listNewestFirstWithHiddenId()
{
    TempProgramFolder folder;
    settings(folder, "");
    // Stored in this order the rows get rising IDs, so C3CCC is the newest and must come first in
    // the list.
    for (const char* call : {"A1AAA", "B2BBB", "C3CCC"})
        storeRow(QString::fromLatin1(call), QStringLiteral("35:12.34:56:S"), QStringLiteral("138:45.67:89:E"));
    frmgps& f = forms::get<frmgps>();
    QCOMPARE(f.ListView1->rowCount(), 3);
    QCOMPARE(f.ListView1->text(0, 1), QStringLiteral("C3CCC"));
    QCOMPARE(f.ListView1->text(2, 1), QStringLiteral("A1AAA"));
    // Without a column, text() reads the ID, which stays in the list although its column is
    // hidden. The comparison is numeric because as text "10" would sort before "9".
    QVERIFY(f.ListView1->text(0).toInt() > f.ListView1->text(2).toInt());
    QVERIFY(f.ListView1->isColumnHidden(0));
    const QAbstractItemModel* m = f.ListView1->model();
    QStringList headers;
    for (int c = 0; c < m->columnCount(); ++c)
        headers << m->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headers, (QStringList{"ID", "Callsign", "Latitude", "Longitude", "Last Heard"}));
}

void TestTracker::freshLoad()
{
    TempProgramFolder folder;
    settings(folder, "");
    frmgps& f = forms::get<frmgps>();
    QCOMPARE(f.windowTitle(), QStringLiteral("DSTAR GPS Tracker"));
    QVERIFY(!f.chkRecToDB->isChecked());
    QVERIFY(f.optMaps->isChecked());
    // The window holds an address before any web view exists. Other tests use this start address
    // to show that a refused request opened nothing.
    QCOMPARE(f.browserAddress(), QUrl::fromLocalFile(folder.file(QStringLiteral("gps.html"))));
    QCOMPARE(f.cmdMaps->toolTip(), QStringLiteral("Click here to show the last received GPS data in google maps"));
    QCOMPARE(f.cmdPurge->toolTip(), QStringLiteral("Click here to delete all GPS records in the Tracker database"));
    // The focus chain is a ring, so the loop ends by count and not at a last widget. Widgets that
    // Tab does not reach are passed over. A new tab stop needs both the 13 and the list below
    // changed.
    QStringList tabOrder;
    for (QWidget* w = f.Text1; tabOrder.size() < 13; w = w->nextInFocusChain())
        if (w->focusPolicy() & Qt::TabFocus)
            tabOrder << w->objectName();
    QCOMPARE(tabOrder, (QStringList{"Text1", "Text2", "Text3", "Text4", "Text5", "txtcallsign", "txtMessage",
                                    "chkRecToDB", "cmdMaps", "cmdPurge", "optMaps", "optQRZ", "ListView1"}));
    // Moves each control away from its start value, so that the checks after the reload can tell a
    // new window from one that kept its state.
    f.chkRecToDB->setChecked(true);
    f.optQRZ->setChecked(true);
    f.txtcallsign->setText(QStringLiteral("N0CALL"));
    forms::Unload(&f);
    // Deferred deletions wait for an event loop, which is not running here, so they are carried
    // out by hand. From here on f must not be used.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    frmgps& again = forms::get<frmgps>();
    QVERIFY(!again.chkRecToDB->isChecked());
    QVERIFY(again.optMaps->isChecked());
    QVERIFY(again.txtcallsign->text().isEmpty());
}

void TestTracker::fitsTheScreen()
{
    // The tracker is made for a big screen; on a smaller one (the 800x600 test screen, or a 1080-line
    // screen with a panel at a display scale of 1.5) it opens no larger than the free area, title bar
    // included.
    TempProgramFolder folder;
    settings(folder, "");
    frmgps& f = forms::get<frmgps>();
    // The available geometry leaves out panels and docks, unlike the full screen size.
    const QSize free = f.screen()->availableGeometry().size();
    // The window has not been shown and has no frame to measure yet, so the title bar's height is
    // taken from the style.
    const int titleBar = f.style()->pixelMetric(QStyle::PM_TitleBarHeight);
    QVERIFY2(f.width() <= free.width() && f.height() + titleBar <= free.height(),
             qPrintable(QStringLiteral("%1x%2 on a free area of %3x%4")
                            .arg(f.width()).arg(f.height()).arg(free.width()).arg(free.height())));
}

// Only the exact text 0 warns. The value 00 does not, although it is zero as a number, and neither
// does a missing setting.
void TestTracker::warningWhenCaptureOff_data()
{
    QTest::addColumn<QByteArray>("setting");
    QTest::addColumn<bool>("warned");
    QTest::newRow("0") << QByteArray("MCSTracker=0\r\n") << true;
    QTest::newRow("1") << QByteArray("MCSTracker=1\r\n") << false;
    QTest::newRow("absent") << QByteArray() << false;
    QTest::newRow("other") << QByteArray("MCSTracker=00\r\n") << false;
}

void TestTracker::warningWhenCaptureOff()
{
    QFETCH(QByteArray, setting);
    QFETCH(bool, warned);
    TempProgramFolder folder;
    settings(folder, setting);
    MsgBoxRecorder boxes;
    // A GPS message line loads the tracker even with capture off; the dispatcher does not decode.
    core::HandleInput(kExample);
    core::HandleInput(QStringLiteral("N0CALL  ,hello\r"));
    const frmgps& f = *forms::loaded<frmgps>();
    QCOMPARE(f.txtcallsign->text(), QStringLiteral("N0CALL"));
    // Decoding needs the exact value 1. With the setting absent or 00 the time box therefore stays
    // empty although no warning appears.
    QCOMPARE(f.Text1->text().isEmpty(), setting != "MCSTracker=1\r\n");
    const QStringList expected{QStringLiteral("GPS Data Capture is not enabled, to view live GPS data please enable in "
                                              "Options > Text Window > Filter")};
    // The lists are compared whole, so one warning and no more is expected, even though two lines
    // came in.
    QCOMPARE(boxes.prompts(), warned ? expected : QStringList());
    if (warned) {
        QCOMPARE(boxes.calls.front().buttons, int(forms::vbOKOnly));
        QVERIFY(boxes.calls.front().title.isEmpty() || boxes.calls.front().title == QStringLiteral("Kestrune"));
    }
}

// The callsign is the only part that varies; the position is the decimal form of the example
// sentence. In both addresses the callsign is percent-encoded, while the brackets around the map's
// label are written as they are.
void TestTracker::addresses_data()
{
    QTest::addColumn<QString>("callsign");
    QTest::addColumn<QString>("map");
    QTest::addColumn<QString>("database");
    QTest::newRow("plain") << "N0CALL" << "http://maps.google.com/maps?q=-35.20576,138.761315(N0CALL)&t=h&z=18"
                           << "http://www.qrz.com/database?callsign=N0CALL";
    QTest::newRow("portable") << "Q0ABC/M" << "http://maps.google.com/maps?q=-35.20576,138.761315(Q0ABC%2FM)&t=h&z=18"
                              << "http://www.qrz.com/database?callsign=Q0ABC%2FM";
    // Left as it is, this callsign would close the label, add its own t and z parameters and begin
    // a fragment at the #. Encoded, it stays one value, and the t=h and z=18 at the end still
    // apply.
    QTest::newRow("query parameters") << "X)&t=k&z=1(#"
                                      << "http://maps.google.com/maps?q=-35.20576,138.761315"
                                         "(X%29%26t%3Dk%26z%3D1%28%23)&t=h&z=18"
                                      << "http://www.qrz.com/database?callsign=X%29%26t%3Dk%26z%3D1%28%23";
    QTest::newRow("blank, tab, percent") << "A B\t%"
                                         << "http://maps.google.com/maps?q=-35.20576,138.761315(A%20B%09%25)&t=h&z=18"
                                         << "http://www.qrz.com/database?callsign=A%20B%09%25";
}

void TestTracker::addresses()
{
    QFETCH(QString, callsign);
    QFETCH(QString, map);
    QFETCH(QString, database);
    QCOMPARE(MapAddress(QStringLiteral("-35.20576"), QStringLiteral("138.761315"), callsign), map);
    QCOMPARE(CallsignDatabaseAddress(callsign), database);

    // Through the window: the button and a double-click on a stored row open the same addresses.
    TempProgramFolder folder;
    settings(folder, "");
    MsgBoxRecorder boxes;
    frmgps& f = forms::get<frmgps>();
    // These texts convert to the same decimals as the direct calls above used, so the same
    // expected addresses serve for the window.
    f.Text3->setText(QStringLiteral("35:12.34:56:S"));
    f.Text4->setText(QStringLiteral("138:45.67:89:E"));
    f.txtcallsign->setText(callsign);
    f.cmdMaps->click();
    // Fully encoded, because the default form of QUrl::toString turns %20 back into a blank, which
    // would no longer match the expected text.
    QCOMPARE(f.browserAddress().toString(QUrl::FullyEncoded), map);
    storeRow(callsign, f.Text3->text(), f.Text4->text());
    f.ListView1->selectRow(0);
    // The callsign database comes first because the map address is already set by the button. A
    // double-click that did nothing would otherwise go unnoticed.
    f.optQRZ->setChecked(true);
    f.ListView1_DblClick();
    QCOMPARE(f.browserAddress().toString(QUrl::FullyEncoded), database);
    f.optMaps->setChecked(true);
    f.ListView1_DblClick();
    QCOMPARE(f.browserAddress().toString(QUrl::FullyEncoded), map);
    QVERIFY(boxes.calls.isEmpty());
}

void TestTracker::mapButton()
{
    TempProgramFolder folder;
    settings(folder, "");
    MsgBoxRecorder boxes;
    frmgps& f = forms::get<frmgps>();
    // Kept to prove at the end that neither of the two refused clicks changed the address.
    const QUrl start = f.browserAddress();
    f.Text3->setText(QStringLiteral("35:12.34:56:S"));
    f.Text4->setText(QStringLiteral("138:45.67:89:E"));
    f.cmdMaps->click();
    QCOMPARE(boxes.prompts(), QStringList{QStringLiteral("Callsign box must not be empty!")});
    // What a failed decode leaves in the boxes cannot be converted.
    f.txtcallsign->setText(QStringLiteral("N0CALL"));
    f.Text3->setText(QStringLiteral(":.::N"));
    f.Text4->setText(QStringLiteral(":.::E"));
    f.cmdMaps->click();
    QCOMPARE(boxes.prompts().last(), QStringLiteral("Incompatible data, check Latitude and Longitude data format!"));
    QCOMPARE(boxes.calls.last().buttons, int(forms::vbOKOnly));
    QCOMPARE(f.browserAddress(), start);
}

void TestTracker::doubleClick()
{
    TempProgramFolder folder;
    settings(folder, "");
    MsgBoxRecorder boxes;
    frmgps& f = forms::get<frmgps>();
    // With an empty list there is no row to read, so the double-click answers with a message and
    // does not go on to an address.
    f.ListView1_DblClick();
    QCOMPARE(boxes.prompts(), QStringList{QStringLiteral("No records..")});
    // A row whose position cannot be converted opens nothing, even for the callsign database.
    storeRow(QStringLiteral("N0CALL"), QStringLiteral(":.::N"), QStringLiteral(":.::E"));
    const QUrl start = f.browserAddress();
    // The position is converted before the choice between map and callsign database matters, so
    // both choices must end in the same message with the address unchanged.
    for (QRadioButton* choice : {f.optMaps, f.optQRZ}) {
        choice->setChecked(true);
        f.ListView1->selectRow(0);
        f.ListView1_DblClick();
        QCOMPARE(boxes.prompts().last(), QStringLiteral("Type mismatch"));
        QCOMPARE(f.browserAddress(), start);
    }
}

void TestTracker::purge()
{
    TempProgramFolder folder;
    settings(folder, "");
    // The recorder answers Cancel at first, so the first click must leave both the table and the
    // list alone.
    MsgBoxRecorder boxes(forms::vbCancel);
    frmgps& f = forms::get<frmgps>();
    for (int i = 0; i < 3; ++i)
        storeRow(QStringLiteral("N%1CALL").arg(i), QStringLiteral("35:12.34:56:S"), QStringLiteral("138:45.67:89:E"));
    f.cmdPurge->click();
    QCOMPARE(boxes.calls.size(), 1);
    QCOMPARE(boxes.calls[0].prompt, QStringLiteral("Clear all Tracker Entries?"));
    QCOMPARE(boxes.calls[0].title, QStringLiteral("Confirm..."));
    QCOMPARE(boxes.calls[0].icon(), int(forms::vbQuestion));
    QCOMPARE(boxes.calls[0].buttonSet(), int(forms::vbOKCancel));
    QCOMPARE(rows().size(), 3);
    QCOMPARE(f.ListView1->rowCount(), 3);

    // The same recorder goes on with a new answer, so its calls keep adding up over the three
    // clicks.
    boxes.defaultAnswer = forms::vbOK;
    f.cmdPurge->click();
    QCOMPARE(rows(), QStringList());
    QCOMPARE(f.ListView1->rowCount(), 0);
    f.cmdPurge->click(); // an empty table: only the list is cleared
    // One question for each click: Cancel, OK, and OK on the empty table. The count also shows
    // that no further message appeared.
    QCOMPARE(boxes.calls.size(), 3);
    QCOMPARE(f.ListView1->rowCount(), 0);
}

void TestTracker::webViewOnlyWhenShown()
{
    Station s(QByteArray("MCSTracker=1\r\n"), false);
    // The page must be in the program folder before the window is shown, because the view loads it
    // as soon as it is made.
    s.folder.copyResource(QStringLiteral("gps.html"));
    QString sentence = kExample;
    NmeaDecode(sentence);
    frmgps* f = forms::loaded<frmgps>();
    QVERIFY(!f->findChild<QWebEngineView*>());

    // View > GPS Tracker shows the window; the web view is made then and shows gps.html.
    s.f->mnuGPSTracker->trigger();
    QVERIFY(f->isVisible());
    QVERIFY(f->WebBrowser1);
    // The spy can only be attached once the view exists. No event loop has run since the trigger
    // by this point in the test, and the line below also accepts a signal that is already
    // recorded.
    QSignalSpy loaded(f->WebBrowser1, &QWebEngineView::loadFinished);
    QVERIFY(loaded.wait(30000) || !loaded.isEmpty());
    QCOMPARE(loaded.front().front().toBool(), true);
    QCOMPARE(f->WebBrowser1->url(), QUrl::fromLocalFile(s.folder.file(QStringLiteral("gps.html"))));
    QCOMPARE(f->WebBrowser1->title(), QStringLiteral("DSTAR GPS Tracker"));
    QString text;
    // The text arrives later through the callback, which writes to the local variable by
    // reference. The wait below runs the event loop until it has come.
    f->WebBrowser1->page()->toPlainText([&text](const QString& t) { text = t; });
    QTRY_VERIFY_WITH_TIMEOUT(!text.isEmpty(), 10000);
    QVERIFY2(text.contains(QStringLiteral("How to use it")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("Save to Tracker")));

    // The web view takes the outer size less 180 by 3250 twips and keeps its place; too small a
    // window leaves it as it was.
    const auto twips = [f](int t) { return t * f->logicalDpiY() / 1440; };
    f->resize(1000, 700);
    // Lets the resize take effect before anything is measured.
    QCoreApplication::processEvents();
    const QPoint place = f->WebBrowser1->pos();
    QCOMPARE(f->WebBrowser1->width(), f->frameGeometry().width() - twips(180));
    QCOMPARE(f->WebBrowser1->height(), f->frameGeometry().height() - twips(3250));
    const QSize before = f->WebBrowser1->size();
    // At 96 dpi a height of 150 less 216 would be negative, so the view has to keep its former
    // size.
    f->resize(300, 150);
    QCoreApplication::processEvents();
    QCOMPARE(f->WebBrowser1->size(), before);
    QCOMPARE(f->WebBrowser1->pos(), place);

}

void TestTracker::rootGetsTheTrackerWithoutTheMap()
{
    if (geteuid() != 0)
        QSKIP("needs the root user");
    // The tests turn the browser's sandbox off; the operator running as root has it on.
    const QByteArray sandbox = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
    // Unset before the window is shown, because that is when the tracker decides whether to make a
    // web view.
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    // The guard puts the variable back on every way out, including the early return of a failed
    // check, so that later tests find it as before.
    const auto restore = qScopeGuard([&] { qputenv("QTWEBENGINE_DISABLE_SANDBOX", sandbox); });
    Station s(QByteArray("MCSTracker=1\r\n"), false);
    s.f->mnuGPSTracker->trigger();
    frmgps* f = forms::loaded<frmgps>();
    QVERIFY(f && f->isVisible());
    QVERIFY(!f->findChild<QWebEngineView*>());
    // Only a visible label counts: the operator must be able to read why there is no map.
    bool told = false;
    for (const QLabel* l : f->findChildren<QLabel*>())
        told = told || (l->isVisible() && l->text().contains(QStringLiteral("normal user")));
    QVERIFY(told);
    // The rest of the window works: a map request only keeps its address.
    f->cmdMaps->click();
    QVERIFY(!f->findChild<QWebEngineView*>());
}

int main(int argc, char* argv[])
{
    // Has to be set before the application object is made. Qt WebEngine needs shared OpenGL
    // contexts, and here its first view is created long after start.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestTracker t;
    // The result is the number of failed tests, so the program exits with 0 only when none failed.
    return QTest::qExec(&t, argc, argv);
}

#include "test_tracker.moc"
