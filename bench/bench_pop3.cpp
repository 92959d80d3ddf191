// The POP3 gateway at scale: fetching and queueing a mailbox of 1,000 messages from a private Dovecot
// server; the longest the main thread stands still while a mailbox of 100,000 messages is fetched,
// queued, remembered and pruned, in both modes; resident memory while a mailbox holding one 20 MB
// message is served; and opening the e-mail inbox with 100,000 stored messages.
// Run from the build's program folder: ./bench_pop3 (needs dovecot-core and dovecot-pop3d; as root)
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <cstdio>

#include "BenchSupport.h"
#include "DovecotServer.h"
#include "TestSupport.h"
#include "core/ui/Form1.h"
#include "core/SettingsStore.h"
#include "data/Data.h"
#include "data/RecordList.h"
#include "mailgw/ui/frmEmailserver.h"
#include "mailgw/ui/frmInbox.h"
#include "mailgw/Pop3Service.h"

#include <QDir>
#include <QTimer>

using namespace mailgw;

namespace {

using bench::ms;
using bench::rssKiB;

int rows(const char* table)
{
    data::Adodc a;
    a.setRecordSource(QStringLiteral("select * from %1").arg(QLatin1String(table)));
    a.Refresh();
    return a.Recordset().RecordCount();
}

// The gateway window on the program folder, pointed at the server, its delivery tick stopped.
frmEmailserver& gatewayOn(const testsupport::TempProgramFolder& folder, const testsupport::DovecotServer& server)
{
    folder.write(QStringLiteral("setup.ini"), "[Default]\r\ncallsign=Q0ABC\r\n");
    core::WriteSetting(QStringLiteral("pop3server"), server.host(), QStringLiteral("Email"));
    frmEmailserver& w = forms::get<frmEmailserver>();
    w.Timer1->stop();
    return w;
}

// Q9XYZ's request for the server's mailbox; flag "1" leaves the mail on the server.
QString request(const char* flag)
{
    return QStringLiteral("Q9XYZ\x1b%1\x1b%2\x1b%3")
        .arg(QLatin1String(testsupport::DovecotServer::User), QLatin1String(testsupport::DovecotServer::Password),
             QLatin1String(flag));
}

// Watches the event loop while a request is served and afterMs after: the longest gap between
// two turns of a 2 ms timer is the longest the window stood still; the resident memory is sampled at
// every turn.
struct Watch {
    double longest = 0;
    long peakRss = 0;
    int over50 = 0;
};

Watch serve(frmEmailserver& w, const QString& asked, int timeoutMs, int afterMs = 5000)
{
    Watch watch;
    QTimer tick;
    QElapsedTimer gap;
    gap.start();
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double g = ms(gap);
        watch.longest = std::max(watch.longest, g);
        watch.over50 += g > 50 ? 1 : 0;
        watch.peakRss = std::max(watch.peakRss, rssKiB());
        gap.restart();
    });
    bool served = false;
    const auto c = QObject::connect(&Pop3Service::instance(), &Pop3Service::served, [&] { served = true; });
    tick.start(2);
    gap.restart();
    w.GetEmails(asked);
    QElapsedTimer t;
    t.start();
    while (!served && t.elapsed() < timeoutMs)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // What follows a request (the remembered ids forgotten once the server deleted the mail).
    t.restart();
    while (t.elapsed() < afterMs)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QObject::disconnect(c);
    return watch;
}

void addSmallMessages(testsupport::DovecotServer& server, int n)
{
    for (int i = 1; i <= n; ++i)
        server.add(QStringLiteral("From: sender%1@example.org\nSubject: message %1\n"
                                  "Date: Tue, 1 Dec 2026 10:00:00 +0000\n\nA body of a few words, number %1.\n")
                       .arg(i)
                       .toUtf8());
}

void fetchAndQueue()
{
    testsupport::DovecotServer server;
    if (!server.running()) {
        std::printf("fetch and queue: no Dovecot server (%s)\n", qPrintable(server.failure()));
        return;
    }
    const int n = 1000;
    addSmallMessages(server, n);
    testsupport::TempProgramFolder folder;
    frmEmailserver& w = gatewayOn(folder, server);
    QElapsedTimer t;
    t.start();
    serve(w, request("0"), 120000, 0);
    const double elapsed = ms(t);
    std::printf("fetch and queue, %d messages: %.0f ms to the last queued row (goal under 2000 ms); queued %d, "
                "left on the server %d\n",
                n, elapsed, rows("EmailTemp"), server.count());
    testsupport::unloadAllForms();
    data::closeAll();
}

