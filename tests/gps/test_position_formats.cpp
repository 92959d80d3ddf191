// Position reports: the $GPGGA splitter, the shown position texts, decimal degrees and GPS message lines.
#include <QLocale>
#include <QtTest>

#include "VbError.h"
#include "gps/PositionFormats.h"

using namespace gps;

// Follows a position through its stages: a $GPGGA line is split into a GGARecord, the record's
// fields become display texts such as 35:12.34:56:S, and those texts become decimal degrees.
// ParseGGA and DecodeNmea change both the text and the record they are given, so their tests
// compare the state afterwards as well as the result. The record outlives a single decode, which
// is why many rows start from a filled one. The last tests cover lines with a callsign and a
// message, and the rule for when such a line saves the position.
Q_DECLARE_METATYPE(gps::GGARecord)
Q_DECLARE_METATYPE(gps::Axis)

namespace {

// Fourteen fields follow the sentence name. The last holds only "*47", and since the text from the
// asterisk on is cut off, dgpsStation is empty in the record below.
const QString Example = QStringLiteral("$GPGGA,123519.00,3512.3456,S,13845.6789,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n");

const GGARecord ExampleRecord{"123519.00", "3512.3456", "S", "13845.6789", "E", "1", "08", "0.9", "545.4", "M",
                              "46.9", "M", "", ""};

// What an earlier decode left behind, so that an unchanged record is told apart from an emptied one.
const GGARecord Previous{"010203", "4807.0380", "N", "01131.0000", "E", "2", "05", "1.1", "12.0", "M",
                         "3.0", "M", "4", "0001"};

// A $GPGGA line with the given number of fields after the sentence name.
QString ggaWithFields(int count, const QString& last)
{
    // The same fourteen fields as in Example, so a line that is accepted must give ExampleRecord.
    // The count has to be at least 14: a smaller one would overwrite a field without shortening
    // the list.
    QStringList fields{"123519.00", "3512.3456", "S", "13845.6789", "E", "1", "08", "0.9", "545.4", "M",
                       "46.9", "M", "", ""};
    while (fields.size() < count)
        fields.append(QString());
    // The value goes into the last field, and the checksum is attached behind it: 25 and "x" end
    // the line with "x*47".
    fields[count - 1] = last;
    return QStringLiteral("$GPGGA,") + fields.join(u',') + QStringLiteral("*47\r\n");
}

} // namespace

class TestPositionFormats : public QObject {
    Q_OBJECT

private slots:
    // Runs after every row. positionToDecimal changes the default locale, and a failed comparison
    // leaves it early, so the locale is put back here rather than there.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void parseGGA_data()
    {
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<GGARecord>("record");
        // ParseGGA may change the text it is given, so each row states what must be left of it.
        QTest::addColumn<QString>("sentenceAfter");

        GGARecord noChecksum = ExampleRecord;
        noChecksum.dgpsStation = "0000";
        // Starts from an empty record: a short sentence that is accepted must clear the fields it
        // lacks, not keep those of the decode before.
        GGARecord truncated;
        truncated.utcTime = "123519.00";
        truncated.latitude = "3512.34";

        QTest::newRow("example") << Example << ExampleRecord << Example;
        QTest::newRow("CR alone") << QString(Example).remove(u'\n') << ExampleRecord << QString(Example).remove(u'\n');
        // The CR marks the sentence as complete. Without it neither the record nor the text
        // changes, while the row above shows that the LF is not needed.
        QTest::newRow("no CR") << Example.chopped(2) << Previous << Example.chopped(2);
        // A leading LF empties the text although a whole sentence follows, and the record stays as
        // it was.
        QTest::newRow("LF first") << u'\n' + Example << Previous << QString();
        QTest::newRow("empty") << QString() << Previous << QString();
        // Only the start of the text is looked at. The $GPGGA line behind the other sentence is
        // not searched for, and nothing is removed.
        QTest::newRow("RMC first")
            << "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n" + Example << Previous
            << "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n" + Example;
        QTest::newRow("GN talker") << QString(Example).replace("$GP", "$GN") << Previous
                                   << QString(Example).replace("$GP", "$GN");
        QTest::newRow("lower case") << Example.toLower() << Previous << Example.toLower();
        // With no asterisk the last field is taken up to the CR, so "0000" arrives in dgpsStation.
        QTest::newRow("last field without *") << "$GPGGA,123519.00,3512.3456,S,13845.6789,E,1,08,0.9,545.4,M,46.9,M,,0000\r"
                                              << noChecksum << "$GPGGA,123519.00,3512.3456,S,13845.6789,E,1,08,0.9,545.4,M,46.9,M,,0000\r";
        QTest::newRow("truncated") << "$GPGGA,123519.00,3512.34\r\n" << truncated << "$GPGGA,123519.00,3512.34\r\n";
        // Fields 15 to 25 may hold text, which is dropped. Text in the 26th or a later field
        // rejects the whole sentence and leaves the record alone, while empty fields beyond the
        // limit do no harm.
        QTest::newRow("25 fields") << ggaWithFields(25, "x") << ExampleRecord << ggaWithFields(25, "x");
        QTest::newRow("26th field") << ggaWithFields(26, "x") << Previous << ggaWithFields(26, "x");
        QTest::newRow("26th field empty") << ggaWithFields(30, "") << ExampleRecord << ggaWithFields(30, "");
        QTest::newRow("40th field") << ggaWithFields(40, "x") << Previous << ggaWithFields(40, "x");
        // Five thousand empty fields are still accepted, and every field of the record is emptied.
        QTest::newRow("only commas") << "$GPGGA" + QString(5000, u',') + "\r" << GGARecord{}
                                     << "$GPGGA" + QString(5000, u',') + "\r";
    }

