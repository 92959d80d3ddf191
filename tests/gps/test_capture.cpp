// Position capture through the radio link on a pseudo-terminal, with no window: sentences decoded,
// GPS message lines captured, positions stored in the tracker's table only when they pass its tests,
// a store that fails reported; and a tracker sentence and the chat lines right behind it handled one
// after the other, in the order they came, however the reads fall.
#include <QtTest>

#include "DataFaults.h"
#include "RadioStation.h"
#include "gps/PositionCapture.h"
#include "gps/PositionFormats.h"

using namespace core;
using namespace gps;

namespace {

// Sent as bytes to the pseudo-terminal and as text to the dispatcher. The XOR of this body is 7C,
// not the 47 it carries, so the tests that decode it rely on the decoder taking a sentence without
// comparing the sum.
const QByteArray kSentence = "$GPGGA,123519.00,3512.3456,S,13845.6789,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";
const QString kExample = QString::fromLatin1(kSentence);
const QString kNorthEast = QStringLiteral("$GPGGA,101500,4807.0380,N,01131.0000,E,1,05,1.0,520.0,M,47.0,M,,*40\r\n");

// The rows of gpstracking, newest first, as "callsign|latitude|longitude".
QStringList rows()
{
    return testsupport::tableRows(QStringLiteral("select * from gpstracking order by ID desc"),
                                  {QStringLiteral("Callsign"), QStringLiteral("Latitude"), QStringLiteral("Longitude")});
}

// What capture reports while it lives, as the tracker window would show it.
struct CaptureReports {
    // Hears what is signalled from its construction on. scope is the context of the connections
    // and, being declared last, is destroyed first, so no signal can reach lines or status once
    // they are gone.
    QStringList lines;    // GPS message lines, "callsign|message"
    QStringList status;   // the tracker's status texts
    int stored = 0;
    QObject scope;
    CaptureReports()
    {
        PositionCapture& c = tracker();
        QObject::connect(&c, &PositionCapture::messageLine, &scope,
                         [this](const QString& call, const QString& message) { lines << call + u'|' + message; });
        QObject::connect(&c, &PositionCapture::statusText, &scope, [this](const QString& text) { status << text; });
        QObject::connect(&c, &PositionCapture::stored, &scope, [this] { ++stored; });
    }
};

} // namespace

// Each test sets up a RadioStation of its own and feeds the capture at one or more of three
// levels: HandleInput takes text as the dispatcher gets it, NmeaDecode, checkcallsign and SaveGPS
// are called directly, and sentenceThenChatLines writes bytes to the pseudo-terminal. The outcome
// is read from tracker(), from the signals and from the table.
class TestCapture : public QObject {
    Q_OBJECT
private slots:
    void exampleSentenceThroughDispatcher();
    void decodedBuffers_data();
    void decodedBuffers();
    void gpsLineStepAndCheckcallsign_data();
    void gpsLineStepAndCheckcallsign();
    void chatLinesAreNoMessageLines();
    void saveGPS_data();
    void saveGPS();
    void saveGPSFailureIsReported();
    void sentenceThenChatLines_data();
    void sentenceThenChatLines();
};

// Follows one position from the raw text to the table: the sentence fills tracker(), the later
// message line brings the callsign, and the two together make the row.
void TestCapture::exampleSentenceThroughDispatcher()
{
    RadioStation s(RadioStation::Setup{"MCSTracker=1\r\n", false});
    CaptureReports reports;
    // The cut falls inside the latitude, after 351, so decoding too soon would leave a wrong
    // position.
    HandleInput(kExample.left(20));
    QCOMPARE(tracker().strlatitude, QString()); // waits for the line end
    HandleInput(kExample.mid(20));
    const NmeaDisplay& shown = tracker().shown;
    QCOMPARE(shown.utcTime, QStringLiteral("12:35"));
    QCOMPARE(shown.satellites, QStringLiteral("08"));
    QCOMPARE(shown.latitude, QStringLiteral("35:12.34:56:S"));
    QCOMPARE(shown.longitude, QStringLiteral("138:45.67:89:E"));
    QCOMPARE(shown.altitude, QStringLiteral("545.4 M"));
    QCOMPARE(tracker().strlatitude, shown.latitude);
    QCOMPARE(tracker().strlongitude, shown.longitude);
    QCOMPARE(PositionToDecimal(shown.latitude, Axis::Latitude), QStringLiteral("-35.20576"));
    // 45.6789 minutes / 60 = 0.761315 degrees; east stays positive, while south above is negative.
    QCOMPARE(PositionToDecimal(shown.longitude, Axis::Longitude), QStringLiteral("138.761315"));

    // Ticked after the sentence has been decoded: the row is written when the message line comes,
    // not when the position does.
    tracker().saveToTracker = true;
    HandleInput(QStringLiteral("N0CALL  ,hello\r"));
    QCOMPARE(tracker().txtcallsign, QStringLiteral("N0CALL"));
    QCOMPARE(reports.lines, QStringList{QStringLiteral("N0CALL|hello\r")}); // the raw line's CR still in it
    QCOMPARE(rows(), QStringList{QStringLiteral("N0CALL|35:12.34:56:S|138:45.67:89:E")});
    QCOMPARE(reports.stored, 1);
    // Both the sentence and the message line must leave the buffer, or the next input would be
    // joined to their remains.
    QVERIFY(RXBuffer().isEmpty());
}

