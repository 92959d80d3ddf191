// The station's services through the radio link on a pseudo-terminal, with no window: the heard
// list's capture, the private messages and the all-station query as other stations send them.
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QtTest>

#include "DataFaults.h"
#include "RadioStation.h"
#include "StationRows.h"
#include "core/SettingsStore.h"
#include "data/Data.h"
#include "shell/Shell.h"
#include "station/HeardList.h"
#include "station/Presence.h"
#include "station/PrivateMessages.h"
#include "station/Query.h"

using namespace core;
using namespace station;
using testsupport::heard;
using testsupport::mailbox;

namespace {

// Counts up for the whole run, so each call gets a new name and a path left by an earlier test row
// cannot be mistaken for this one.
int g_sound = 0;
// Points sound 2 at a file of its own, so the test can tell whether it was asked for.
QString markSound2()
{
    // The file need not exist, because the test compares the path that was asked for and not what
    // was heard.
    const QString file = QStringLiteral("/nonexistent/pm-sound-%1.wav").arg(++g_sound);
    WriteSetting(QStringLiteral("Sound2Path"), file);
    return file;
}

} // namespace

// Commands and payloads go in by direct call or as frames on the pseudo-terminal. The results are
// read from the view, the logs, the tables and the bytes sent.
class TestStationServices : public QObject {
    Q_OBJECT
private slots:
    void captureRules_data();
    void captureRules();
    void emptyTextLogsThreeLines();
    void heardStationNotStoredIsReported();
    void awayStoresAndAnswersOnlineDoesNeither_data();
    void awayStoresAndAnswersOnlineDoesNeither();
    void receiveRules_data();
    void receiveRules();
    void autoReplyIsShownAndNeverAnswered_data();
    void autoReplyIsShownAndNeverAnswered();
    void queryAnsweredWithinFifteenSeconds();
    void secondQueryReplacesTheAsker();
    void queryRespond_data();
    void queryRespond();
};

// A line is stored when the part before ">" has at most seven characters, does not start with $,
// ESC or ENQ, and holds no CR or LF. Without ">" the whole line counts as that part.
void TestStationServices::captureRules_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("chat line") << QStringLiteral("Q9XYZ> hello") << QStringList{QStringLiteral("Q9XYZ")};
    // "Q9XYZ/M" has seven characters and is the longest accepted. One more, as in the next row,
    // and nothing is stored.
    QTest::newRow("seven before >") << QStringLiteral("Q9XYZ/M> hi") << QStringList{QStringLiteral("Q9XYZ/M")};
    QTest::newRow("eight before >") << QStringLiteral("Q9XYZ/MM> hi") << QStringList();
    QTest::newRow("no >, seven") << QStringLiteral("ABCDEFG") << QStringList{QStringLiteral("ABCDEFG")};
    QTest::newRow("no >, eight") << QStringLiteral("ABCDEFGH") << QStringList();
    QTest::newRow("$ first") << QStringLiteral("$GPGGA>1") << QStringList();
    // The literal is split because A is a hex digit and would otherwise be taken into the escape.
    QTest::newRow("ESC first") << QStringLiteral("\x1b" "A>b") << QStringList();
    QTest::newRow("ENQ first") << QStringLiteral("\x05" "5A>b") << QStringList();
    QTest::newRow("CR inside") << QStringLiteral("AB\rC> x") << QStringList();
    QTest::newRow("LF inside") << QStringLiteral("AB\nC> x") << QStringList();
    // The part before ">" is empty but still stored. The expected list holds one empty string,
    // which is not the same as an empty list.
    QTest::newRow("> first") << QStringLiteral(">x") << QStringList{QString()};
}

void TestStationServices::captureRules()
{
    QFETCH(QString, line);
    QFETCH(QStringList, rows);
    RadioStation s(RadioStation::Setup{QByteArray(), false, QStringLiteral("q0abc")});
    HeardList(line);
    QCOMPARE(heard(), rows);
    // A line that breaks the rules is passed over without an entry in the error log; it does not
    // count as a failure.
    QVERIFY(!s.errorLog().contains("HeardList"));
    QVERIFY(!s.errorLog().contains("Save Heard List"));
}

