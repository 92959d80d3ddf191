// Receive assembly and dispatch: the dispatch table, the filters, the chat-line display and the
// time arithmetic behind the echo filter.
#include <QtTest>

#include "RadioStation.h"
#include "core/Module_time.h"
#include "core/RadioLink.h"
#include "core/Receive.h"
#include "core/SettingsStore.h"
#include "shell/Shell.h"
#include "VbError.h"

using namespace core;

namespace {

// Coded frames in the rows below open with ENQ, then a code of one or two digits with no separator
// after it; ESC stands between fields.
const QString ENQ(QChar(5));
const QString ESC(QChar(27));

// Records every handler call of the station's dispatcher as "Name:argument" (made after the station).
class HandlerRecorder {
public:
    // Kept in call order and compared as a whole list, so a missing, extra or reordered handler
    // call fails a row.
    QStringList calls;
    HandlerRecorder()
    {
        // The watcher holds this recorder's address, so a copy of the recorder would stay empty
        // while the original went on filling.
        setDispatchWatcher([this](const QString& name, const QString& argument) { calls << name + QLatin1Char(':') + argument; });
    }
};

// A station with time stamps off (the chat view's text is easy to compare), not connected: the
// tests hand the dispatcher its chunks themselves.
RadioStation::Setup plainStation(const QByteArray& extra = QByteArray())
{
    // The extra bytes are settings lines of the form key=value, each ended by CR LF.
    return RadioStation::Setup{extra, false};
}

} // namespace

class TestReceive : public QObject {
    Q_OBJECT
private slots:
    void dispatchTable_data();
    void dispatchTable();
    void chunkWaitsForLineEnd();
    void lineEndDisplay_data();
    void lineEndDisplay();
    void nmeaFilter_data();
    void nmeaFilter();
    void echoFilter_data();
    void echoFilter();
    void blankLineDroppedQuietly_data();
    void blankLineDroppedQuietly();
    void shownLineTimeStampLogSoundFlash();
    void failedDispatchEmptiesBuffer();
    void isNullString_data();
    void isNullString();
    void timeDifference_data();
    void timeDifference();
};

