#pragma once
// What the benchmark programs share: timing, the resident memory, and filling a table fast.
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <cstdio>

#include "data/Data.h"

namespace bench {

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