void TestStationServices::emptyTextLogsThreeLines()
{
    RadioStation s(RadioStation::Setup{QByteArray(), false, QStringLiteral("q0abc")});
    // Empty text has no first part to read, and that raises the error logged below. It is the one
    // input here that is logged instead of being passed over.
    HeardList(QString());
    QCOMPARE(heard(), QStringList());
    // The log ends with a line break, so the split leaves an empty last piece. The three newest
    // lines are therefore at size minus 4, minus 3 and minus 2, and the size check keeps these
    // indexes valid.
    const QList<QByteArray> lines = s.errorLog().split('\n');
    QVERIFY(lines.size() >= 4);
    QVERIFY(lines[lines.size() - 4].endsWith(" HeardList Error Subscript out of range\r"));
    // Nothing follows the label but its space, because the text received was empty. The same holds
    // for the next line.
    QVERIFY(lines[lines.size() - 3].endsWith(" HeardList Response Buffer \r"));
    QVERIFY(lines[lines.size() - 2].endsWith(" HeardList Response strHeardList \r"));
}

// With no window loaded, a row that cannot be stored still reaches the status bar and the error log.
void TestStationServices::heardStationNotStoredIsReported()
{
    RadioStation s(RadioStation::Setup{QByteArray(), false});
    testsupport::makeDatabaseReadOnly();
    HeardList(QStringLiteral("Q9XYZ> hello"));
    QCOMPARE(heard(), QStringList());
    // The count is checked first, since a failed QCOMPARE returns before status[0] is read from an
    // empty list.
    QCOMPARE(s.status.size(), 1);
    QVERIFY2(s.status[0].startsWith(QStringLiteral("Heard station Q9XYZ could not be saved: ")), qPrintable(s.status[0]));
    QVERIFY2(s.errorLog().contains(" Save Heard List:  "), s.errorLog().constData());
}

void TestStationServices::awayStoresAndAnswersOnlineDoesNeither_data()
{
    QTest::addColumn<bool>("away");
    QTest::newRow("away") << true;
    QTest::newRow("online") << false;
}

void TestStationServices::awayStoresAndAnswersOnlineDoesNeither()
{
    QFETCH(bool, away);
    RadioStation s;
    if (away)
        mnuAway_Click();
    else
        mnuOnline_Click();
    // Besides checking the announcement, this read empties the line, so the next one holds nothing
    // but the answer to the message.
    QCOMPARE(s.pty.read(1000), away ? QByteArray("Q0ABC> *** User is Away ***\r")
                                    : QByteArray("Q0ABC> *** User is Online ***\r"));

    // The sender is written in small letters on purpose: view, mailbox and answer must all keep it
    // as received.
    QVERIFY(s.pty.write("\x05" "5Q0ABC\x1bhello there\x1bq9xyz\r"));
    QVERIFY(QTest::qWaitFor([&] { return s.view().contains(QStringLiteral("(PM) q9xyz> hello there")); }, 3000));
    // The wait above looks for a part of the text. This compares the whole view and so shows that
    // neither the announcement nor the answer appears in it.
    QCOMPARE(s.view(), QStringLiteral("(PM) q9xyz> hello there\n"));
    QVERIFY(s.chatLog().endsWith(" (PM) q9xyz> hello there\r\n"));
    if (away) {
        QCOMPARE(s.pty.read(1000), QByteArray("\x05" "6q9xyz\x1bI am away\x1bQ0ABC\r"));
        QCOMPARE(mailbox(), QStringList{QStringLiteral("q9xyz|hello there")});
        // The automatic answer is kept as the link's last transmission. A private message sent by
        // hand is not.
        QCOMPARE(core::radio().strDataToBeSent, QStringLiteral("\x05" "6q9xyz\x1bI am away\x1bQ0ABC\r"));
    } else {
        QCOMPARE(s.pty.read(300), QByteArray());
        QCOMPARE(mailbox(), QStringList());
    }
    QVERIFY(s.failed.isEmpty());
}

