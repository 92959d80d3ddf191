#pragma once
// What the benchmark programs share: timing, the resident memory, and filling a table fast.
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <cstdio>
#include <unistd.h>

#include "data/Data.h"
#include "program/App.h"

namespace bench {

// Lets a benchmark run with nothing but its name, as CTest runs the tests: the allocator set up as the
// program sets it, offscreen unless a platform is chosen, and the web engine's sandbox off when run as
// root (the engine refuses to start as root with it). Call before the application object; a variable
// already set is left as it is.
inline void runWithoutDisplay()
{
    app::tuneAllocator();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

inline double ms(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

inline long rssKiB()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLong() * 4 : -1;
}

// Fills a table quickly through a connection of its own.
inline void fill(const QString& sql)
{
    data::open(); // creates the file and its tables
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-fill"));
        db.setDatabaseName(data::databasePath());
        db.open();
        QSqlQuery q(db);
        if (!q.exec(sql))
            std::printf("fill failed: %s\n", qPrintable(q.lastError().text()));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-fill"));
}

inline QString series(int n, const char* table, const char* columns, const char* values)
{
    return QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %1) "
                          "INSERT INTO %2 (%3) SELECT %4 FROM c")
        .arg(n)
        .arg(QLatin1String(table), QLatin1String(columns), QLatin1String(values));
}

} // namespace bench
