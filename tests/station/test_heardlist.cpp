// The heard list and the all-station query, with a pseudo-terminal playing the other stations.
#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QStatusBar>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "DataFaults.h"
#include "Pty.h"
#include "TestSupport.h"
#include "StationFixture.h"
#include "StationRows.h"
#include "core/ui/Form1.h"
#include "core/Receive.h"
#include "core/SettingsStore.h"
#include "data/Data.h"
#include "data/RecordList.h"
#include "forms/RichTextBox.h"
#include "serial/MSComm.h"
#include "station/HeardList.h"
#include "station/Query.h"
#include "station/ui/frmHeardList.h"

using namespace core;
using namespace station;

using testsupport::MsgBoxRecorder;
using testsupport::heard;
using testsupport::Pty;
using testsupport::TempProgramFolder;

namespace {

} // namespace

// Most tests call the station functions directly with the port closed. Those that concern traffic
// on the radio open it and use the pseudo-terminal.
class TestHeardList : public QObject {
    Q_OBJECT
private slots:
    void twoLinesFromOneStationGiveTwoRows();
    void windowListsNewestFirstAndRefreshes();
    void purge_data();
    void purge();
    void brokenDatabase();
    void storeFailureIsReported_data();
    void storeFailureIsReported();

    void sendQuery();
    void queryResponses_data();
    void queryResponses();
};

void TestHeardList::twoLinesFromOneStationGiveTwoRows()
{
    Station s(QByteArray(), true, QStringLiteral("q0abc"));
    QVERIFY(s.pty.write("Q9XYZ> first\r"));
    // Waits until the first line has passed through the receive path before the second is written,
    // so the order of the rows does not depend on timing.
    QVERIFY(QTest::qWaitFor([&] { return s.view().contains(QStringLiteral("first")); }, 3000));
    QVERIFY(s.pty.write("Q9XYZ> second\r"));
    QVERIFY(QTest::qWaitFor([&] { return s.view().contains(QStringLiteral("second")); }, 3000));
    // A station is not merged with its earlier entry: each line heard stores a row of its own,
    // even with the same call sign.
    QCOMPARE(heard(), (QStringList{QStringLiteral("Q9XYZ"), QStringLiteral("Q9XYZ")}));
    // Holds the latest line cut at ">". "Q9XYZ> second" gives "Q9XYZ" and " second", with the
    // space kept and the closing CR gone.
    QCOMPARE(strHeardList(), (QStringList{QStringLiteral("Q9XYZ"), QStringLiteral(" second")}));
    QVERIFY(forms::loaded<frmHeardList>()); // loaded hidden by the store
    QVERIFY(!forms::loaded<frmHeardList>()->isVisible());
}

void TestHeardList::windowListsNewestFirstAndRefreshes()
{
    Station s(QByteArray(), false, QStringLiteral("q0abc"));
    // Storing a row needs neither an open port nor a visible window, so the test feeds the line in
    // directly.
    HeardList(QStringLiteral("A1> x"));
    frmHeardList& w = forms::get<frmHeardList>();
    QCOMPARE(w.windowTitle(), QStringLiteral("Heard List"));
    QCOMPARE(w.ListView1->toolTip(), QStringLiteral("Heard List of other Kestrune users"));
    QVERIFY(w.ListView1->isColumnHidden(0));
    QCOMPARE(w.ListView1->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Callsign"));
    // The width is measured from a sample string in the list's own font, so it follows the font
    // instead of being a fixed number of pixels.
    QCOMPARE(w.ListView1->columnWidth(2), w.ListView1->fontMetrics().horizontalAdvance(QStringLiteral("0000110ggg555n")));
    QCOMPARE(w.ListView1->rowCount(), 0); // filled by the load, before the store that loaded it
    HeardList(QStringLiteral("B2> x"));
    QCOMPARE(w.ListView1->rowCount(), 0); // not redrawn by the store
    // Activation is what reads the table again. The rows of A1 and B2 were both stored before it
    // but appear only now.
    w.Form_Activate();
    QCOMPARE(w.ListView1->rowCount(), 2);
    QCOMPARE(w.ListView1->text(0, 1), QStringLiteral("B2"));
    QCOMPARE(w.ListView1->text(1, 1), QStringLiteral("A1"));
    // Dates are shown in the system's short format, so the expected text is built from the same
    // locale instead of being written out.
    QCOMPARE(w.ListView1->text(0, 2), QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat));

    QVERIFY(!w.Check1->isChecked());
    QVERIFY(!w.Timer1->isActive());
    // The check box switches the periodic refresh: the first click starts the timer and the
    // second, further down, stops it.
    w.Check1->click();
    QVERIFY(w.Timer1->isActive());
    QCOMPARE(w.Timer1->interval(), 5000);
    HeardList(QStringLiteral("C3> x"));
    // Runs the timer's handler directly, so the test does not have to wait five seconds for the
    // refresh.
    w.Timer1_Timer();
    QCOMPARE(w.ListView1->text(0, 1), QStringLiteral("C3"));
    w.Check1->click();
    QVERIFY(!w.Timer1->isActive());
    // Close unloads the window, which makes the reference w invalid. The lines below fetch the
    // window again through forms::loaded.
    w.cmdClose->click();
    QVERIFY(!forms::loaded<frmHeardList>());
    s.f->mnuHeardList->trigger(); // View > Heard List
    QVERIFY(forms::loaded<frmHeardList>() && forms::loaded<frmHeardList>()->isVisible());
    // The new window fills itself while loading, so A1, B2 and C3 are there without another
    // refresh.
    QCOMPARE(forms::loaded<frmHeardList>()->ListView1->rowCount(), 3);
}