void TestCapture::decodedBuffers_data()
{
    QTest::addColumn<QString>("buffer");
    QTest::addColumn<QString>("latitude");
    QTest::addColumn<QString>("longitude");
    QTest::addColumn<QString>("altitude");
    // Each buffer is decoded after the example sentence (south, east, 545.4 M).
    QTest::newRow("GGA") << kNorthEast << "48:07.03:80:N" << "011:31.00:00:E" << "520.0 M";
    // Neither a checksum nor an LF is needed.
    QTest::newRow("no checksum") << QStringLiteral("$GPGGA,101500,4807.0380,N,01131.0000,W,1,05,1.0,520.0,M\r")
                                 << "48:07.03:80:N" << "011:31.00:00:W" << "520.0 M";
    // The decode looks at the start of the buffer: with another sentence in front, the GGA behind
    // it is not used and the whole buffer is dropped. What stays is the example's S and E between
    // bare separators, and the altitude's M without its number.
    QTest::newRow("RMC first") << QStringLiteral("$GPRMC,101500,A,4807.038,N,01131.000,E,0,0,171226,,*00\r\n")
                                      + kNorthEast
                               << ":.::S" << ":.::E" << " M";
    QTest::newRow("GN talker") << QStringLiteral("$GNGGA,101500,4807.0380,N,01131.0000,E,1,05,1.0,520.0,M,,,,*00\r\n")
                               << ":.::S" << ":.::E" << " M";
    QTest::newRow("lower case") << QStringLiteral("$gpgga,101500,4807.0380,n,01131.0000,e,1,05,1.0,520.0,m,,,,*00\r\n")
                                << ":.::S" << ":.::E" << " M";
    // One stray LF in front has the same effect as another sentence.
    QTest::newRow("LF in front") << QStringLiteral("\n") + kNorthEast << ":.::S" << ":.::E" << " M";
    // Well formed up to the altitude, yet too many fields make the whole decode fail.
    QTest::newRow("26 fields") << QStringLiteral("$GPGGA,101500,4807.0380,N,01131.0000,E,1,05,1.0,520.0,M"
                                                 ",,,,,,,,,,,,,,,,x\r\n")
                               << ":.::S" << ":.::E" << " M";
    // Four decimals of the minutes are kept however many come: 07.0380 followed by 200000 nines
    // still shows 07.03:80.
    QTest::newRow("huge fields") << QStringLiteral("$GPGGA,101500,4807.0380") + QString(200000, u'9')
                                        + QStringLiteral(",N,01131.0000,E,1,") + QString(200000, u'5')
                                        + QStringLiteral(",1.0,520.0,M\r\n")
                                 << "48:07.03:80:N" << "011:31.00:00:E" << "520.0 M";
    // Taken as a GGA with the later fields missing, so unlike the failures above the hemisphere
    // letters and the M are emptied too.
    QTest::newRow("truncated") << QStringLiteral("$GPGGA,1015\r\n") << ":.::" << ":.::" << " ";
}

void TestCapture::decodedBuffers()
{
    QFETCH(QString, buffer);
    QFETCH(QString, latitude);
    QFETCH(QString, longitude);
    QFETCH(QString, altitude);
    RadioStation s(RadioStation::Setup{"MCSTracker=1\r\n", false});
    // NmeaDecode takes its text by reference and empties it, so the constant needs a copy. This
    // first decode leaves the S, E and M that the rows of failed decodes expect to see again.
    QString first = kExample;
    NmeaDecode(first);
    QVERIFY(first.isEmpty());
    QString text = buffer;
    NmeaDecode(text);
    QVERIFY(text.isEmpty());
    QCOMPARE(tracker().shown.latitude, latitude);
    QCOMPARE(tracker().shown.longitude, longitude);
    QCOMPARE(tracker().shown.altitude, altitude);
    QCOMPARE(tracker().strlatitude, latitude);
    QCOMPARE(tracker().strlongitude, longitude);
}

