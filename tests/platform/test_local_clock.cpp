// The local clock that reads the time zone once a second: every reading is the date and time
// QDateTime's local time gives for the same instant, across a second, a midnight and both changes of
// summer time, read in order through one clock as received lines read it.
#include <QtTest>

#include <ctime>

#include "program/LocalClock.h"

class TestLocalClock : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Central European time with its summer time, as a rule: no time-zone file needed.
        qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
        tzset();
    }

    void readingsMatchTheLocalTime()
    {
        struct Case {
            const char* utc;
            const char* local; // date and time with milliseconds
        };
        const Case cases[] = {
            {"2026-03-29T00:59:59.100Z", "2026-03-29 01:59:59.100"},
            {"2026-03-29T00:59:59.999Z", "2026-03-29 01:59:59.999"}, // the same second again
            {"2026-03-29T01:00:00.000Z", "2026-03-29 03:00:00.000"}, // summer time begins
            {"2026-03-29T01:00:00.500Z", "2026-03-29 03:00:00.500"},
            {"2026-10-25T00:59:59.500Z", "2026-10-25 02:59:59.500"},
            {"2026-10-25T01:00:00.250Z", "2026-10-25 02:00:00.250"}, // and ends: the hour again
            {"2026-12-31T22:59:59.900Z", "2026-12-31 23:59:59.900"},
            {"2026-12-31T23:00:00.100Z", "2027-01-01 00:00:00.100"}, // midnight of a new year
        };
        qint64 utcMs = 0;
        app::LocalClock clock([&] { return utcMs; });
        for (const Case& c : cases) {
            utcMs = QDateTime::fromString(QLatin1String(c.utc), Qt::ISODateWithMs).toMSecsSinceEpoch();
            const app::LocalDateTime now = clock.now();
            const QString shown = now.date.toString(Qt::ISODate) + QLatin1Char(' ') + now.time.toString(QStringLiteral("hh:mm:ss.zzz"));
            QCOMPARE(shown, QLatin1String(c.local));
            const QDateTime reference = QDateTime::fromMSecsSinceEpoch(utcMs, Qt::LocalTime);
            QCOMPARE(now.date, reference.date());
            QCOMPARE(now.time, reference.time());
        }
    }
};

QTEST_GUILESS_MAIN(TestLocalClock)
#include "test_local_clock.moc"