void TestHeardList::purge_data()
{
    QTest::addColumn<int>("rows");
    // Well over a screenful, so a purge that removed just the visible or selected rows would leave
    // some behind.
    QTest::newRow("full") << 300;
    // Purging an empty table is no error: the test expects no message box here either.
    QTest::newRow("empty") << 0;
}

void TestHeardList::purge()
{
    QFETCH(int, rows);
    Station s(QByteArray(), false, QStringLiteral("q0abc"));
    {
        // One transaction spans the inserts, so 300 rows cost one commit instead of 300. The inner
        // block ends it before the window reads the table.
        data::Transaction t;
        for (int i = 0; i < rows; ++i)
            HeardList(QStringLiteral("S%1> x").arg(i));
        t.commit();
    }
    frmHeardList& w = forms::get<frmHeardList>();
    w.Form_Activate();
    QCOMPARE(w.ListView1->rowCount(), rows);
    w.cmdPurge->click();
    QCOMPARE(w.ListView1->rowCount(), 0);
    QCOMPARE(heard(), QStringList());
    QVERIFY(s.boxes.calls.isEmpty());
    HeardList(QStringLiteral("NEW> x")); // the store goes on after a purge
    QCOMPARE(heard(), QStringList{QStringLiteral("NEW")});
}

void TestHeardList::brokenDatabase()
{
    Station s(QByteArray(), false, QStringLiteral("q0abc"));
    // 4096 bytes of x do not carry the header of an SQLite file, so opening fails with "file is
    // not a database". It does not come back as an empty database.
    s.folder.write(QStringLiteral("Data.db"), QByteArray(4096, 'x'));
    HeardList(QStringLiteral("Q9XYZ> hello"));
    QVERIFY2(s.errorLog().contains(" Save Heard List:  Data.db cannot be opened: file is not a database\r\n"),
             s.errorLog().constData());
    // The window is loaded even though the row could not be stored, which is what lets the purge
    // button be tried next.
    frmHeardList* w = forms::loaded<frmHeardList>();
    QVERIFY(w);
    w->cmdPurge->click();
    // A failure while receiving goes to the error log, but one caused by the user's click is shown
    // in a box. The reason follows "No Records.." directly, with no space between them.
    QCOMPARE(s.boxes.prompts(), QStringList{QStringLiteral("No Records..Data.db cannot be opened: file is not a database")});
    QCOMPARE(s.boxes.calls[0].buttons, int(forms::vbOKOnly));
    QCOMPARE(s.folder.read(QStringLiteral("Data.db")), QByteArray(4096, 'x')); // left as it was
}

void TestHeardList::storeFailureIsReported_data()
{
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QString>("reason");
    QTest::newRow("read-only") << false << QStringLiteral("Data.db: attempt to write a readonly database");
    QTest::newRow("locked by another connection") << true << QStringLiteral("Data.db: database is locked");
}