void TestCapture::gpsLineStepAndCheckcallsign_data()
{
    QTest::addColumn<QString>("before");     // what was decoded before the line
    QTest::addColumn<bool>("dispatcher");    // the dispatcher's step (raw line) or checkcallsign
    QTest::addColumn<QStringList>("stored");

    const QString good = QStringLiteral("N0CALL|48:07.03:80:N|011:31.00:00:E");
    // N and E are left from the sentence decoded before; the digits are gone.
    const QString failed = QStringLiteral("N0CALL|:.::N|:.::E");
    QTest::newRow("step, nothing decoded") << QString() << true << QStringList();
    QTest::newRow("checkcallsign, nothing decoded") << QString() << false << QStringList();
    QTest::newRow("step, decoded") << kNorthEast << true << QStringList{good};
    QTest::newRow("checkcallsign, decoded") << kNorthEast << false << QStringList{good};
    // A failed decode leaves the separators and the previous hemisphere letters: the step passes them
    // on and the store takes them; checkcallsign wants digits.
    QTest::newRow("step, failed decode") << kNorthEast + QStringLiteral("$GPRMC,1\r\n") << true
                                         << QStringList{failed};
    QTest::newRow("checkcallsign, failed decode") << kNorthEast + QStringLiteral("$GPRMC,1\r\n") << false
                                                  << QStringList();
}

void TestCapture::gpsLineStepAndCheckcallsign()
{
    QFETCH(QString, before);
    QFETCH(bool, dispatcher);
    QFETCH(QStringList, stored);
    RadioStation s(RadioStation::Setup{"MCSTracker=1\r\n", false});
    tracker().saveToTracker = true;
    // One NmeaDecode per sentence, as the failed one has to come after the good one. The split
    // takes the line ends off, so they are put back; an empty text runs no decode at all.
    for (const QString& sentence : before.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        QString text = sentence + QStringLiteral("\r\n");
        NmeaDecode(text);
    }
    if (dispatcher)
        HandleInput(QStringLiteral("N0CALL  ,hello\r"));
    else
        checkcallsign(QStringLiteral("N0CALL  ,hello"));
    // The callsign is taken even when no position is stored.
    QCOMPARE(tracker().txtcallsign, QStringLiteral("N0CALL"));
    // The dispatcher's step has the raw line, CR and all; checkcallsign has it without.
    QCOMPARE(tracker().txtMessage, dispatcher ? QStringLiteral("hello\r") : QStringLiteral("hello"));
    QCOMPARE(rows(), stored);
}

void TestCapture::chatLinesAreNoMessageLines()
{
    RadioStation s(RadioStation::Setup{QByteArray(), false});
    CaptureReports reports;
    checkcallsign(QStringLiteral("Q0ABC> hello"));
    // This line has a comma, so a comma alone does not make a message line.
    checkcallsign(QStringLiteral("Q0ABC>,x"));
    QCOMPARE(reports.lines, QStringList());
    // Inner blanks leave the callsign, a tab stays; the message is at most 20 characters.
    checkcallsign(QStringLiteral("N0 C\tL  ,") + QString(30, u'm'));
    QCOMPARE(reports.lines, QStringList{QStringLiteral("N0C\tL|") + QString(20, u'm')});
    QCOMPARE(tracker().txtcallsign, QStringLiteral("N0C\tL"));
    QCOMPARE(tracker().txtMessage, QString(20, u'm'));
}

void TestCapture::saveGPS_data()
{
    QTest::addColumn<QString>("lat");
    QTest::addColumn<QString>("lon");
    QTest::addColumn<QString>("call");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<bool>("stored");
    const QString lat = QStringLiteral("35:12.34:56:S");
    const QString lon = QStringLiteral("138:45.67:89:E");
    const QString call = QStringLiteral("N0CALL");
    QTest::newRow("stored") << lat << lon << call << true << true;
    QTest::newRow("unticked") << lat << lon << call << false << false;
    QTest::newRow("north, west") << "48:07.03:80:N" << "011:31.00:00:W" << call << true << true;
    QTest::newRow("empty latitude") << QString() << lon << call << true << false;
    QTest::newRow("empty longitude") << lat << QString() << call << true << false;
    QTest::newRow("empty callsign") << lat << lon << QString() << true << false;
    // The last letter is tested for its axis and its case: N or S for a latitude, E or W for a
    // longitude.
    QTest::newRow("latitude ends in n") << "35:12.34:56:n" << lon << call << true << false;
    QTest::newRow("latitude ends in E") << "35:12.34:56:E" << lon << call << true << false;
    QTest::newRow("longitude ends in w") << lat << "138:45.67:89:w" << call << true << false;
    QTest::newRow("longitude ends in N") << lat << "138:45.67:89:N" << call << true << false;
    // The capital matters: $G in a callsign is refused, while $g goes through.
    QTest::newRow("callsign with $G") << lat << lon << "X$GPGGA" << true << false;
    QTest::newRow("callsign with $g") << lat << lon << "X$g" << true << true;
    // The co-ordinates are not tested for digits here; a last letter that fits is enough.
    QTest::newRow("separators alone") << ":.::N" << ":.::E" << call << true << true;
    // Must come back from the table whole, with its quote, semicolon and dashes as plain text.
    QTest::newRow("quote in callsign") << lat << lon << "O'B;--" << true << true;
}