    void parseGGA()
    {
        QFETCH(QString, sentence);
        QFETCH(GGARecord, record);
        QFETCH(QString, sentenceAfter);

        // QFETCH made a local copy of the sentence, so ParseGGA can change it without touching the
        // table.
        GGARecord parsed = Previous;
        ParseGGA(sentence, parsed);
        QCOMPARE(parsed, record);
        QCOMPARE(sentence, sentenceAfter);
    }

    void decodeNmea_data()
    {
        QTest::addColumn<QString>("buffer");
        QTest::addColumn<GGARecord>("before");
        QTest::addColumn<QStringList>("shown"); // time, satellites, latitude, longitude, altitude
        QTest::addColumn<GGARecord>("after");

        // Decoding empties these four fields once they have been shown. The time, the hemisphere
        // letters and the units stay in the record.
        GGARecord cleared = ExampleRecord;
        cleared.latitude = cleared.longitude = cleared.satellites = cleared.altitude = QString();
        GGARecord shortBefore = Previous;
        shortBefore.latitude = "3512.34";
        shortBefore.northSouth = "S";
        GGARecord short34 = shortBefore;
        short34.latitude = short34.longitude = short34.satellites = short34.altitude = QString();

        QTest::newRow("example") << Example << GGARecord{}
                                 << QStringList{"12:35", "08", "35:12.34:56:S", "138:45.67:89:E", "545.4 M"} << cleared;
        // Nothing new is parsed here, so the display is built from what the last decode left: the
        // time is still 12:35, but the position is down to its separators and letters and the
        // altitude to its unit.
        QTest::newRow("RMC first after a decode")
            << "$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n" + Example << cleared
            << QStringList{"12:35", "", ":.::S", ":.::E", " M"} << cleared;
        QTest::newRow("no sentence, no decode yet") << QString("hello\r") << GGARecord{}
                                                    << QStringList{":", "", ":.::", ":.::", " "} << GGARecord{};
        // The text has no usable sentence, so the kept record is shown: 010203 gives 01:02, and
        // 3512.34 has no third and fourth decimal, which leaves that piece empty. Showing it
        // clears the four fields here too.
        QTest::newRow("kept record, short latitude")
            << QString("\n$GPGGA") << shortBefore
            << QStringList{"01:02", "05", "35:12.34::S", "011:31.00:00:E", "12.0 M"} << short34;
    }

    void decodeNmea()
    {
        QFETCH(QString, buffer);
        QFETCH(GGARecord, before);
        QFETCH(QStringList, shown);
        QFETCH(GGARecord, after);

        GGARecord record = before;
        const NmeaDisplay display = DecodeNmea(buffer, record);
        QCOMPARE((QStringList{display.utcTime, display.satellites, display.latitude, display.longitude,
                              display.altitude}),
                 shown);
        QCOMPARE(record, after);
        // The buffer is emptied in every case, even where ParseGGA on its own leaves the text in
        // place.
        QVERIFY(buffer.isEmpty());
    }

    void positionText_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("hemisphere");
        QTest::addColumn<Axis>("axis");
        QTest::addColumn<QString>("text");

