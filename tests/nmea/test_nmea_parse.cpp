// Sentence parsing, conversions, the splitter and the log reader of the NMEA control.
#include <QLocale>
#include <QTemporaryFile>
#include <QtTest>

#include <cmath>

#include "EventLog.h"
#include "NmeaParse.h"
#include "NmeaSplitter.h"
#include "VbError.h"

using namespace nmea;

namespace {

// Built from the code point, so the tests do not depend on the encoding of the source file.
const QString Deg = QString(QChar(0x00B0));

// South and west are passed as negative degrees. Both values go through units(), which rounds to
// the nearest whole unit as the parser is expected to.
QString pos(double lat, double lon)
{
    return QStringLiteral("Position %1 %2").arg(units(lat)).arg(units(lon));
}

// The product is formed in double and narrowed to float once, at the end. Events are compared as
// text with nine digits, so rounding in another order could change the last digit and fail a
// correct result.
QString knotsFrom(float value, double factor)
{
    return EventLog::num(float(double(value) * factor));
}

} // namespace

// The tests call the parser, conversions, splitter and log reader directly, without a control or a
// port. Most are table driven: a _data slot fills the rows and the slot of the same name runs once
// for each. Functions that take a QString by reference may shorten it, so tests either use a fresh
// local text or check what is left of it. Errors arrive as vb::VbError and are checked by number.
class TestNmeaParse : public QObject {
    Q_OBJECT

private slots:
    // Runs after every row, also a failed one, so the German locale set in numbersIgnoreTheLocale
    // cannot reach other tests.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void parse_data()
    {
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("events");

        // The last two digits before the point belong to the minutes: 4807.038 is 48 degrees and
        // 7.038 minutes, or 48.1173 degrees, and 01131.000 is 11.516667 degrees.
        const double lat = 48 + 7.038 / 60, lon = 11 + 31.0 / 60;
        QTest::newRow("GGA N E") << "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r"
                                 << "GGA" << QStringList{pos(lat, lon)};
        QTest::newRow("GGA S W") << "$GPGGA,123519,4807.038,S,01131.000,W,1,08,0.9,545.4,M,46.9,M,,*47"
                                 << "GGA" << QStringList{pos(-lat, -lon)};
        // Empty fields read as zero and the event is still raised, so a listener gets position 0 0
        // when there is no fix.
        QTest::newRow("GGA no fix") << "$GPGGA,123519,,,,,0,00,,,M,,M,,*66" << "GGA"
                                    << QStringList{QStringLiteral("Position 0 0")};
        QTest::newRow("GLL") << "$GPGLL,4916.45,N,12311.12,W,225444,A*1D" << "GLL"
                             << QStringList{pos(49 + 16.45 / 60, -(123 + 11.12 / 60))};
        QTest::newRow("RMC") << "$GPRMC,123519,A,4807.038,S,01131.000,E,022.4,084.4,230394,003.1,W*6A"
                             << "RMC" << QStringList{pos(-lat, lon)};
        QTest::newRow("GN talker") << "$GNGLL,4807.038,N,01131.000,E" << "GLL" << QStringList{pos(lat, lon)};
        // The waypoint name stays text, so its leading zeros survive, and the checksum is not part
        // of it.
        QTest::newRow("WPL") << "$GPWPL,4917.16,N,12310.64,W,003*65" << "WPL"
                             << QStringList{QStringLiteral("Waypoint %1 %2 003")
                                                .arg(units(49 + 17.16 / 60))
                                                .arg(units(-(123 + 10.64 / 60)))};
        // With both given, the true heading is taken before the magnetic one and knots before
        // km/h. 245.1 has no exact float, and nine digits show the nearest one, 245.100006.
        QTest::newRow("VHW true") << "$IIVHW,245.1,T,246.3,M,5.5,N,10.2,K*4B" << "VHW"
                                  << QStringList{"Heading 245.100006 T", "Velocity 5.5"};
        // An empty true heading leads to the magnetic one with quality M, and empty knots lead to
        // km/h: 10 / 3.6 * 1.943844492441 is about 5.4 knots.
        QTest::newRow("VHW magnetic, km/h") << "$IIVHW,,T,246.5,M,,N,10,K" << "VHW"
                                            << QStringList{"Heading 246.5 M",
                                                           "Velocity " + knotsFrom(10, 1.943844492441 / 3.6)};
        // Without any speed the Velocity event still comes, with 0.
        QTest::newRow("VHW no speed") << "$IIVHW,245,T,,M,,N,,K*4B" << "VHW"
                                      << QStringList{"Heading 245 T", "Velocity 0"};
        QTest::newRow("HDT") << "$HEHDT,274.5,T*03" << "HDT" << QStringList{"Heading 274.5 T"};
        // A field beyond the end of the list reads as the last one present, so 274 serves as both
        // course and quality.
        QTest::newRow("HDM short list repeats last field") << "$HCHDM,274" << "HDM"
                                                           << QStringList{"Heading 274 274"};
        // Wind from the left gives a negative angle, from the right a positive one.
        QTest::newRow("VWR knots, left") << "$WIVWR,75,L,3.5,N,1.8,M,6.5,K*6B" << "VWR"
                                         << QStringList{"WindApparent -75 3.5"};
        QTest::newRow("VWR m/s") << "$WIVWR,75,R,,N,2,M,,K" << "VWR"
                                 << QStringList{"WindApparent 75 " + knotsFrom(2, 1.943844492441)};
        QTest::newRow("VWT km/h only") << "$WIVWT,30.5,R,,N,,M,18.5,K*6B" << "VWT"
                                       << QStringList{"WindTrue 30.5 " + knotsFrom(18.5f, 1.943844492441 / 3.6)};
        QTest::newRow("VWT no speed") << "$WIVWT,30,R,,N,,M,,K" << "VWT" << QStringList{"WindTrue 30 0"};
        // Units are matched by exact case, so the lower case k makes the result 0 although a value
        // is there.
        QTest::newRow("VPW unknown unit") << "$IIVPW,4.5,k,,M" << "VPW" << QStringList{"VMG 0"};
        QTest::newRow("VPW m/s") << "$IIVPW,,N,1.5,M" << "VPW"
                                 << QStringList{"VMG " + knotsFrom(1.5f, 1.943844492441)};
        // Depth is taken from the first field that is filled: feet, then metres, then fathoms. The
        // next rows leave the earlier fields empty, giving 5.5 / 0.3048, about 18.04 feet, and 3.5
        // * 6 = 21 feet.
        QTest::newRow("DBT feet") << "$SDDBT,18.0,f,5.5,M,3.0,F*06" << "DBT" << QStringList{"Depth 18"};
        QTest::newRow("DBT metres") << "$SDDBT,,f,5.5,M,3.0,F*06" << "DBT"
                                    << QStringList{"Depth " + EventLog::num(float(5.5 / 0.3048))};
        QTest::newRow("DBT fathoms") << "$SDDBT,,f,,M,3.5,F" << "DBT" << QStringList{"Depth 21"};
        // The type is returned even when no event belongs to it, as for the unknown type below.
        // Without a leading $ the type is empty too.
        QTest::newRow("VTG raises nothing") << "$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K*48" << "VTG" << QStringList{};
        QTest::newRow("unknown type") << "$GPXYZ,1,2,3" << "XYZ" << QStringList{};
        QTest::newRow("no dollar") << "GPGGA,123519,4807.038,N,01131.000,E" << "" << QStringList{};
        QTest::newRow("empty") << "" << "" << QStringList{};
    }

