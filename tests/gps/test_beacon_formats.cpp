// What the GPS beacon emulator transmits, byte for byte, checked against an independent NMEA checksum.
#include <QTimeZone>
#include <QtTest>

#include "gps/BeaconFormats.h"
#include "gps/PositionFormats.h"

using namespace gps;

namespace {

// NMEA 0183: the XOR of the bytes between "$" and "*".
int nmeaChecksum(const QByteArray& sentence)
{
    // Without a star this is -1, the loop never runs and the sum is 0; verifyChecksum has ruled
    // that out before it calls.
    const qsizetype star = sentence.indexOf('*');
    int sum = 0;
    // Starts at 1 to leave out the dollar sign and stops before the star, so the checksum digits
    // themselves are not summed.
    for (qsizetype i = 1; i < star; ++i)
        sum ^= quint8(sentence[i]);
    return sum;
}

// The sentence's checksum field as it stands, and whether it matches its body.
void verifyChecksum(const QString& sentence)
{
    const QByteArray bytes = sentence.toLatin1();
    const qsizetype star = bytes.indexOf('*');
    // On failure these macros return from this helper alone: the test is marked failed, but the
    // caller carries on with its next line.
    QVERIFY2(bytes.startsWith('$') && star > 0, qPrintable(sentence));
    const QByteArray field = bytes.mid(star + 1);
    // Takes everything behind the star, so one digit, lower case or a trailing CR LF would fail; a
    // sum of 3 must stand as 03.
    QCOMPARE(field, QByteArray::number(nmeaChecksum(bytes), 16).toUpper().rightJustified(2, '0'));
}

const QDateTime Now(QDate(2024, 3, 5), QTime(7, 8, 9), Qt::UTC);

} // namespace

// A function whose name ends in _data fills a table, and Qt Test runs its namesake once per row.
// The texts go straight into the functions of gps, with the time handed in, so neither a radio nor
// the real clock plays a part.
class TestBeaconFormats : public QObject {
    Q_OBJECT

private slots:
    void rpad_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("padded");