void TestCapture::saveGPS()
{
    QFETCH(QString, lat);
    QFETCH(QString, lon);
    QFETCH(QString, call);
    QFETCH(bool, ticked);
    QFETCH(bool, stored);
    RadioStation s(RadioStation::Setup{QByteArray(), false});
    CaptureReports reports;
    tracker().saveToTracker = ticked;
    SaveGPS(lat, lon, call);
    // SaveGPS takes latitude, longitude, callsign, while rows() puts the callsign first.
    QCOMPARE(rows(), stored ? QStringList{call + QLatin1Char('|') + lat + QLatin1Char('|') + lon} : QStringList());
    QCOMPARE(reports.stored, stored ? 1 : 0);
    // A refused position is dropped without a word on the status bar.
    QCOMPARE(s.status, QStringList());
}

void TestCapture::saveGPSFailureIsReported()
{
    RadioStation s(RadioStation::Setup{QByteArray(), false});
    CaptureReports reports;
    // Read-only from here on, with the station already up, so it is the store itself that fails.
    testsupport::makeDatabaseReadOnly();
    tracker().saveToTracker = true;
    SaveGPS(QStringLiteral("35:12.34:56:S"), QStringLiteral("138:45.67:89:E"), QStringLiteral("N0CALL"));
    QCOMPARE(reports.status.size(), 1);
    QVERIFY2(reports.status[0].startsWith(QStringLiteral("Save GPS Error: ")), qPrintable(reports.status[0]));
    // The prefix is 16 characters long, so more than that means the cause is given too.
    QVERIFY(reports.status[0].size() > 16);
    // The main window's status bar and the error log hear of it from the capture itself.
    QCOMPARE(s.status.size(), 1);
    QVERIFY2(s.status[0].startsWith(QStringLiteral("Position of N0CALL could not be saved: ")), qPrintable(s.status[0]));
    QCOMPARE(reports.stored, 0);
    QCOMPARE(rows(), QStringList());
}

void TestCapture::sentenceThenChatLines_data()
{
    QTest::addColumn<QList<QByteArray>>("writes");
    const QByteArray one = "Q1XYZ> one\r";
    const QByteArray two = "Q2XYZ> two\r";
    QTest::newRow("one read") << QList<QByteArray>{kSentence + one + two};
    QTest::newRow("separate reads") << QList<QByteArray>{kSentence, one, two};
    // Cut behind the first digit of the longitude, so the rest of the sentence and both lines come
    // in one write.
    QTest::newRow("sentence split, lines together") << QList<QByteArray>{kSentence.left(30), kSentence.mid(30) + one + two};
}

void TestCapture::sentenceThenChatLines()
{
    QFETCH(QList<QByteArray>, writes);
    RadioStation s("MCSTracker=1\r\n");
    QStringList calls;
    // Notes just the two handlers in question, in the order they are called; 12 characters are
    // enough to tell the lines apart, $GPGGA,12351 being the sentence.
    setDispatchWatcher([&calls](const QString& handler, const QString& argument) {
        if (handler == QLatin1String("NmeaDecode") || handler == QLatin1String("HeardList"))
            calls << handler + QLatin1Char(' ') + argument.trimmed().left(12);
    });
    for (const QByteArray& bytes : writes) {
        QVERIFY(s.pty.write(bytes));
        QTest::qWait(50); // each write its own read
    }
    // The second chat line is the last thing written, so once it is there the sentence and the
    // first line should have been dealt with as well.
    QTRY_COMPARE_WITH_TIMEOUT(s.chat.size(), 2, 3000);
    QCOMPARE(calls, (QStringList{QStringLiteral("NmeaDecode $GPGGA,12351"), QStringLiteral("HeardList Q1XYZ> one"),
                                 QStringLiteral("HeardList Q2XYZ> two")}));
    QCOMPARE(s.chat, (QStringList{QStringLiteral("Q1XYZ> one\r\n"), QStringLiteral("Q2XYZ> two\r\n")}));
    QCOMPARE(gps::tracker().strlatitude, QStringLiteral("35:12.34:56:S"));
    QCOMPARE(gps::tracker().strlongitude, QStringLiteral("138:45.67:89:E"));
    QVERIFY(RXBuffer().isEmpty());
    QVERIFY(s.failed.isEmpty());
}

QTEST_MAIN(TestCapture)
#include "test_capture.moc"