// Each row gives a payload and the settings, then what must follow: the text shown, whether it is
// stored, whether it is answered and how the error log ends.
void TestStationServices::receiveRules_data()
{
    QTest::addColumn<QString>("payload");
    QTest::addColumn<bool>("seePMs");
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QByteArray>("errorLog");

    const QByteArray away = "SavePM=1\r\nchkAutoReply=1\r\n";
    // The addressee is compared exactly, so q0abc is not Q0ABC. The message is neither shown,
    // stored nor answered, but the sound is still asked for.
    QTest::newRow("addressee in another case: sounds only")
        << QStringLiteral("q0abc\x1bhi\x1bQ9XYZ\r") << false << away << QString() << false << false << QByteArray();
    QTest::newRow("another station's PM")
        << QStringLiteral("Q1OTH\x1bhi\x1bQ9XYZ\r") << false << away << QString() << false << false << QByteArray();
    // With See PMs on, the addressee no longer matters: a message for Q1OTH is shown and even
    // answered. Storing is left out in this mode, also for our own messages, as the next row
    // shows.
    QTest::newRow("See PMs: another station's PM shown and answered, not stored")
        << QStringLiteral("Q1OTH\x1bhi\x1bQ9XYZ\r") << true << away << QStringLiteral("(PM) Q9XYZ> hi\n") << false
        << true << QByteArray();
    QTest::newRow("See PMs: own PM not stored either")
        << QStringLiteral("Q0ABC\x1bhi\x1bQ9XYZ\r") << true << away << QStringLiteral("(PM) Q9XYZ> hi\n") << false
        << true << QByteArray();
    QTest::newRow("SavePM 0: shown and answered, not stored")
        << QStringLiteral("Q0ABC\x1bhi\x1bQ9XYZ\r") << false << QByteArray("SavePM=0\r\nchkAutoReply=1\r\n")
        << QStringLiteral("(PM) Q9XYZ> hi\n") << false << true << QByteArray();
    // With neither setting present, a message is stored but not answered: a missing SavePM counts
    // as on and a missing chkAutoReply as off.
    QTest::newRow("SavePM absent: stored")
        << QStringLiteral("Q0ABC\x1bhi\x1bQ9XYZ\r") << false << QByteArray() << QStringLiteral("(PM) Q9XYZ> hi\n")
        << true << false << QByteArray();
    // The sender would be the third field, so reading it fails. The error comes before the message
    // is shown, stored or answered.
    QTest::newRow("two fields: sound and error log only")
        << QStringLiteral("Q0ABC\x1bhi\r") << false << away << QString() << false << false
        << QByteArray(" PM Received:  Subscript out of range\r\n");
    // The sender is the third field less its last character, which here is not a line end.
    QTest::newRow("fourth field ignored")
        << QStringLiteral("Q0ABC\x1bhi\x1bQ9XYZ\x1bmore\r") << false << away << QStringLiteral("(PM) Q9XY> hi\n")
        << true << true << QByteArray();
    QTest::newRow("rxtime stamps the view")
        << QStringLiteral("Q0ABC\x1bhi\x1bQ9XYZ\r") << false << QByteArray("rxtime=1\r\n") << QStringLiteral("TIME (PM) Q9XYZ> hi\n")
        << true << false << QByteArray();
}

