// The dispatch order as a plain function: where each received line goes, with no window behind it.
#include <QtTest>

#include "core/Routing.h"

using core::Route;
using core::RouteFlags;
using core::Step;

// Needed so that a Step can travel inside a QVariant, which is how addColumn and QFETCH carry it
// from a row to the test.
Q_DECLARE_METATYPE(Step)

namespace {

// Coded lines start with ENQ and a decimal code. The text after the code becomes the argument,
// with ESC between its fields.
const QString ENQ(QChar(5));
const QString ESC(QChar(27));

// The switches go by position and default to off, so flags(false, true) sets gps alone.
RouteFlags flags(bool mcsTracker = false, bool gps = false, bool regenNode = false, bool recent = false,
                 const QString& lastSent = QString())
{
    RouteFlags f;
    f.mcsTracker = mcsTracker;
    f.gps = gps;
    f.regenNode = regenNode;
    f.sentRecently = recent;
    f.lastSent = lastSent;
    return f;
}

} // namespace

class TestRouting : public QObject {
    Q_OBJECT
private slots:
    void route_data();
    void route();
};

void TestRouting::route_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<RouteFlags>("given");
    QTest::addColumn<Step>("step");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<bool>("heard"); // the heard list sees the line first

    const QString sentence = QStringLiteral("$GPGGA,123519,4807.038,N\r");
    QTest::newRow("tracker takes GGA anywhere") << "xx" + sentence << flags(true) << Step::Tracker << "xx" + sentence << false;
    QTest::newRow("tracker off: GGA is a chat line") << sentence << flags() << Step::ChatLine << sentence.chopped(1) << true;
    // Six letters and two blanks put the comma at the ninth character. The argument keeps its CR,
    // unlike that of a chat line.
    QTest::newRow("comma ninth: GPS message line") << "N0CALL  ,hi\r" << flags() << Step::GpsLine << "N0CALL  ,hi\r" << false;
    QTest::newRow("code 2") << ENQ + "2Q0GW" + ESC + "y\r" << flags() << Step::GatewayRespond << "Q0GW" + ESC + "y\r" << false;
    // Both CRs go, the inner one too: "Q0A", CR, "B", CR becomes "Q0AB".
    QTest::newRow("code 10 without CRs") << ENQ + "10Q0A\rB\r" << flags() << Step::RequestEmails << "Q0AB" << false;
    QTest::newRow("code 11") << ENQ + "11mail\r" << flags() << Step::EmailSave << "mail\r" << false;
    QTest::newRow("code 12") << ENQ + "12\r" << flags() << Step::InboxNoMessages << QString() << false;
    QTest::newRow("code 13") << ENQ + "13\r" << flags() << Step::InboxNewMessages << QString() << false;
    // Two-digit codes win over code 1, so this is code 12 and not code 1 with the argument
    // "2E0AB".
    QTest::newRow("code 1 beginning 2 is 12") << ENQ + "12E0AB\r" << flags() << Step::InboxNoMessages << QString() << false;
    QTest::newRow("code 7") << ENQ + "7Q0ABC\r" << flags() << Step::QueryStations << "Q0ABC\r" << false;
    QTest::newRow("code 8") << ENQ + "8Q0ABC" + ESC + "Q1\r" << flags() << Step::QueryResponse << "Q0ABC" + ESC + "Q1\r" << false;
    QTest::newRow("NMEA filter") << "$GPRMC,1\r" << flags(false, true) << Step::NmeaDropped << QString() << false;
    // The first ten characters are "123456$GPR", which cut the sentence name short, so the filter
    // lets the line through.
    QTest::newRow("NMEA filter looks at ten characters") << "123456$GPRMC\r" << flags(false, true) << Step::ChatLine
                                                         << "123456$GPRMC" << true;
    QTest::newRow("code 1 after the heard list") << ENQ + "1Q0GW\r" << flags() << Step::GatewayPing << "Q0GW\r" << true;
    QTest::newRow("code 5") << ENQ + "5Q0A" + ESC + "hi" + ESC + "Q1\r" << flags() << Step::PMReceived
                            << "Q0A" + ESC + "hi" + ESC + "Q1\r" << true;
    QTest::newRow("code 6") << ENQ + "6Q0A\r" << flags() << Step::AutoReplyReceived << "Q0A\r" << true;
    // The line equals lastSent with its CR included, and sentRecently is set. The heard list still
    // gets it.
    QTest::newRow("own echo dropped") << "Q0ABC> hello\r" << flags(false, false, true, true, "Q0ABC> hello\r")
                                      << Step::EchoDropped << QString() << true;
    QTest::newRow("echo filter needs a recent send") << "Q0ABC> hello\r" << flags(false, false, true, false, "Q0ABC> hello\r")
                                                     << Step::ChatLine << "Q0ABC> hello" << true;
    QTest::newRow("relay frame whole") << ESC + "Q0GW" + ESC + "x\r" << flags() << Step::ProcessEmail << ESC + "Q0GW" + ESC + "x\r"
                                       << true;
    QTest::newRow("lone CR") << "\r" << flags() << Step::Empty << QString() << true;
    QTest::newRow("blanks and tabs dropped") << " \t \r" << flags() << Step::Dropped << QString() << true;
    // The CR in front moves the comma to the tenth character, so the GPS step misses it. With the
    // CR gone the comma is ninth again, and the line is dropped instead of shown as chat.
    QTest::newRow("GPS line behind a CR dropped") << "\rN0CALL  ,hi\r" << flags() << Step::Dropped << QString() << true;
    QTest::newRow("CR LF keeps its LF") << "Q1> hi\r\n" << flags() << Step::ChatLine << "Q1> hi\n" << true;
    // Every CR is taken out of a chat line, not just the last, so the two texts run together.
    QTest::newRow("two lines in one chunk joined") << "Q1> a\rQ2> b\r" << flags() << Step::ChatLine << "Q1> aQ2> b" << true;
}

void TestRouting::route()
{
    QFETCH(QString, line);
    QFETCH(RouteFlags, given);
    QFETCH(Step, step);
    QFETCH(QString, argument);
    QFETCH(bool, heard);
    const Route r = core::RouteLine(line, given);
    QCOMPARE(r.step, step);
    QCOMPARE(r.argument, argument);
    QCOMPARE(r.heardList, heard);
    // heardText loses just its last character, whatever that is: "Q1> hi", CR, LF keeps its CR
    // there, while the chat argument keeps the LF.
    if (heard)
        QCOMPARE(r.heardText, line.chopped(1));
}

QTEST_MAIN(TestRouting)
#include "test_routing.moc"