        // The field is cut by position: two digits of degrees for a latitude, three for a
        // longitude, then two of minutes, the point, and two pairs of decimals.
        QTest::newRow("latitude") << "3512.3456" << "S" << Axis::Latitude << "35:12.34:56:S";
        QTest::newRow("longitude") << "13845.6789" << "E" << Axis::Longitude << "138:45.67:89:E";
        QTest::newRow("two decimals") << "3512.34" << "S" << Axis::Latitude << "35:12.34::S";
        // Further decimals are cut off, not rounded: 12.34567 keeps 34 and 56.
        QTest::newRow("fifth decimal dropped") << "3512.34567" << "N" << Axis::Latitude << "35:12.34:56:N";
        QTest::newRow("empty") << "" << "N" << Axis::Latitude << ":.::N";
        QTest::newRow("empty longitude, no letter") << "" << "" << Axis::Longitude << ":.::";
        // Nothing checks for digits or for the point: "f" stands where the point should be and is
        // skipped, and "k" lies past the last pair.
        QTest::newRow("not numeric") << "abcdefghijk" << "W" << Axis::Longitude << "abc:de.gh:ij:W";
        // A field that ends early leaves the remaining pieces empty but keeps all separators.
        QTest::newRow("short") << "3" << "N" << Axis::Latitude << "3:.::N";
    }

    void positionText()
    {
        QFETCH(QString, field);
        QFETCH(QString, hemisphere);
        QFETCH(Axis, axis);
        QFETCH(QString, text);
        QCOMPARE(PositionText(field, hemisphere, axis), text);
    }

    void positionToDecimal_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Axis>("axis");
        QTest::addColumn<QString>("decimal");
        QTest::addColumn<int>("error"); // 0: converts

        QTest::newRow("south") << "35:12.34:56:S" << Axis::Latitude << "-35.20576" << 0;
        QTest::newRow("east") << "138:45.67:89:E" << Axis::Longitude << "138.761315" << 0;
        QTest::newRow("west") << "138:45.67:89:W" << Axis::Longitude << "-138.761315" << 0;
        // The letter counts only on its own axis: S makes a latitude negative, but leaves a
        // longitude positive.
        QTest::newRow("S on a longitude") << "138:45.67:89:S" << Axis::Longitude << "138.761315" << 0;
        // The result has at most 15 significant digits: 12.34 / 60 = 0.20566..., which with the
        // degrees gives 35.2056666666667.
        QTest::newRow("two decimals") << "35:12.34::S" << Axis::Latitude << "-35.2056666666667" << 0;
        QTest::newRow("below one") << "00:39.97:36:N" << Axis::Latitude << "0.666226666666667" << 0;
        // The sign is kept even for zero, so the text is "-0".
        QTest::newRow("zero south") << "00:00.00:00:S" << Axis::Latitude << "-0" << 0;
        // 0.0001 minutes / 60 is about 0.00000167, which is written with an exponent of at least
        // two digits.
        QTest::newRow("tiny, exponent form") << "00:00.00:01:N" << Axis::Latitude << "1.66666666666667E-06" << 0;
        QTest::newRow("whole degrees") << "51:30.00:00:N" << Axis::Latitude << "51.5" << 0;
        // Three pieces are enough, and without a letter the value is positive. With two pieces the
        // third is missing, which is the subscript error of the next row.
        QTest::newRow("no letter") << "35:12.34:56" << Axis::Latitude << "35.20576" << 0;
        QTest::newRow("two pieces") << "35:12.34" << Axis::Latitude << "" << int(vb::errSubscript);
        QTest::newRow("empty") << "" << Axis::Latitude << "" << int(vb::errSubscript);
        // All pieces are there but empty, so this is a type mismatch and not a subscript error.
        QTest::newRow("separators alone") << ":.::N" << Axis::Latitude << "" << int(vb::errTypeMismatch);
        QTest::newRow("empty degrees") << ":12.34:56:N" << Axis::Latitude << "" << int(vb::errTypeMismatch);
        QTest::newRow("empty minutes") << "35:::N" << Axis::Latitude << "" << int(vb::errTypeMismatch);
        QTest::newRow("letters") << "ab:12.34:56:N" << Axis::Latitude << "" << int(vb::errTypeMismatch);
        QTest::newRow("minutes not a number") << "35:1x.34:56:N" << Axis::Latitude << "" << int(vb::errTypeMismatch);
        QTest::newRow("infinite") << "inf:12.34:56:N" << Axis::Latitude << "" << int(vb::errTypeMismatch);
        // Each part is finite by itself, but 6e307 / 60 = 1e306 added to 1.797e308 exceeds the
        // largest double, about 1.7977e308.
        QTest::newRow("sum too large") << "1.797e308:6e307::N" << Axis::Latitude << "" << int(vb::errOverflow);
    }

    void positionToDecimal()
    {
        QFETCH(QString, text);
        QFETCH(Axis, axis);
        QFETCH(QString, decimal);
        QFETCH(int, error);

        // German writes a decimal comma. Both locales must read the point and give the same text.
        for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::German, QLocale::Germany)}) {
            QLocale::setDefault(locale);
            try {
                QCOMPARE(PositionToDecimal(text, axis), decimal);
                // Reached only when nothing was thrown, so a row that expects an error fails here
                // at the latest.
                QCOMPARE(error, 0);
            } catch (const vb::VbError& e) {
                QCOMPARE(e.number(), error);
            }
        }
    }

    void gpsMessageLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("isGpsLine");
        QTest::addColumn<QString>("callsign");
        QTest::addColumn<QString>("message");

        // The callsign takes exactly eight characters and the comma must be the ninth. Blanks are
        // removed from the callsign, and a CR at the end stays in the message.
        QTest::newRow("raw, CR kept") << "N0CALL  ,hello\r" << true << "N0CALL" << "hello\r";
        QTest::newRow("CR removed") << "N0CALL  ,hello" << true << "N0CALL" << "hello";
        QTest::newRow("inner blank") << "N0 CALL ,hi" << true << "N0CALL" << "hi";
        QTest::newRow("tab stays") << "N0\tCALL ,hi" << true << "N0\tCALL" << "hi";
        // The limit of 20 applies to the message alone, so the last four digits and the CR are
        // lost.
        QTest::newRow("message cut at 20") << "N0CALL  ,123456789012345678901234\r" << true << "N0CALL"
                                           << "12345678901234567890";
        QTest::newRow("empty message") << "N0CALL  ," << true << "N0CALL" << "";
        // One extra character in front moves the comma to the tenth place, and the line is no
        // longer a GPS message.
        QTest::newRow("CR in front") << "\rN0CALL  ,hello" << false << "" << "";
        QTest::newRow("LF in front") << "\nN0CALL  ,hello" << false << "" << "";
        QTest::newRow("long callsign") << "N0CALL/P1,hello" << false << "" << "";
        QTest::newRow("short") << "N0CALL," << false << "" << "";
        QTest::newRow("empty") << "" << false << "" << "";
    }

    void gpsMessageLine()
    {
        QFETCH(QString, line);
        QFETCH(bool, isGpsLine);
        QFETCH(QString, callsign);
        QFETCH(QString, message);

        const std::optional<GpsMessage> parsed = ParseGpsMessageLine(line);
        QCOMPARE(parsed.has_value(), isGpsLine);
        // For other lines there is no value to read, and the callsign and message columns are left
        // unused.
        if (parsed) {
            QCOMPARE(parsed->callsign, callsign);
            QCOMPARE(parsed->message, message);
        }
    }

    void checkcallsignRule_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("latitude");
        QTest::addColumn<QString>("longitude");
        QTest::addColumn<bool>("isGpsLine");
        QTest::addColumn<bool>("save");

        // Saving needs a GPS line and usable texts for both axes. The rows below take away one
        // condition at a time.
        QTest::newRow("decoded position") << "N0CALL  ,hello" << "35:12.34:56:S" << "138:45.67:89:E" << true << true;
        QTest::newRow("before any decode") << "N0CALL  ,hello" << "" << "" << true << false;
        QTest::newRow("after a failed decode") << "N0CALL  ,hello" << ":.::N" << ":.::E" << true << false;
        QTest::newRow("latitude only") << "N0CALL  ,hello" << "35:12.34:56:S" << ":.::E" << true << false;
        QTest::newRow("not a GPS line") << "N0CALL> hello" << "35:12.34:56:S" << "138:45.67:89:E" << false << false;
        // U+0663 is a digit in Unicode, but not one of 0 to 9, so the latitude does not count as a
        // position.
        QTest::newRow("other digit") << "N0CALL  ,hello" << QString(QChar(0x0663)) + "5:12.34:56:S"
                                     << "138:45.67:89:E" << true << false;
    }

    void checkcallsignRule()
    {
        QFETCH(QString, line);
        QFETCH(QString, latitude);
        QFETCH(QString, longitude);
        QFETCH(bool, isGpsLine);
        QFETCH(bool, save);

        const CallsignCheck check = checkcallsign(line, latitude, longitude);
        QCOMPARE(check.line.has_value(), isGpsLine);
        QCOMPARE(check.savePosition, save);
    }
};

QTEST_GUILESS_MAIN(TestPositionFormats)
#include "test_position_formats.moc"