// Each expected argument also fixes whether the handler sees the line end: some get the raw line
// with its CR, others the stripped text.
void TestReceive::dispatchTable_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("calls");
    const QString hl = QStringLiteral("HeardList:");

    QTest::newRow("tracker routing") << QByteArray("MCSTracker=1\r\n") << "xx$GPGGA,1,2\r"
                                     << QStringList{"NmeaDecode:xx$GPGGA,1,2\r"};
    // The same kind of sentence as in the row above, but without the setting it takes the path of
    // a chat line through three handlers and loses its CR.
    QTest::newRow("tracker off: GPGGA goes on") << QByteArray() << "xx$GPGGA 1\r"
                                                << QStringList{hl + "xx$GPGGA 1", "checkcallsign:xx$GPGGA 1",
                                                               "SendMessageToMCS:xx$GPGGA 1"};
    // A callsign padded with blanks up to a comma marks this form. The heard list is skipped, and
    // the last two handlers get the callsign without its padding, behind two empty fields.
    QTest::newRow("GPS message line") << QByteArray() << "N0CALL  ,hello\r"
                                      << QStringList{"GpsLineStep:N0CALL  ,hello\r", "SaveGPS:||N0CALL",
                                                     "SendGPStoMCS:||N0CALL"};
    QTest::newRow("code 2") << QByteArray() << ENQ + "2Q0GW" + ESC + "ok\r" << QStringList{"GatewayRespond:Q0GW" + ESC + "ok\r"};
    // Both CRs go, the inner one too, so x CR y CR arrives as xy. Codes 2 and 11 hand on their
    // line ends untouched.
    QTest::newRow("code 10 loses its CRs") << QByteArray() << ENQ + "10Q0ABC" + ESC + "x\ry\r"
                                           << QStringList{"RequestEmails:Q0ABC" + ESC + "xy"};
    QTest::newRow("code 11") << QByteArray() << ENQ + "11mail\r\n" << QStringList{"EmailSave:mail\r\n"};
    QTest::newRow("code 12") << QByteArray() << ENQ + "12\r" << QStringList{"InboxNotice:There are no messages!"};
    QTest::newRow("code 13") << QByteArray() << ENQ + "13\r" << QStringList{"InboxNotice:You have new messages!"};
    // Nothing ends the code, so 12E0AB could be code 1 with 2E0AB or code 12 with E0AB. Two digits
    // are tried as a code first, and the rest of the frame does not reach the notice.
    QTest::newRow("code 1 with a callsign beginning 2 is code 12")
        << QByteArray() << ENQ + "12E0AB" + ESC + "ping\r" << QStringList{"InboxNotice:There are no messages!"};
    QTest::newRow("code 7") << QByteArray() << ENQ + "7Q0ABC\r" << QStringList{"QueryStations:Q0ABC\r"};
    QTest::newRow("code 8") << QByteArray() << ENQ + "8Q1XYZ" + ESC + "here\r" << QStringList{"QueryResponse:Q1XYZ" + ESC + "here\r"};
    // The heard list gets the whole frame, ENQ and code included but without its CR; the code's
    // own handler then gets what follows the code, CR included.
    QTest::newRow("code 1 after the heard list")
        << QByteArray() << ENQ + "1Q0GW" + ESC + "ping\r"
        << QStringList{hl + ENQ + "1Q0GW" + ESC + "ping", "GatewayPing:Q0GW" + ESC + "ping\r"};
    QTest::newRow("code 5") << QByteArray() << ENQ + "5Q1XYZ" + ESC + "Q0ABC" + ESC + "hi\r"
                            << QStringList{hl + ENQ + "5Q1XYZ" + ESC + "Q0ABC" + ESC + "hi",
                                           "PMReceived:Q1XYZ" + ESC + "Q0ABC" + ESC + "hi\r"};
    QTest::newRow("code 6") << QByteArray() << ENQ + "6Q1XYZ" + ESC + "away\r"
                            << QStringList{hl + ENQ + "6Q1XYZ" + ESC + "away", "AutoReplyReceived:Q1XYZ" + ESC + "away\r"};
    // No ENQ here: a leading ESC alone selects this handler, which receives that ESC and the final
    // CR as well.
    QTest::newRow("relay frame whole") << QByteArray() << ESC + "Q1XYZ" + ESC + "to@x" + ESC + "body\r"
                                       << QStringList{hl + ESC + "Q1XYZ" + ESC + "to@x" + ESC + "body",
                                                      "ProcessEmail:" + ESC + "Q1XYZ" + ESC + "to@x" + ESC + "body\r"};
    QTest::newRow("chat line") << QByteArray() << "Q1XYZ> hello\r"
                               << QStringList{hl + "Q1XYZ> hello", "checkcallsign:Q1XYZ> hello",
                                              "SendMessageToMCS:Q1XYZ> hello"};
    // The leading CR keeps the line from matching the GPS form at its start. The heard list still
    // sees that CR, checkcallsign gets the text without it, and SendMessageToMCS is not called.
    QTest::newRow("GPS line behind a CR reaches checkcallsign only")
        << QByteArray() << "\rN0CALL  ,hi\r"
        << QStringList{hl + "\rN0CALL  ,hi", "checkcallsign:N0CALL  ,hi"};
}

void TestReceive::dispatchTable()
{
    QFETCH(QByteArray, settings);
    QFETCH(QString, line);
    QFETCH(QStringList, calls);
    RadioStation s(plainStation(settings));
    HandlerRecorder recorder;

    HandleInput(line);
    QCOMPARE(recorder.calls, calls);
    // Text left in the buffer would be put in front of the next chunk, so every path through the
    // dispatcher has to empty it.
    QVERIFY(RXBuffer().isEmpty());
}