    void parse()
    {
        QFETCH(QString, sentence);
        QFETCH(QString, type);
        QFETCH(QStringList, events);
        EventLog log;
        QCOMPARE(NMEA_Parse(sentence, log), type);
        QCOMPARE(log.events, events);
    }

    // The parser works on the caller's string: it takes off the $ and everything from the * on. A
    // CR is removed only along with a checksum; without one it stays in the last field and reaches
    // the event's quality text.
    void parseLeavesTextWithoutDollarAndChecksum()
    {
        EventLog log;
        QString s = QStringLiteral("$GPHDT,274.5,T*03");
        NMEA_Parse(s, log);
        QCOMPARE(s, QStringLiteral("GPHDT,274.5,T"));
        s = QStringLiteral("$GPHDT,274.5,T\r");
        NMEA_Parse(s, log);
        QCOMPARE(s, QStringLiteral("GPHDT,274.5,T\r"));
        QCOMPARE(log.events.last(), QStringLiteral("Heading 274.5 T\r"));
    }

    void parseOverflowEndsTheSentence()
    {
        EventLog log;
        // 18000.000 is 180 degrees. West of zero that fits as the most negative qint32, but east
        // of it the value is one step too large, so error 6 comes before any event is raised.
        QString s = QStringLiteral("$GPGLL,18000.000,N,01131.000,E");
        try {
            NMEA_Parse(s, log);
            QFAIL("no error");
        } catch (const vb::VbError& e) {
            QCOMPARE(e.number(), 6);
        }
        QVERIFY(log.events.isEmpty());
    }