void TestStationServices::receiveRules()
{
    QFETCH(QString, payload);
    QFETCH(bool, seePMs);
    QFETCH(QByteArray, settings);
    QFETCH(QString, shown);
    QFETCH(bool, stored);
    QFETCH(bool, answered);
    QFETCH(QByteArray, errorLog);
    // The sound is switched on in every row, so the check of the sound below applies to each of
    // them.
    RadioStation s(settings + "PlayNewPM=1\r\n");
    // Needs the station's program folder, so it comes after the fixture, and before the message
    // that should ask for the sound.
    const QString sound = markSound2();
    // The flag is captured by value, so the stored function does not refer to a local variable
    // that ends with this test.
    privateMessages().setSeeAllTest([seePMs] { return seePMs; });

    PMReceived(payload);

    QCOMPARE(shell::lastPlayedWave(), sound);
    QString view = s.view();
    // The time stamp changes from run to run, so it is replaced by a fixed word. A line that
    // starts with "(PM)" has nothing before it to match and stays as it is.
    view.replace(QRegularExpression(QStringLiteral("^\\S+ \\(PM\\)")), QStringLiteral("TIME (PM)"));
    QCOMPARE(view, shown);
    QCOMPARE(mailbox().size(), stored ? 1 : 0);
    const QByteArray reply = s.pty.read(answered ? 1000 : 200);
    // The row with the fourth field loses the last letter of the sender, so its answer goes to
    // Q9XY. The word "more" in the payload marks that row.
    const QByteArray sender = payload.contains(QStringLiteral("more")) ? "Q9XY" : "Q9XYZ";
    QCOMPARE(reply, answered ? "\x05" "6" + sender + "\x1bI am away\x1bQ0ABC\r" : QByteArray());
    // Rows without an expected error must not mention PM in the log at all; the others must end
    // with the exact text.
    if (errorLog.isEmpty())
        QVERIFY(!s.errorLog().contains("PM"));
    else
        QVERIFY2(s.errorLog().endsWith(errorLog), s.errorLog().constData());
    // The chat log is written exactly when something is shown, so a message that is not shown
    // leaves no trace there.
    QCOMPARE(s.chatLog().isEmpty(), shown.isEmpty());
}

void TestStationServices::autoReplyIsShownAndNeverAnswered_data()
{
    QTest::addColumn<bool>("rxtime");
    QTest::newRow("rxtime 0") << false;
    QTest::newRow("rxtime 1") << true;
}

void TestStationServices::autoReplyIsShownAndNeverAnswered()
{
    QFETCH(bool, rxtime);
    RadioStation s(rxtime ? "rxtime=1\r\n" : "");
    // Away switches automatic answers on, which makes the silence below meaningful. If an auto
    // reply were itself answered, two stations that are both away would go on answering each
    // other.
    mnuAway_Click();
    s.pty.read(1000);
    // One addressed here, one to another station and one in another letter case.
    QVERIFY(s.pty.write("\x05" "6Q0ABC\x1bgone fishing\x1bQ9XYZ\r"));
    QVERIFY(QTest::qWaitFor([&] { return s.view().contains(QStringLiteral("gone fishing")); }, 3000));
    // These go straight to the handler, so they are dealt with when the call returns and no
    // waiting is needed to know that nothing was shown.
    AutoReplyReceived(QStringLiteral("Q1OTH\x1bnot for us\x1bQ9XYZ\r"));
    AutoReplyReceived(QStringLiteral("q0abc\x1bnot for us\x1bQ9XYZ\r"));
    QCOMPARE(s.pty.read(300), QByteArray());
    QCOMPARE(mailbox(), QStringList());
    const QString view = s.view();
    if (rxtime) {
        // The pattern covers the view from start to end, so it also proves that the two replies
        // for other stations are missing.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\S+ \\(Auto Reply\\) Q9XYZ> gone fishing\n$")).match(view).hasMatch(),
                 qPrintable(view));
        // With the time stamp on, the chat log writes "(Auto reply)" with a small r, while the
        // view has a capital one. Without the stamp both use the capital.
        QVERIFY(QRegularExpression(QStringLiteral("^\\S+ \\(Auto reply\\) Q9XYZ> gone fishing\r\n$"))
                    .match(QString::fromUtf8(s.chatLog()))
                    .hasMatch());
    } else {
        QCOMPARE(view, QStringLiteral("(Auto Reply) Q9XYZ> gone fishing\n"));
        QVERIFY(s.chatLog().endsWith(" (Auto Reply) Q9XYZ> gone fishing\r\n"));
    }
}

