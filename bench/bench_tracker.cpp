// The GPS tracker at scale: captures through the receive dispatcher with "Save to Tracker" ticked and
// the window hidden, the program's memory after 1,000 captures with the tracker never shown, and
// opening the tracker over 1,000,000 stored positions.
// Run from the build's program folder: ./bench_tracker
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <unistd.h>

#include "BenchSupport.h"
#include "TestSupport.h"
#include "core/Receive.h"
#include "data/Data.h"
#include "data/RecordList.h"
#include "gps/ui/frmgps.h"

using namespace bench;

namespace {

// The position is in degrees and minutes run together: 3512.3456,S is 35 degrees 12.3456 minutes
// south, and 13845.6789,E is 138 degrees 45.6789 minutes east.
const QString kSentence = QStringLiteral("$GPGGA,123519.00,3512.3456,S,13845.6789,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n");
const QString kLine = QStringLiteral("N0CALL  ,hello\r");

// Processes started by this one (the web engine's helpers among them).
int childProcesses()
{
    // Walks /proc and compares each process's parent number with our own, so only direct children
    // are counted, not their children.
    int n = 0;
    const QByteArray me = QByteArray::number(qint64(getpid()));
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile f(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
        // An entry without a readable stat file is passed over. That covers directories that are
        // not processes and processes that ended after the listing was made.
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray stat = f.readAll();
        // The second field is the program name in brackets, which may itself hold spaces or
        // brackets, so splitting starts two characters past the last ')'. From "812 (a b) S 640 1"
        // that leaves "S 640 1", where field 0 is the state and field 1 the parent.
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1] == me)
            ++n;
    }
    return n;
}

// One capture is two inputs, the position sentence first and the station's line after it.
void capture()
{
    core::HandleInput(kSentence);
    core::HandleInput(kLine);
}

// Counts the rows in the table itself, independent of what the tracker's list shows.
int storedRows()
{
    data::Adodc a;
    a.ConnectionString = data::ConnectionText();
    a.setRecordSource(QStringLiteral("select * from gpstracking"));
    a.Refresh();
    return a.Recordset().RecordCount();
}

void memoryNeverShown()
{
    testsupport::TempProgramFolder folder;
    folder.write(QStringLiteral("setup.ini"), "[Default]\r\nMCSTracker=1\r\n");
    const long before = rssKiB();
    capture(); // loads the tracker hidden
    // The box can be ticked only once the form exists, so this follows the first capture.
    forms::get<gps::frmgps>().chkRecToDB->setChecked(true);
    const long first = rssKiB();
    // Counting starts at 1 because the capture above was the first: 999 more make 1,000.
    for (int i = 1; i < 1000; ++i)
        capture();
    // WebBrowser1 is tested as a pointer, null meaning that no web view was made.
    std::printf("1,000 captures, tracker never shown: resident memory %ld KiB (%ld KiB before the first capture, "
                "%ld KiB after it), web view made: %s, child processes: %d, rows stored: %d\n",
                rssKiB(), before, first, forms::get<gps::frmgps>().WebBrowser1 ? "yes" : "no", childProcesses(),
                storedRows());
    testsupport::unloadAllForms();
    data::closeAll();
}

void captureRate()
{
    testsupport::TempProgramFolder folder;
    folder.write(QStringLiteral("setup.ini"), "[Default]\r\nMCSTracker=1\r\n");
    // Loads the tracker before the clock starts, so the rate covers only captures into a form that
    // is already there.
    capture();
    forms::get<gps::frmgps>().chkRecToDB->setChecked(true);
    const int n = 3000;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < n; ++i)
        capture();
    const double elapsed = ms(t);
    std::printf("captures through the dispatcher, Save to Tracker ticked, window hidden: %.0f per second "
                "(%d in %.0f ms, %d rows stored)\n",
                n * 1000.0 / elapsed, n, elapsed, storedRows());
    testsupport::unloadAllForms();
    data::closeAll();
}

void openMillion()
{
    testsupport::TempProgramFolder folder;
    folder.write(QStringLiteral("setup.ini"), "[Default]\r\nMCSTracker=1\r\n");
    folder.copyResource(QStringLiteral("gps.html"));
    fill(series(1000000, "gpstracking", "Callsign, Latitude, Longitude, LastHeard",
                "'Q' || x, '35:12.34:56:S', '138:45.67:89:E', '20:05:09 17/12/2026'"));

    // Read after the million rows are written, so the growth printed below is that of opening the
    // tracker, not of filling the table.
    const long before = rssKiB();
    QElapsedTimer t;
    t.start();
    gps::frmgps& f = forms::get<gps::frmgps>();
    const double load = ms(t);
    f.Show();
    QApplication::processEvents();
    // The clock was not restarted after loading, so this figure includes the load time.
    const double open = ms(t);
    std::printf("tracker over %d rows: loaded (list filled) in %.1f ms, shown with its web view in %.1f ms; "
                "rows held %d, resident memory grew by %ld KiB (web view included)\n",
                f.ListView1->rowCount(), load, open, f.ListView1->records()->cachedRows(), rssKiB() - before);
    t.restart();
    f.chkRecToDB->setChecked(true);
    capture();
    std::printf("a capture stored over %d rows, list refreshed: %.1f ms\n", f.ListView1->rowCount(), ms(t));
    t.restart();
    // A separate refresh, timed alone to show how much of a stored capture's time goes to the
    // list.
    f.Populate();
    std::printf("  of which the list's refresh: %.1f ms\n", ms(t));
    // From here on the form is fetched again with forms::get, as f refers to the unloaded one.
    forms::Unload(&f);
    QApplication::processEvents();
    t.restart();
    forms::get<gps::frmgps>().Show();
    QApplication::processEvents();
    std::printf("tracker opened again (web engine already running): %.1f ms\n", ms(t));
    {
        // Answers the purge's question with OK, so no message box waits for a user. It lives only
        // for this block.
        testsupport::MsgBoxRecorder confirm(forms::vbOK);
        t.restart();
        forms::get<gps::frmgps>().cmdPurge_Click();
        // The table held 1,000,000 filled rows plus the one captured above, so what is left is
        // subtracted from 1,000,001.
        std::printf("purge of %d rows: %.1f ms\n", 1000001 - storedRows(), ms(t));
    }
    testsupport::unloadAllForms();
    data::closeAll();
}

} // namespace

int main(int argc, char* argv[])
{
    runWithoutDisplay();
    // Qt WebEngine needs shared OpenGL contexts, and the attribute only takes effect when set
    // before QApplication is constructed.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // This has to run before openMillion, which shows the tracker and starts the web engine: its
    // memory and helper processes would otherwise count here.
    memoryNeverShown();
    captureRate();
    openMillion();
    return 0;
}