    void numbersIgnoreTheLocale()
    {
        // In German the comma is the decimal sign, so a conversion that followed the locale would
        // read "1,5" as 1.5. Here reading stops at the comma and gives 1. Leading spaces are
        // skipped, trailing text is ignored, and text that does not begin with a number gives 0.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(readNumber(u"  12.5abc"), 12.5);
        QCOMPARE(readNumber(u"1,5"), 1.0);
        QCOMPARE(readNumber(u""), 0.0);
        QCOMPARE(readNumber(u"-3.25"), -3.25);
        QCOMPARE(readNumber(u"x1"), 0.0);
        EventLog log;
        QString s = QStringLiteral("$HEHDT,274.5,T");
        NMEA_Parse(s, log);
        QCOMPARE(log.events, QStringList{"Heading 274.5 T"});
    }

    // A degree sign selects the form with degrees and minutes apart; any other text is read as an
    // NMEA number. The sign argument is either a pair such as "NS", with the letter looked for in
    // the text, or the one letter that applies. Both forms accept a comma as decimal sign.
    void textToDegLong_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sign");
        QTest::addColumn<double>("degrees");

        QTest::newRow("degree form, south") << "51" + Deg + "30'S" << "NS" << -51.5;
        QTest::newRow("degree form, north") << "51" + Deg + "30'N" << "NS" << 51.5;
        QTest::newRow("degree form, decimal comma") << "51" + Deg + "30,6'S" << "NS" << -(51 + 30.6 / 60);
        QTest::newRow("degree form, decimal point") << "51" + Deg + "30.6'S" << "NS" << -(51 + 30.6 / 60);
        // No letter follows, so the value stays positive.
        QTest::newRow("degrees only") << "12,5" + Deg << "NS" << 12.5;
        QTest::newRow("NMEA form, west") << "12311.12" << "W" << -(123 + 11.12 / 60);
        QTest::newRow("NMEA form, decimal comma") << "4807,038" << "N" << 48 + 7.038 / 60;
        // The point marks where the minutes are, so text without one gives 0. In the next row no
        // digits are left for degrees, and 7.5 minutes make 0.125 degrees.
        QTest::newRow("NMEA form, no point") << "4807" << "N" << 0.0;
        QTest::newRow("NMEA form, short") << "7.5" << "N" << 7.5 / 60;
        QTest::newRow("minus 180") << "18000.0" << "W" << -180.0;
    }

    void textToDegLong()
    {
        QFETCH(QString, text);
        QFETCH(QString, sign);
        QFETCH(double, degrees);
        QCOMPARE(kTextToDegLong(text, sign), units(degrees));
    }

    // The argument is used up while reading. The degree form leaves just the letter; the NMEA form
    // leaves the minutes, with the comma already turned into a point.
    void textToDegLongTakesOffWhatItRead()
    {
        QString text = "51" + Deg + "30,5'S";
        kTextToDegLong(text, QStringLiteral("NS"));
        QCOMPARE(text, QStringLiteral("S"));
        text = QStringLiteral("4807,038");
        kTextToDegLong(text, QStringLiteral("N"));
        QCOMPARE(text, QStringLiteral("07.038"));
    }

    void textToDegLongOverflow_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("180 east") << "18000.000";
        QTest::newRow("180 degree form") << "180" + Deg;
        // 400 digits are beyond the range of a double, about 1.8e308, and must end in the same
        // overflow error as a value just outside the qint32 range.
        QTest::newRow("huge") << QString(400, QLatin1Char('9')) + QStringLiteral(".5");
    }

    void textToDegLongOverflow()
    {
        QFETCH(QString, text);
        try {
            kTextToDegLong(text, QStringLiteral("E"));
            QFAIL("no error");
        } catch (const vb::VbError& e) {
            QCOMPARE(e.number(), 6);
        }
    }

    void longToDegText_data()
    {
        QTest::addColumn<qint32>("value");
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QString>("text");

        QTest::newRow("51.5 north") << units(51.5) << "NS" << "051" + Deg + "30.000'N";
        QTest::newRow("south") << units(-(51 + 30.25 / 60)) << "NS" << "051" + Deg + "30.250'S";
        QTest::newRow("zero") << 0 << "EW" << "000" + Deg + "00.000'E";
        // The minutes are rounded after the degrees are split off, so 59.9996 shows as 60.000 with
        // the degrees still at 10, while 59.9994 shows as 59.999.
        QTest::newRow("rounds to 60.000") << units(10 + 59.9996 / 60) << "EW" << "010" + Deg + "60.000'E";
        QTest::newRow("just below") << units(10 + 59.9994 / 60) << "EW" << "010" + Deg + "59.999'E";
        // INT32_MIN has no positive counterpart in qint32, so its size cannot be had by negating
        // it in that type.
        QTest::newRow("most negative") << qint32(INT32_MIN) << "EW" << "180" + Deg + "00.000'W";
        // The second letter stands for negative values. With only one given, nothing is added
        // after the minutes and the sign is not shown.
        QTest::newRow("one letter") << -1000 << "N" << "000" + Deg + "00.005'";
    }

    void longToDegText()
    {
        QFETCH(qint32, value);
        QFETCH(QString, direction);
        QFETCH(QString, text);
        QCOMPARE(kLongToDegText(value, direction), text);
    }

    // Seconds count from 1989-12-31 00:00:00, so 1990-01-01 is day 1. That is why the leap day row
    // adds 1 to the days since 1990-01-01; its 86399 is the last second of the day. The year has
    // two digits, and 00 has to read back as 2000.
    void dates_data()
    {
        QTest::addColumn<qint32>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("1990-01-01 midnight") << 86400 << "90-01-01 00:00:00";
        QTest::newRow("zero") << 0 << "89-12-31 00:00:00";
        QTest::newRow("later") << 86400 + 365 * 86400 + 3 * 3600 + 4 * 60 + 5 << "91-01-01 03:04:05";
        QTest::newRow("leap day 2000") << qint32((QDate(1990, 1, 1).daysTo(QDate(2000, 2, 29)) + 1) * 86400 + 86399)
                                       << "00-02-29 23:59:59";
    }

    void dates()
    {
        QFETCH(qint32, seconds);
        QFETCH(QString, text);
        QCOMPARE(kLongToDateTimeText(seconds), text);
        // The date function gives the time of day as well, the same text as the date and time
        // function.
        QCOMPARE(kLongToDateText(seconds), text);
        QCOMPARE(kTextToDateLong(text), seconds);
    }

    void dateTextWithoutSeconds()
    {
        // Missing seconds count as 0: one day, one hour and two minutes. Text that is no date
        // raises error 13, a type mismatch.
        QCOMPARE(kTextToDateLong(QStringLiteral("90-01-01 01:02")), 86400 + 3600 + 120);
        try {
            kTextToDateLong(QStringLiteral("not a date"));
            QFAIL("no error");
        } catch (const vb::VbError& e) {
            QCOMPARE(e.number(), 13);
        }
    }

    // 36 km/h is 10 m/s, so both rows come to about 19.438 knots. The unit has to match exactly: a
    // lower case letter or a CR left behind it gives 0.
    void speedToKnots_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<float>("knots");
        QTest::newRow("knots") << "12.5" << "N" << 12.5f;
        QTest::newRow("km/h") << "36" << "K" << float(36.0 / 3.6 * 1.943844492441);
        QTest::newRow("m/s") << "10" << "M" << float(10 * 1.943844492441);
        QTest::newRow("lower case unit") << "10" << "n" << 0.0f;
        QTest::newRow("unit with CR") << "10" << "K\r" << 0.0f;
    }

    void speedToKnots()
    {
        QFETCH(QString, value);
        QFETCH(QString, unit);
        QFETCH(float, knots);
        QCOMPARE(SpeedToKnots(value, unit), knots);
    }

    // ---- splitter ----

    void splitterAcrossReads()
    {
        Splitter sp;
        QStringList got;
        const auto h = [&](QString& s) { got << s; };
        sp.feed(u"$GPGGA,1234", h);
        QVERIFY(got.isEmpty());
        // The CR alone does not end the line. The sentence is handed over when the LF arrives with
        // the next read, and what follows the LF waits in the buffer.
        sp.feed(u"56,x*47\r", h);
        QVERIFY(got.isEmpty());
        sp.feed(u"\n$GPGLL,1", h);
        QCOMPARE(got, QStringList{"$GPGGA,123456,x*47\r"});
        QCOMPARE(sp.buffer(), QStringLiteral("$GPGLL,1"));
    }

    // Each line is judged by its first character. A $ further in does not rescue "xx$GPGGA,1", and
    // empty lines are dropped as well.
    void splitterDropsLinesNotBeginningWithDollar()
    {
        Splitter sp;
        QStringList got;
        sp.feed(u"xx$GPGGA,1\r\n\r\n$GPHDT,2,T\r\nGPGLL,3\r\n", [&](QString& s) { got << s; });
        QCOMPARE(got, QStringList{"$GPHDT,2,T\r"});
        QVERIFY(sp.buffer().isEmpty());
    }

    void splitterGoesOnAfterAFailingSentence()
    {
        Splitter sp;
        QStringList got;
        // feed() does not pass the handler's error on, so one bad sentence cannot cost the others
        // in the same read.
        sp.feed(u"$A\r\n$B\r\n", [&](QString& s) {
            got << s;
            if (s.startsWith(QLatin1String("$A")))
                throw vb::VbError(6);
        });
        QCOMPARE(got, (QStringList{"$A\r", "$B\r"}));
    }

    void splitterDropsAnEndlessLine()
    {
        Splitter sp;
        int count = 0;
        const auto h = [&](QString&) { ++count; };
        // The text is all $ signs, so any rest left in the buffer would look like the start of a
        // sentence. The 17 blocks make 69632 characters without a line end, and the CR LF fed next
        // must end that rest without a call to the handler.
        const QString junk(4096, QLatin1Char('$'));
        for (int i = 0; i < 17; ++i)
            sp.feed(junk, h);
        QVERIFY(sp.buffer().size() <= Splitter::MaxBuffer);
        sp.feed(u"\r\n$GPHDT,1,T\r\n", h);
        QCOMPARE(count, 1); // the partial rest of the dropped text is not a sentence
    }

    // A log line is passed on whole, without a buffer and without needing a line end. The $ must
    // be its very first character, so a leading space is enough to drop it, and an empty line
    // calls nothing.
    void replayLine()
    {
        QStringList got;
        const auto h = [&](QString& s) { got << s; };
        Splitter::replayLine(QStringLiteral("$GPHDT,1,T*00"), h);
        Splitter::replayLine(QStringLiteral(" $GPHDT,2,T"), h);
        Splitter::replayLine(QString(), h);
        QCOMPARE(got, QStringList{"$GPHDT,1,T*00"});
    }

    // ---- log reader ----

    void logLines()
    {
        QTemporaryFile f;
        QVERIFY(f.open());
        // CR LF, LF and a single CR each end a line. After "four" the first CR ends that line and
        // the CR LF behind it ends an empty one.
        QByteArray bytes = "one\r\ntwo\nthree\rfour\r\r\n";
        // The line of 70000 characters comes back as an empty line rather than being skipped, and
        // "last" is read although no line end follows it.
        bytes += QByteArray(70000, 'x') + "\nlast";
        f.write(bytes);
        f.close();
        LogReader r;
        QVERIFY(r.open(f.fileName()));
        QStringList lines;
        QString line;
        while (r.readLine(line))
            lines << line;
        QCOMPARE(lines, (QStringList{"one", "two", "three", "four", "", "", "last"}));
        // Reading past the end, or after close(), returns false and stays harmless to call.
        QVERIFY(!r.readLine(line));
        r.close();
        QVERIFY(!r.readLine(line));
        QVERIFY(!r.open(f.fileName() + QStringLiteral(".missing")));
    }
};

// Nothing here needs a GUI, so a core application is enough.
QTEST_GUILESS_MAIN(TestNmeaParse)
#include "test_nmea_parse.moc"