void TestReceive::chunkWaitsForLineEnd()
{
    RadioStation s(plainStation());
    HandlerRecorder recorder;

    // An empty chunk must neither dispatch nor disturb what is buffered.
    HandleInput(QString());
    HandleInput(QStringLiteral("Q1XYZ> one"));
    HandleInput(QStringLiteral(" two"));
    QVERIFY(recorder.calls.isEmpty());
    QCOMPARE(s.view(), QString());
    // A line end inside a chunk that ends mid-line dispatches nothing yet; then both go as one line.
    HandleInput(QStringLiteral("\rQ2"));
    QVERIFY(recorder.calls.isEmpty());
    HandleInput(QStringLiteral(" three\r"));
    // The buffer held "Q1XYZ> one two", CR, "Q2 three", CR. The inner CR vanishes from the view
    // and the last one shows as a line feed.
    QCOMPARE(s.view(), QStringLiteral("Q1XYZ> one twoQ2 three\n"));
}

void TestReceive::lineEndDisplay_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("shown");
    QTest::newRow("CR") << "Q1XYZ> hi\r" << "Q1XYZ> hi\n";
    QTest::newRow("LF") << "Q1XYZ> hi\n" << "Q1XYZ> hi\n";
    // CR LF shows as two line feeds where a lone CR or LF shows as one, so such a line is followed
    // by an empty one.
    QTest::newRow("CR LF keeps its LF") << "Q1XYZ> hi\r\n" << "Q1XYZ> hi\n\n";
    // HandleInput does not cut a chunk at an inner CR. Cutting is the work of CutAtLineEnds, which
    // test_reception.cpp covers.
    QTest::newRow("two lines in one chunk are joined") << "Q1XYZ> one\rQ2> two\r" << "Q1XYZ> oneQ2> two\n";
}

void TestReceive::lineEndDisplay()
{
    QFETCH(QString, line);
    QFETCH(QString, shown);
    RadioStation s(plainStation());
    HandlerRecorder recorder;
    HandleInput(line);
    QCOMPARE(s.view(), shown);
}

void TestReceive::nmeaFilter_data()
{
    QTest::addColumn<QByteArray>("gps");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("dropped");
    QTest::newRow("GPGGA") << QByteArray("1") << "$GPGGA,123519,4807.038\r" << true;
    QTest::newRow("GPRMC without $") << QByteArray("1") << "xGPRMC,1\r" << true;
    QTest::newRow("GPGLL") << QByteArray("1") << "$GPGLL,49\r" << true;
    QTest::newRow("CRC") << QByteArray("1") << "$$CRC1234\r" << true;
    // GPGGA fills characters 6 to 10 here and is still found. In the next row it fills 8 to 12,
    // past the searched stretch, and the line passes.
    QTest::newRow("ends at the tenth character") << QByteArray("1") << "12345GPGGA\r" << true;
    QTest::newRow("later than the tenth") << QByteArray("1") << "123456$GPGGA,1\r" << false;
    QTest::newRow("case counts") << QByteArray("1") << "$gpgga,1\r" << false;
    QTest::newRow("gps off") << QByteArray("0") << "$GPGGA,123519\r" << false;
}

void TestReceive::nmeaFilter()
{
    QFETCH(QByteArray, gps);
    QFETCH(QString, line);
    QFETCH(bool, dropped);
    RadioStation s(plainStation("gps=" + gps + "\r\n"));
    HandlerRecorder recorder;
    HandleInput(line);
    // A dropped line must leave no trace in either place, and a passed one must show in both; the
    // buffer is emptied either way.
    QCOMPARE(recorder.calls.isEmpty(), dropped);
    QCOMPARE(s.view().isEmpty(), dropped);
    QVERIFY(RXBuffer().isEmpty());
}