void TestHeardList::storeFailureIsReported()
{
    QFETCH(bool, locked);
    QFETCH(QString, reason);
    Station s(QByteArray(), false, QStringLiteral("q0abc"));
    {
        // Stays empty in the read-only row. In the other row the end of the block releases the
        // lock, so the reads after it do not meet it.
        std::unique_ptr<testsupport::DatabaseLock> lock;
        if (locked)
            QVERIFY((lock = std::make_unique<testsupport::DatabaseLock>())->isLocked());
        else
            testsupport::makeDatabaseReadOnly();
        // Started after the fault is in place, so the time measured is that of the HeardList call
        // and not of taking the lock.
        QElapsedTimer clock;
        clock.start();
        HeardList(QStringLiteral("Q9XYZ> hello"));
        // A locked database holds the receive path up only briefly.
        QVERIFY2(clock.elapsed() < 2000, QByteArray::number(clock.elapsed()).constData());
    }
    QVERIFY2(s.errorLog().contains(" Save Heard List:  " + reason.toUtf8() + "\r\n"), s.errorLog().constData());
    // The user learns of the loss from the status bar and not from a box, because a modal box
    // would hold up reception until someone answered it.
    QCOMPARE(s.f->StatusBar1->currentMessage(), QStringLiteral("Heard station Q9XYZ could not be saved: ") + reason);
    QVERIFY(s.boxes.calls.isEmpty());
    QCOMPARE(heard(), QStringList());
}

void TestHeardList::sendQuery()
{
    Station s(QByteArray(), false, QStringLiteral("q0abc"));
    // With the port closed the query is refused before the confirmation, so the single box is the
    // error. Send Bulletin does it the other way round and asks first.
    s.f->mnuQueryStations->trigger();
    QCOMPARE(s.boxes.prompts(), QStringList{QStringLiteral("You must be connected first!")});
    QCOMPARE(s.boxes.calls[0].title, QStringLiteral("Connection Error"));

    s.f->cmdConnect->click();
    // Takes away whatever connecting has sent, so the reads below see the query's bytes and
    // nothing older.
    s.pty.read(1000);
    s.boxes.calls.clear();
    // Used up in turn: the first query is cancelled and the second confirmed.
    s.boxes.answers = {forms::vbCancel, forms::vbOK};
    s.f->mnuQueryStations->trigger();
    QCOMPARE(s.pty.read(300), QByteArray());
    QCOMPARE(s.view(), QString());
    s.f->mnuQueryStations->trigger();
    // The literal is split because a hex escape takes in every hex digit that follows: "\x057"
    // would be the single character 0x57. The frame is ENQ, the digit 7, the call sign in capitals
    // although it was set up as q0abc, and CR.
    QCOMPARE(s.pty.read(1000), QByteArray("\x05" "7Q0ABC\r"));
    QCOMPARE(s.boxes.prompts(), (QStringList{QStringLiteral("Send ALL Station Query?"),
                                             QStringLiteral("Send ALL Station Query?")}));
    QCOMPARE(s.boxes.calls[0].buttons, int(forms::vbQuestion | forms::vbOKCancel));
    QCOMPARE(s.boxes.calls[0].title, QStringLiteral("Confirm..."));
    QCOMPARE(s.view(), QStringLiteral("All Station Query has been sent!\n"));
    // The link keeps the query as its last transmission, byte for byte as it went out.
    QCOMPARE(s.f->link->strDataToBeSent, QStringLiteral("\x05" "7Q0ABC\r"));
}

void TestHeardList::queryResponses_data()
{
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("box");
    // A response is the station it is meant for, ESC, the station that answers, and CR. Split at
    // ESC, the first part is compared with our own call sign and the second is shown.
    QTest::newRow("to us") << QStringLiteral("Q0ABC\x1bQ9XYZ\r") << QStringLiteral("Q9XYZ is online!\n") << QString();
    QTest::newRow("to another station") << QStringLiteral("Q1OTH\x1bQ9XYZ\r") << QString() << QString();
    // The comparison is exact. Our call sign is Q0ABC here, so the lower-case form counts as
    // another station and is ignored without a message.
    QTest::newRow("own call in another case") << QStringLiteral("q0abc\x1bQ9XYZ\r") << QString() << QString();
    // Without ESC the split gives one part, and reading the second raises the error shown. This
    // happens even though the addressee is ours.
    QTest::newRow("no ESC") << QStringLiteral("Q0ABC\r") << QString()
                            << QStringLiteral("Query Response Error: Subscript out of range");
}

void TestHeardList::queryResponses()
{
    QFETCH(QString, payload);
    QFETCH(QString, shown);
    QFETCH(QString, box);
    Station s(QByteArray(), false, QStringLiteral("q0abc"));
    // The payload starts after the ENQ and the type digit, as these test strings show, so the
    // function can be called without a radio frame.
    QueryResponse(payload);
    QCOMPARE(s.view(), shown);
    QCOMPARE(s.boxes.prompts(), box.isEmpty() ? QStringList() : QStringList{box});
    // Rows that expect no box have an empty list, so calls[0] may be read just inside this
    // condition.
    if (!box.isEmpty()) {
        QCOMPARE(s.boxes.calls[0].buttons, int(forms::vbOKOnly));
    }
}

QTEST_MAIN(TestHeardList)
#include "test_heardlist.moc"
