// The inbox store with no window: mail delivered over the air is kept only for this station, broken
// deliveries and a locked database are reported and lose nothing stored, and the gateway's notices
// from the air are handed on.
#include <QtTest>

#include "DataFaults.h"
#include "InboxRows.h"
#include "RadioStation.h"
#include "data/Data.h"
#include "mailgw/Inbox.h"

using namespace mailgw;
using namespace inboxtest;

namespace {

// What the store tells the inbox window while it lives.
struct StoreReports {
    int populated = 0;  // list reloads asked for
    QStringList notices; // the window's notice
    QStringList messages; // message boxes
    // Context object of the connections below. InboxStore is a single instance that outlives a
    // test, and when scope is destroyed Qt drops the connections, so no lambda writes into a
    // StoreReports that is gone. As the last member it is destroyed first, while the lists still
    // exist.
    QObject scope;
    // The lambdas run inside the emitting call when all is on one thread, so after a direct
    // EmailSave the reports can be read without waiting.
    StoreReports()
    {
        InboxStore& store = InboxStore::instance();
        QObject::connect(&store, &InboxStore::populate, &scope, [this] { ++populated; });
        QObject::connect(&store, &InboxStore::notice, &scope, [this](const QString& text) { notices << text; });
        QObject::connect(&store, &InboxStore::message, &scope, [this](const QString& text) { messages << text; });
    }
};

} // namespace

class TestInboxStore : public QObject {
    Q_OBJECT
private slots:
    void savesOnlyMailForThisStation_data();
    void savesOnlyMailForThisStation();
    void brokenDeliveriesAreReported_data();
    void brokenDeliveriesAreReported();
    void lockedDatabaseIsReportedNotLost();
    void noticesFromTheAir_data();
    void noticesFromTheAir();
};

void TestInboxStore::savesOnlyMailForThisStation_data()
{
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("saved");
    QTest::newRow("own callsign") << QStringLiteral("Q0ABC") << true;
    // The callsign is compared case-sensitively: q0abc is not taken as Q0ABC, and the mail is
    // dropped without an error.
    QTest::newRow("own callsign in lower case") << QStringLiteral("q0abc") << false;
    QTest::newRow("another station") << QStringLiteral("Q9XYZ") << false;
}

void TestInboxStore::savesOnlyMailForThisStation()
{
    QFETCH(QString, to);
    QFETCH(bool, saved);
    RadioStation s;
    StoreReports reports;
    QVERIFY(s.pty.write(("\x05" "11" + delivery(to, QStringLiteral("Hi"), QStringLiteral("one\atwo\athree"))).toLatin1()));
    // Either way the list is refreshed.
    QTRY_COMPARE(reports.populated, 1);
    const QList<Row> rows = stored();
    QCOMPARE(rows.size(), saved ? 1 : 0);
    if (saved) {
        QCOMPARE(rows[0].from, QStringLiteral("a@example.org"));
        QCOMPARE(rows[0].subject, QStringLiteral("Hi"));
        QCOMPARE(rows[0].body, QStringLiteral("one\ntwo\nthree"));
        QCOMPARE(rows[0].time, QStringLiteral("1/12/2026 10:00:00"));
    }
    QCOMPARE(reports.messages, QStringList());
    QVERIFY(s.failed.isEmpty());
}

void TestInboxStore::brokenDeliveriesAreReported_data()
{
    QTest::addColumn<QString>("payload");
    QTest::addColumn<QString>("message");
    // Only callsign, sender and subject are there, while a full delivery has five fields; body and
    // date are missing.
    QTest::newRow("too few fields") << QStringLiteral("Q0ABC\x1b" "a@b\x1bsubject\r")
                                    << QStringLiteral("Email Save Error: Subscript out of range");
    // All five fields are there, but nothing follows the last ESC, so the failure comes from the
    // empty date and not from the field count.
    QTest::newRow("empty date") << QStringLiteral("Q0ABC\x1b" "a@b\x1bsubject\x1b" "body\x1b")
                                << QStringLiteral("Email Save Error: Invalid procedure call or argument");
}

void TestInboxStore::brokenDeliveriesAreReported()
{
    QFETCH(QString, payload);
    QFETCH(QString, message);
    RadioStation s;
    StoreReports reports;
    EmailSave(payload);
    QCOMPARE(reports.messages, QStringList{message});
    QCOMPARE(stored().size(), 0);
    QVERIFY(s.errorLog().contains("Email Inbox Save: "));
    // mid(18) cuts off "Email Save Error: ", which is 18 characters long, so the first row leaves
    // "Subscript out of range". The sender is named even though the delivery was not stored.
    QCOMPARE(s.status.last(), QStringLiteral("Email from a@b could not be saved: ") + message.mid(18));
}

void TestInboxStore::lockedDatabaseIsReportedNotLost()
{
    RadioStation s;
    StoreReports reports;
    {
        testsupport::DatabaseLock lock;
        QVERIFY(lock.isLocked());
        // The delivery itself is complete, so the lock alone makes the save fail. It must be
        // reported once to the window, and also in the status line and the error log.
        EmailSave(delivery(QStringLiteral("Q0ABC"), QStringLiteral("Hi")));
    }
    QCOMPARE(reports.messages.size(), 1);
    QVERIFY(reports.messages[0].startsWith(QStringLiteral("Email Save Error: ")));
    QVERIFY(s.status.last().startsWith(QStringLiteral("Email from a@example.org could not be saved")));
    QVERIFY(s.errorLog().contains("Email Inbox Save: "));
    QCOMPARE(stored().size(), 0);
}

void TestInboxStore::noticesFromTheAir_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("notice");
    QTest::newRow("12") << QByteArray("\x05" "12\r") << QStringLiteral("There are no messages!");
    QTest::newRow("13") << QByteArray("\x05" "13\r") << QStringLiteral("You have new messages!");
}

void TestInboxStore::noticesFromTheAir()
{
    QFETCH(QByteArray, frame);
    QFETCH(QString, notice);
    RadioStation s;
    StoreReports reports;
    QVERIFY(s.pty.write(frame));
    QTRY_COMPARE(reports.notices, QStringList{notice});
    // A notice changes no stored mail and so asks for no reload. This is checked after the notice
    // has arrived, when a reload would have been counted.
    QCOMPARE(reports.populated, 0);
}

QTEST_MAIN(TestInboxStore)
#include "test_inbox_store.moc"
