// Fields that a station copies from a received frame into the frame it transmits in answer: a field
// holding CR, LF, ENQ or ESC must not end the answer early or start a frame of its own on the air in
// this station's name, and a clean field goes out as it always did.
#include <QtTest>

#include "StationFixture.h"
#include "core/FrameChars.h"
#include "core/Receive.h"
#include "station/Query.h"

namespace {

const QByteArray Clean = "K1ABC";
// A sender that would make the answering station transmit a query frame as its next line.
const QByteArray Hostile = "K1ABC\r\n\x05" "7QRY9";
const QByteArray Cleaned = "K1ABC7QRY9";

} // namespace

class TestAirFields : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { testsupport::unloadAllForms(); }

    void fieldForAir_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("onAir");
        QTest::newRow("clean") << "K1ABC/P hello" << "K1ABC/P hello";
        QTest::newRow("CR, LF, ENQ and ESC dropped") << "a\rb\nc\x05" "d\x1b" "e" << "abcde";
        QTest::newRow("other control characters kept") << "a\tb\x07" "c" << "a\tb\x07" "c";
        QTest::newRow("non-ASCII kept") << QStringLiteral(u"caf\u00e9") << QStringLiteral(u"caf\u00e9");
    }

    void fieldForAir()
    {
        QFETCH(QString, field);
        QFETCH(QString, onAir);
        QCOMPARE(core::FieldForAir(field), onAir);
    }

    // Each station that answers a received frame with a field of it, fed the frame as the radio hands
    // it over (%1 stands for the sender's field); the answer on the air, %1 its field as sent.
    void answersCarryNoControlCharacters_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<QByteArray>("answer");
        const QByteArray relayFrame = "\x1bQ0ABC\x1b" "friend@example.org\x1bhello\x1b%1\x1bsubject\x1bk1abc@example.net\r";
        const QByteArray pm = "\x05" "5Q0ABC\x1bhello\x1b%1\r";
        const QByteArray ping = "\x05" "1Q0ABC\x1b%1\r";
        const QByteArray query = "\x05" "7%1\r";
        const struct {
            const char* name;
            QByteArray settings, received, answer;
        } repliers[] = {
            {"relay reply", "relay=1\r\n", relayFrame, "Q0ABC> ** Auto Reply ** Email received from %1 please wait!\r"},
            {"PM auto reply", "chkAutoReply=1\r\nAutoReplyText=Away\r\n", pm, "\x05" "6%1\x1b" "Away\x1bQ0ABC\r"},
            {"gateway check reply", "relay=1\r\n", ping, "\x05" "2y\x1bQ0ABC\x1b%1\r"},
            {"query reply", "QueryRespond=1\r\n", query, "\x05" "8%1\x1bQ0ABC\r"},
        };
        for (const auto& r : repliers) {
            QTest::addRow("%s, clean sender", r.name)
                << r.settings << QByteArray(r.received).replace("%1", Clean) << QByteArray(r.answer).replace("%1", Clean);
            QTest::addRow("%s, hostile sender", r.name)
                << r.settings << QByteArray(r.received).replace("%1", Hostile) << QByteArray(r.answer).replace("%1", Cleaned);
        }
    }

    void answersCarryNoControlCharacters()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QByteArray, received);
        QFETCH(QByteArray, answer);
        Station s(settings);
        station::SetQueryReplyDelaySource([] { return 0; });
        core::HandleInput(QString::fromLatin1(received));
        const QByteArray air = s.pty.readExactly(answer.size(), 10000);
        QVERIFY2(air.startsWith(answer), air.toPercentEncoding(" >*!/@").constData());
    }
};

QTEST_MAIN(TestAirFields)
#include "test_air_fields.moc"
