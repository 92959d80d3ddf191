// The POP3 gateway at scale: fetching and queueing a mailbox of 1,000 messages from a private Dovecot
// server, and opening the e-mail inbox with 100,000 stored messages.
// Run from the build's program folder: ./bench_pop3 (needs dovecot-core and dovecot-pop3d; as root)
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <cstdio>

#include "DovecotServer.h"
#include "TestSupport.h"
#include "core/ui/Form1.h"
#include "core/SettingsStore.h"
#include "data/Data.h"
#include "data/RecordList.h"
#include "mailgw/ui/frmEmailserver.h"
#include "mailgw/ui/frmInbox.h"
#include "mailgw/Pop3Service.h"

using namespace mailgw;

namespace {

double ms(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

long rssKiB()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLong() * 4 : -1;
}

int rows(const char* table)
{
    data::Adodc a;
    a.setRecordSource(QStringLiteral("select * from %1").arg(QLatin1String(table)));
    a.Refresh();
    return a.Recordset().RecordCount();
}

void fetchAndQueue()
{
    testsupport::DovecotServer server;
    if (!server.running()) {
        std::printf("fetch and queue: no Dovecot server (%s)\n", qPrintable(server.failure()));
        return;
    }
    const int n = 1000;
    for (int i = 1; i <= n; ++i)
        server.add(QStringLiteral("From: sender%1@example.org\nSubject: message %1\n"
                                  "Date: Tue, 1 Dec 2026 10:00:00 +0000\n\nA body of a few words, number %1.\n")
                       .arg(i)
                       .toUtf8());
    testsupport::TempProgramFolder folder;
    folder.write(QStringLiteral("setup.ini"), "[Default]\r\ncallsign=Q0ABC\r\n");
    core::WriteSetting(QStringLiteral("pop3server"), server.host(), QStringLiteral("Email"));
    frmEmailserver& w = forms::get<frmEmailserver>();
    w.Timer1->stop();
    const QString request = QStringLiteral("Q9XYZ\x1b%1\x1b%2\x1b").arg(QLatin1String(testsupport::DovecotServer::User),
                                                                      QLatin1String(testsupport::DovecotServer::Password));
    // The fetch runs beside the event loop; it is done when the request has been served, every row
    // queued and committed.
    bool served = false;
    QEventLoop loop;
    QObject::connect(&Pop3Service::instance(), &Pop3Service::served, &loop, [&] {
        served = true;
        loop.quit();
    });
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    QElapsedTimer t;
    t.start();
    w.GetEmails(request + QStringLiteral("0"));
    if (!served)
        loop.exec();
    const double elapsed = ms(t);
    std::printf("fetch and queue, %d messages: %.0f ms to the last queued row (goal under 2000 ms)%s; queued %d, "
                "left on the server %d\n",
                n, elapsed, served ? "" : ", not served within 120 s", rows("EmailTemp"), server.count());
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    fetchAndQueue();
    openInbox();
    return 0;
}