void TestReceive::echoFilter_data()
{
    QTest::addColumn<QByteArray>("regennode");
    QTest::addColumn<int>("secondsAgo");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("dropped");
    QTest::newRow("own echo just now") << QByteArray("1") << 0 << "Q0ABC> hello\r" << true;
    QTest::newRow("own echo 4 s ago") << QByteArray("1") << 4 << "Q0ABC> hello\r" << true;
    // The limit lies between 4 and 5 whole seconds: 4 is still recent, 5 is not.
    QTest::newRow("5 s ago is not recent") << QByteArray("1") << 5 << "Q0ABC> hello\r" << false;
    // 3602 s is 1:0:2, whose seconds part alone would look recent, so hours and minutes have to
    // count too.
    QTest::newRow("an hour and 2 s ago") << QByteArray("1") << 3602 << "Q0ABC> hello\r" << false;
    QTest::newRow("other text") << QByteArray("1") << 1 << "Q1XYZ> hi there\r" << false;
    QTest::newRow("filter off") << QByteArray("0") << 0 << "Q0ABC> hello\r" << false;
}

void TestReceive::echoFilter()
{
    QFETCH(QByteArray, regennode);
    QFETCH(int, secondsAgo);
    QFETCH(QString, line);
    QFETCH(bool, dropped);
    RadioStation s(plainStation("regennode=" + regennode + "\r\n"));
    HandlerRecorder recorder;
    core::RadioLink& f = core::radio();
    // The filter compares a received line with this last sent text and the time it went out, so
    // both are set before the line comes in.
    f.strDataToBeSent = QStringLiteral("Q0ABC> hello\r");
    f.strtimesent = QDateTime::currentDateTime().addSecs(-secondsAgo);

    HandleInput(line);
    QCOMPARE(s.view().isEmpty(), dropped);
    QVERIFY(RXBuffer().isEmpty());
    // With the filter on and the sending recent, the stored text loses its CR in place, even when
    // the received line differs, as in the "other text" row.
    if (regennode == "1" && secondsAgo <= 4)
        QCOMPARE(f.strDataToBeSent, QStringLiteral("Q0ABC> hello")); // the filter keeps its change
}

void TestReceive::blankLineDroppedQuietly_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("blanks and tabs") << " \t  \t\r";
    QTest::newRow("lone LF") << "\n";
    QTest::newRow("lone CR") << "\r";
    // A NUL counts as blank, like a space or a tab.
    QTest::newRow("NUL") << QString(QChar(0)) + "\r";
}

void TestReceive::blankLineDroppedQuietly()
{
    QFETCH(QString, line);
    // The sound is switched on so that silence can only come from the line being dropped.
    RadioStation s(plainStation("PlayNewMessage=1\r\n"));
    HandlerRecorder recorder;
    // The last played wave is not part of the station object, so it is cleared first; a sound from
    // an earlier test would otherwise fail the check below.
    shell::PlayWave(QString());
    HandleInput(line);
    QCOMPARE(s.view(), QString());
    QCOMPARE(s.attention, 0);
    QCOMPARE(shell::lastPlayedWave(), QString());
    QVERIFY(s.chatLog().isEmpty());
    QVERIFY(RXBuffer().isEmpty());
}

void TestReceive::shownLineTimeStampLogSoundFlash()
{
    // plainStation leaves time stamps off, so the rxtime line turns them on for this station.
    RadioStation s(plainStation("rxtime=1\r\nPlayNewMessage=1\r\n"));
    HandlerRecorder recorder;
    HandleInput(QStringLiteral("Q1XYZ> hello\r"));

    // The hour may have one digit or two, while minutes and seconds need two.
    static const QRegularExpression stamped(QStringLiteral("^\\d{1,2}:\\d{2}:\\d{2} Q1XYZ> hello\n$"));
    QVERIFY2(stamped.match(s.view()).hasMatch(), qPrintable(s.view()));
    QVERIFY(shell::lastPlayedWave().endsWith(QStringLiteral("sound1.wav")));
    QCOMPARE(s.attention, 1); // the main window flashes when it is not in front
    const QByteArray log = s.chatLog();
    // The log ends its lines with CR LF, unlike the view's single LF, and the leading blank shows
    // that something stands before the text.
    QVERIFY2(log.endsWith(" Q1XYZ> hello\r\n"), log.constData());
    QCOMPARE(recorder.calls.last(), QStringLiteral("SendMessageToMCS:Q1XYZ> hello"));
}