void TestStationServices::queryAnsweredWithinFifteenSeconds()
{
    RadioStation s(RadioStation::Setup{QByteArray(), true, QStringLiteral("q0abc")});
    SetQueryReplyDelaySource([] { return 1; }); // the shortest wait instead of a random 1 to 15 seconds
    QElapsedTimer clock;
    QVERIFY(s.pty.write("\x05" "7Q9XYZ\r"));
    // The clock starts just after the query is written, perhaps a little later than the timer it
    // measures. That is why 900 is accepted for a wait of one second.
    clock.start();
    // The answer has 14 bytes: ENQ, the digit 8, five for Q9XYZ, ESC, five for Q0ABC and CR. The
    // limit lies above the 15500 allowed below, so a late answer is still read and reported with
    // its time.
    const QByteArray reply = s.pty.readExactly(14, 17000);
    const qint64 ms = clock.elapsed();
    QCOMPARE(reply, QByteArray("\x05" "8Q9XYZ\x1bQ0ABC\r"));
    QVERIFY2(ms >= 900 && ms <= 15500, qPrintable(QString::number(ms)));
    QVERIFY(!query().Timer1->isActive());
    // The asker is kept in strcallsign while the answer is waiting and is cleared once it has been
    // sent.
    QCOMPARE(core::radio().strcallsign, QString());
}

void TestStationServices::secondQueryReplacesTheAsker()
{
    RadioStation s(RadioStation::Setup{QByteArray(), true, QStringLiteral("q0abc")});
    QueryStations(QStringLiteral("Q1AAA\r"));
    QVERIFY(query().Timer1->isActive());
    // The second query does not queue behind the first. It takes its place, so Q1AAA gets no
    // answer.
    QueryStations(QStringLiteral("Q2BBB\r"));
    const int interval = query().Timer1->interval();
    // Whatever delay was drawn, it must be a whole number of seconds from 1 to 15.
    QVERIFY(interval % 1000 == 0 && interval >= 1000 && interval <= 15000);
    // Half a received line is put into the buffer to show that sending the answer empties it.
    RXBuffer() = QStringLiteral("half a li");
    // Calls the handler directly instead of waiting for the delay. It must also stop the timer, or
    // the same answer would go out again.
    Timer1_Timer();
    QCOMPARE(s.pty.read(1000), QByteArray("\x05" "8Q2BBB\x1bQ0ABC\r"));
    QCOMPARE(RXBuffer(), QString());
    QVERIFY(!query().Timer1->isActive());
    QCOMPARE(s.pty.read(300), QByteArray()); // one reply only
}

// Only an explicit 0 keeps the station silent; without the setting it answers as with 1.
void TestStationServices::queryRespond_data()
{
    QTest::addColumn<QByteArray>("setting");
    QTest::addColumn<bool>("answers");
    QTest::newRow("0") << QByteArray("QueryRespond=0\r\n") << false;
    QTest::newRow("absent") << QByteArray() << true;
    QTest::newRow("1") << QByteArray("QueryRespond=1\r\n") << true;
}

void TestStationServices::queryRespond()
{
    QFETCH(QByteArray, setting);
    QFETCH(bool, answers);
    RadioStation s(RadioStation::Setup{setting, true, QStringLiteral("q0abc")});
    QueryStations(QStringLiteral("Q9XYZ\r"));
    QCOMPARE(query().Timer1->isActive(), answers);
    // When the station answers, the asker is kept as received, with its CR. When it does not,
    // strcallsign still holds our own call sign, so the query has left no trace.
    QCOMPARE(core::radio().strcallsign, answers ? QStringLiteral("Q9XYZ\r") : QStringLiteral("Q0ABC"));
}

QTEST_MAIN(TestStationServices)
#include "test_station_services.moc"
