// Records at scale: the PM mailbox with 100,000 messages, the heard list with 1,000,000 rows, and the
// receive path storing a heard-list row per chat line.
// Run from the build's program folder: ./bench_records
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <cstdio>

#include "BenchSupport.h"
#include "TestSupport.h"
#include "core/ui/Form1.h"
#include "core/Receive.h"
#include "data/Data.h"
#include "data/RecordList.h"
#include "station/HeardList.h"
#include "station/ui/frmHeardList.h"
#include "station/ui/frmPMMessages.h"

using namespace core;
using namespace station;
using namespace bench;

namespace {

void mailbox()
{
    // The folder is declared first so that it is destroyed last, after the forms are unloaded and
    // the databases closed at the end of the function.
    testsupport::TempProgramFolder folder;
    fill(series(100000, "Messages", "Callsign, Message, PMDate, PMTime",
                "'Q' || x, 'message number ' || x || ' with some text in it', '2026-12-17', '20:05:09'"));
    // The clock starts once the 100,000 rows are in the table, so filling them is not part of the
    // opening time.
    QElapsedTimer t;
    t.start();
    frmPMMessages& w = forms::get<frmPMMessages>();
    w.Show();
    // Painting and layout wait in the event queue after Show, so the queue is run before the clock
    // is read. The refresh and the scroll are measured the same way.
    QApplication::processEvents();
    const double open = ms(t);
    t.restart();
    w.cmdRefresh->click();
    QApplication::processEvents();
    const double refresh = ms(t);
    t.restart();
    w.ListView1->rowScrollBar()->setValue(w.ListView1->rowScrollBar()->maximum() / 2);
    QApplication::processEvents();
    const double scroll = ms(t);
    std::printf("mailbox, %d messages: open %.1f ms, refresh %.1f ms, jump to the middle %.1f ms\n",
                w.ListView1->rowCount(), open, refresh, scroll);
    // Windows go before the databases they read from. The other benchmarks here end in the same
    // order.
    testsupport::unloadAllForms();
    data::closeAll();
}

// Measures the same window over two table sizes in one folder. The second round adds to the rows
// of the first, and the two memory readings are compared at the end.
void heardList()
{
    testsupport::TempProgramFolder folder;
    long rss[2] = {0, 0};
    const int sizes[2] = {100000, 1000000};
    int filled = 0;
    for (int i = 0; i < 2; ++i) {
        // Only the missing rows are added: 100,000 - 0 in the first round, then 1,000,000 -
        // 100,000 = 900,000 in the second.
        fill(series(sizes[i] - filled, "HeardList", "Callsign, Date, Time", "'Q' || x, '2026-12-17', '20:05:09'"));
        filled = sizes[i];
        QElapsedTimer t;
        t.start();
        frmHeardList& w = forms::get<frmHeardList>();
        w.Show();
        QApplication::processEvents();
        const double open = ms(t);
        double worst = 0, total = 0;
        for (int k = 0; k < 10; ++k) {
            t.restart();
            // The timer's handler is called directly, so ten refreshes are measured without
            // waiting for the timer to fire.
            w.Timer1_Timer();
            QApplication::processEvents();
            worst = std::max(worst, ms(t));
            total += ms(t);
        }
        // Memory is read while the window is still loaded, so the figure includes the rows its
        // list holds.
        rss[i] = rssKiB();
        std::printf("heard list, %d rows: open %.1f ms, 5-second refresh %.1f ms average, %.1f ms worst, "
                    "resident memory %ld KiB, rows held %d\n",
                    w.ListView1->rowCount(), open, total / 10, worst, rss[i], w.ListView1->records()->cachedRows());
        // Unloading inside the loop makes the second round load the window anew. The databases
        // stay open until both rounds are done.
        testsupport::unloadAllForms();
    }
    std::printf("heard list: memory from 100,000 to 1,000,000 rows grew by %ld KiB\n", rss[1] - rss[0]);
    data::closeAll();
}

// Calls HeardList directly, without Form1 or HandleInput, so its cost per line can be set against
// the full receive path below.
void heardListStoring()
{
    testsupport::TempProgramFolder folder;
    folder.write(QStringLiteral("setup.ini"), "[Default]\r\ncallsign=Q0ABC\r\n");
    // One line before the clock starts keeps the cost of a first call out of the average.
    HeardList(QStringLiteral("Q9XYZ> warm up"));
    const int n = 5000;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < n; ++i)
        HeardList(QStringLiteral("Q9XYZ> chat line number %1 on the channel").arg(i));
    // The average is the total over the count: 5,000 lines in 1,000 ms would print 0.200 ms.
    std::printf("heard-list capture and store alone: %.3f ms per line\n", ms(t) / n);
    testsupport::unloadAllForms();
    data::closeAll();
}

// Chat lines through HandleInput, each storing a heard-list row: with only time stamps on and the main
// window hidden, and with the window shown, time stamps, chat log and sound on.
void receivePath(bool everything)
{
    testsupport::TempProgramFolder folder;
    folder.copyResource(QStringLiteral("sound1.wav"));
    // The settings are written before Form1 is first fetched. The chat log path points into the
    // temporary folder, so the log lands beside the other files of this run.
    folder.write(QStringLiteral("setup.ini"),
                 everything ? "[Default]\r\ncallsign=Q0ABC\r\nrxtime=1\r\nlogenable=1\r\nPlayNewMessage=1\r\nlogpath="
                                  + folder.file(QStringLiteral("chat.log")).toUtf8() + "\r\n"
                            : QByteArray("[Default]\r\ncallsign=Q0ABC\r\nrxtime=1\r\n"));
    Form1& f = forms::get<Form1>();
    if (everything)
        f.Show(false);
    f.txtcallsign->setText(QStringLiteral("Q0ABC"));
    // This line is outside the timed span, but a row it stores is still part of the count printed
    // at the end.
    HandleInput(QStringLiteral("Q9XYZ> warm up\r"));
    const int n = 2000;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < n; ++i) {
        HandleInput(QStringLiteral("Q9XYZ> chat line number %1 on the channel\r").arg(i));
        // With the window shown, its repainting is charged to each line. With it hidden no events
        // are run in the loop, so the time is that of the HandleInput calls alone.
        if (everything)
            QApplication::processEvents();
    }
    // The time is taken before the table is queried, so counting the rows does not slow the
    // printed rate. For example, 2,000 lines in 500 ms give 2000 / 0.5 = 4,000 lines/s.
    const double elapsed = ms(t);
    data::Adodc a;
    a.setRecordSource(QStringLiteral("select * from HeardList"));
    a.Refresh();
    std::printf("receive path (%s): %d chat lines in %.0f ms = %.0f lines/s, heard-list rows stored %d\n",
                everything ? "window shown, time stamps, chat log and sound on" : "window hidden, time stamps on", n,
                elapsed, n / (elapsed / 1000.0), a.Recordset().RecordCount());
    a.Close();
    testsupport::unloadAllForms();
    data::closeAll();
}

} // namespace

int main(int argc, char** argv)
{
    // Qt reads the platform name when QApplication is constructed, so it has to be set before
    // that. A value already in the environment is kept, which lets the benchmarks run on a real
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    mailbox();
    heardList();
    heardListStoring();
    receivePath(false);
    receivePath(true);
    return 0;
}