void TestReceive::failedDispatchEmptiesBuffer()
{
    // "green" cannot be read as a number, so showing the line raises a type mismatch in the middle
    // of the dispatch.
    RadioStation s(plainStation("RXcolour=green\r\n"));
    HandlerRecorder recorder;
    try {
        HandleInput(QStringLiteral("Q1XYZ> first\r"));
        QFAIL("an unreadable colour must fail the dispatch");
    } catch (const vb::VbError& e) {
        QCOMPARE(e.number(), int(vb::errTypeMismatch));
    }
    // The exception leaves HandleInput, yet the buffer must be empty, or "first" would be joined
    // to the next line.
    QVERIFY(RXBuffer().isEmpty());
    // The colour is read anew for a later line, so the same station recovers without a restart.
    WriteSetting(QStringLiteral("RXcolour"), QStringLiteral("255"));
    HandleInput(QStringLiteral("Q1XYZ> second\r"));
    QCOMPARE(s.view(), QStringLiteral("Q1XYZ> second\n"));
}

void TestReceive::isNullString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("null");
    QTest::newRow("empty") << QString() << true;
    // The NUL is added as a QChar because one inside the literal would end the C string early.
    QTest::newRow("blanks, tabs, NUL") << QString(" \t") + QChar(0) + " " << true;
    // HandleInput still drops a lone LF, so it does not rest on this result for the raw chunk.
    QTest::newRow("LF is text") << "\n" << false;
    QTest::newRow("a letter") << "  a " << false;
}

void TestReceive::isNullString()
{
    QFETCH(QString, text);
    QFETCH(bool, null);
    QCOMPARE(IsNullString(text), null);
}

void TestReceive::timeDifference_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("startDate");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("endDate");
    QTest::addColumn<QString>("result");
    // Dates are day/month/year; 21 cannot be a month.
    const QString d = QStringLiteral("21/12/2000");
    QTest::newRow("backwards") << "10:00:05" << d << "10:00:03" << d << "ERROR";
    // 10 - 30 borrows a minute and gives 40 s; the minutes, 0 - 59 - 1, borrow the hour and give
    // 0.
    QTest::newRow("seconds borrow") << "09:59:30" << d << "10:00:10" << d << "0:0:40";
    QTest::newRow("minutes borrow") << "09:00:30" << d << "10:00:10" << d << "0:59:40";
    QTest::newRow("three seconds") << "10:00:00" << d << "10:00:03" << d << "0:0:3";
    QTest::newRow("no leading zeros") << "08:00:00" << d << "09:05:42" << d << "1:5:42";
    // Only the dates make this three seconds; by the clock alone the end lies before the start,
    // which gives ERROR as in the first row.
    QTest::newRow("across midnight") << "23:59:58" << d << "00:00:01" << "22/12/2000" << "0:0:3";
    // 1:00:00 PM is read as 13:00:00, one hour and one second after 11:59:59.
    QTest::newRow("AM/PM") << "11:59:59 AM" << d << "1:00:00 PM" << d << "1:0:1";
    // An empty time yields the ERROR text as a normal result, not an exception.
    QTest::newRow("no time") << "" << d << "10:00:00" << d << "ERROR";
}

void TestReceive::timeDifference()
{
    QFETCH(QString, start);
    QFETCH(QString, startDate);
    QFETCH(QString, end);
    QFETCH(QString, endDate);
    QFETCH(QString, result);
    QCOMPARE(TimeDifference(start, startDate, end, endDate), result);
}

// The class with Q_OBJECT is declared in this source file, so its generated moc code has to be
// included here, after the class.
QTEST_MAIN(TestReceive)
#include "test_receive.moc"