// The longest stall of the main thread while a mailbox of 100,000 small messages is served: leave
// copy twice, then remove.
void bigMailbox(int n)
{
    testsupport::DovecotServer server;
    if (!server.running()) {
        std::printf("big mailbox: no Dovecot server (%s)\n", qPrintable(server.failure()));
        return;
    }
    addSmallMessages(server, n);
    testsupport::TempProgramFolder folder;
    frmEmailserver& w = gatewayOn(folder, server);
    const struct { const char* name; const char* flag; } runs[] = {
        {"leave copy, first request", "1"}, {"leave copy, second request", "1"}, {"remove", "0"}};
    for (const auto& run : runs) {
        QElapsedTimer t;
        t.start();
        const Watch watch = serve(w, request(run.flag), 900000);
        std::printf("mailbox of %d messages, %s: longest main-thread stall %.1f ms (goal under 50 ms), %d stalls over "
                    "50 ms, %.1f s in all; queued %d, left on the server %d\n",
                    n, run.name, watch.longest, watch.over50, ms(t) / 1000, rows("EmailTemp"), server.count());
    }
    testsupport::unloadAllForms();
    data::closeAll();
}

// Resident memory while a mailbox that holds one 20 MB message beside a small one is served.
void hugeMessage()
{
    testsupport::DovecotServer server;
    if (!server.running()) {
        std::printf("huge message: no Dovecot server (%s)\n", qPrintable(server.failure()));
        return;
    }
    QByteArray big = "From: big@example.org\nSubject: a big one\nDate: Tue, 1 Dec 2026 10:00:00 +0000\n\n";
    const QByteArray line(76, 'x');
    while (big.size() < 20 * 1024 * 1024)
        big += line + '\n';
    server.add(big);
    server.add("From: small@example.org\nSubject: a small one\nDate: Tue, 1 Dec 2026 10:00:00 +0000\n\nHello.\n");
    big.clear();
    big.squeeze();
    testsupport::TempProgramFolder folder;
    frmEmailserver& w = gatewayOn(folder, server);
    const long before = rssKiB();
    const Watch watch = serve(w, request("0"), 300000);
    std::printf("mailbox with one 20 MB message: resident memory %ld KiB before, peak %ld KiB while served; longest "
                "main-thread stall %.1f ms; queued %d, left on the server %d\n",
                before, watch.peakRss, watch.longest, rows("EmailTemp"), server.count());
    testsupport::unloadAllForms();
    data::closeAll();
}

void fill(int n)
{
    data::open();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-fill"));
        db.setDatabaseName(data::databasePath());
        db.open();
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %1) "
                                   "INSERT INTO Email (EF, ES, EB, ET) SELECT 'sender' || x || '@example.org', "
                                   "'subject ' || x, 'a body of a few words', '1/12/2026 10:00:00' FROM c")
                        .arg(n)))
            std::printf("fill failed: %s\n", qPrintable(q.lastError().text()));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-fill"));
}

void openInbox()
{
    testsupport::TempProgramFolder folder;
    long rss[2] = {0, 0};
    const int sizes[2] = {10000, 100000};
    int filled = 0;
    for (int i = 0; i < 2; ++i) {
        fill(sizes[i] - filled);
        filled = sizes[i];
        QElapsedTimer t;
        t.start();
        frmInbox& w = forms::get<frmInbox>();
        w.Show();
        QApplication::processEvents();
        const double open = ms(t);
        rss[i] = rssKiB();
        std::printf("inbox, %d messages: open %.1f ms (goal under 300 ms), resident memory %ld KiB, rows held %d\n",
                    w.ListView1->rowCount(), open, rss[i], w.ListView1->records()->cachedRows());
        testsupport::unloadAllForms();
    }
    std::printf("inbox: memory from 10,000 to 100,000 messages grew by %ld KiB\n", rss[1] - rss[0]);
    data::closeAll();
}

} // namespace

int main(int argc, char** argv)
{
    bench::runWithoutDisplay();
    QApplication app(argc, argv);
    const QStringList only = app.arguments().mid(1);
    const auto wanted = [&only](const char* name) { return only.isEmpty() || only.contains(QLatin1String(name)); };
    if (wanted("fetch"))
        fetchAndQueue();
    if (wanted("huge"))
        hugeMessage();
    // "mailbox N" serves a mailbox of N messages in place of 100,000.
    const int mailboxSize = only.size() == 2 && only.at(1).toInt() > 0 ? only.at(1).toInt() : 100000;
    if (wanted("mailbox"))
        bigMailbox(mailboxSize);
    if (wanted("inbox"))
        openInbox();
    return 0;
}