        QTest::newRow("shorter") << "N0CALL" << 8 << "N0CALL  ";
        QTest::newRow("exact") << "N0CALL12" << 8 << "N0CALL12";
        QTest::newRow("longer, never cut") << "N0CALL/P1" << 8 << "N0CALL/P1";
        QTest::newRow("empty") << "" << 3 << "   ";
    }

    void rpad()
    {
        QFETCH(QString, value);
        QFETCH(int, length);
        QFETCH(QString, padded);
        QCOMPARE(Rpad(value, u' ', length), padded);
    }

    void checksum_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("sum");
        QTest::addColumn<QString>("sentence");

        QTest::newRow("empty") << "" << 0 << "$*00";
        // 0x41 XOR 0x42 is 0x03, which needs the leading zero.
        QTest::newRow("below 16") << "AB" << 0x03 << "$AB*03";
        QTest::newRow("sentence") << "GPGGA,123519.00,3512.3456,S,13845.6789,E,1,08,0.9,545.4,M,46.9,M,," << 0x7C
                                  << "$GPGGA,123519.00,3512.3456,S,13845.6789,E,1,08,0.9,545.4,M,46.9,M,,*7C";
        // The euro sign is U+20AC in the string but the single byte 0x80 in Windows-1252; the sum
        // of 0x80 shows that the encoded byte is counted, not the UTF-16 unit.
        QTest::newRow("Windows-1252 byte") << QString(QChar(0x20AC)) << 0x80 << QString("$") + QChar(0x20AC) + "*80";
        QTest::newRow("Latin-1 byte") << QString(QChar(0xE9)) + "A" << 0xA8 << QString("$") + QChar(0xE9) + "A*A8";
    }

    void checksum()
    {
        QFETCH(QString, body);
        QFETCH(int, sum);
        QFETCH(QString, sentence);
        QCOMPARE(int(CheckSum(body)), sum);
        QCOMPARE(NmeaSentence(body), sentence);
    }

    void fixedSentences_data()
    {
        QTest::addColumn<QString>("lat");
        QTest::addColumn<QString>("lon");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("gga");
        QTest::addColumn<QString>("rmc");

        // The colons go and the last character is split off by a comma: 35:12.34:56:S becomes
        // 3512.3456,S. The date is day, month, year.
        QTest::newRow("UTC") << "35:12.34:56:S" << "138:45.67:89:E" << Now
                             << "$GPGGA,070809.000,3512.3456,S,13845.6789,E,1,5,1.5,100.0,M,100.0,M,,*4C"
                             << "$GPRMC,070809.000,A,3512.3456,S,13845.6789,E,0.00,0,050324,,,A*51";
        // 02:08:09 at UTC+10 is 16:08:09 UTC on the day before.
        QTest::newRow("local time ahead of UTC")
            << "35:12.34:56:S" << "138:45.67:89:E"
            << QDateTime(QDate(2024, 3, 5), QTime(2, 8, 9), QTimeZone(10 * 3600))
            << "$GPGGA,160809.000,3512.3456,S,13845.6789,E,1,5,1.5,100.0,M,100.0,M,,*4C"
            << "$GPRMC,160809.000,A,3512.3456,S,13845.6789,E,0.00,0,040324,,,A*50";
        // The last character is split off whatever it is, so 138:45.67:89 gives 13845.678 and a 9
        // in the hemisphere's field.
        QTest::newRow("longitude without letter")
            << "35:12.34:56:S" << "138:45.67:89" << Now
            << "$GPGGA,070809.000,3512.3456,S,13845.678,9,1,5,1.5,100.0,M,100.0,M,,*09"
            << "$GPRMC,070809.000,A,3512.3456,S,13845.678,9,0.00,0,050324,,,A*14";
        QTest::newRow("latitude without letter")
            << "35:12.34:56" << "138:45.67:89:E" << Now
            << "$GPGGA,070809.000,3512.345,6,13845.6789,E,1,5,1.5,100.0,M,100.0,M,,*1F"
            << "$GPRMC,070809.000,A,3512.345,6,13845.6789,E,0.00,0,050324,,,A*02";
        // Empty boxes leave their four fields empty but keep the commas, so the later fields stay
        // in place.
        QTest::newRow("empty boxes") << "" << "" << Now
                                     << "$GPGGA,070809.000,,,,,1,5,1.5,100.0,M,100.0,M,,*60"
                                     << "$GPRMC,070809.000,A,,,,,0.00,0,050324,,,A*7D";
    }

    void fixedSentences()
    {
        QFETCH(QString, lat);
        QFETCH(QString, lon);
        QFETCH(QDateTime, now);
        QFETCH(QString, gga);
        QFETCH(QString, rmc);

        const FixedSentences built = BuildFixedSentences(lat, lon, now);
        QCOMPARE(built.gga, gga);
        QCOMPARE(built.rmc, rmc);
        // The text already equals the row's, so this tests the digits typed into the table as
        // well: a wrong sum shared by code and row would show here.
        verifyChecksum(built.gga);
        verifyChecksum(built.rmc);
    }

    // The emulator's beacon, heard by another station, gives back the position it was built from.
    void fixedSentenceDecodes()
    {
        const FixedSentences built = BuildFixedSentences("35:12.34:56:S", "138:45.67:89:E", Now);
        QString buffer = built.gga + "\r\n";
        GGARecord record;
        const NmeaDisplay shown = DecodeNmea(buffer, record);
        QCOMPARE(shown.utcTime, QString("07:08"));
        QCOMPARE(shown.latitude, QString("35:12.34:56:S"));
        QCOMPARE(shown.longitude, QString("138:45.67:89:E"));
        // 12.3456 minutes / 60 = 0.20576 degrees, and south makes the result negative.
        QCOMPARE(PositionToDecimal(shown.latitude, Axis::Latitude), QString("-35.20576"));

        // GPSMessageLine pads the callsign to 8 with blanks, and the parser must take them off
        // again.
        const std::optional<GpsMessage> line = ParseGpsMessageLine(GPSMessageLine("N0CALL", "hello"));
        QVERIFY(line);
        QCOMPARE(line->callsign, QString("N0CALL"));
    }

    void gpsMessageLine_data()
    {
        QTest::addColumn<QString>("callsign");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("line");

        // 8 characters of callsign, a comma, 20 of message and CR LF: 31 in all.
        QTest::newRow("padded") << "N0CALL" << "hello" << "N0CALL  ,hello               \r\n";
        // Nine characters push the comma one place on, so a reader must look for the comma and not
        // count to 8.
        QTest::newRow("long callsign sent whole") << "N0CALL/P1" << "hello" << "N0CALL/P1,hello               \r\n";
        QTest::newRow("empty message") << "N0CALL" << "" << "N0CALL  ,                    \r\n";
        QTest::newRow("20 characters") << "N0CALL" << "12345678901234567890" << "N0CALL  ,12345678901234567890\r\n";
    }

    void gpsMessageLine()
    {
        QFETCH(QString, callsign);
        QFETCH(QString, message);
        QFETCH(QString, line);
        QCOMPARE(GPSMessageLine(callsign, message), line);
    }
};

QTEST_GUILESS_MAIN(TestBeaconFormats)
#include "test_beacon_formats.moc"
