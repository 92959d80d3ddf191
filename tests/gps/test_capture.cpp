// Position capture through the radio link on a pseudo-terminal, with no window: a tracker sentence and
// the chat lines right behind it are handled one after the other, in the order they came, however
// the reads fall.
#include <QtTest>

#include "RadioStation.h"
#include "gps/PositionCapture.h"

using namespace core;

namespace {

const QByteArray kSentence = "$GPGGA,123519.00,3512.3456,S,13845.6789,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n";

} // namespace

class TestCapture : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { setDispatchWatcher({}); }
    void sentenceThenChatLines_data();
    void sentenceThenChatLines();
};

void TestCapture::sentenceThenChatLines_data()
{
    QTest::addColumn<QList<QByteArray>>("writes");
    const QByteArray one = "Q1XYZ> one\r";
    const QByteArray two = "Q2XYZ> two\r";
    QTest::newRow("one read") << QList<QByteArray>{kSentence + one + two};
    QTest::newRow("separate reads") << QList<QByteArray>{kSentence, one, two};
    QTest::newRow("sentence split, lines together") << QList<QByteArray>{kSentence.left(30), kSentence.mid(30) + one + two};
}

void TestCapture::sentenceThenChatLines()
{
    QFETCH(QList<QByteArray>, writes);
    RadioStation s("MCSTracker=1\r\n");
    QStringList calls;
    setDispatchWatcher([&calls](const QString& handler, const QString& argument) {
        if (handler == QLatin1String("NmeaDecode") || handler == QLatin1String("HeardList"))
            calls << handler + QLatin1Char(' ') + argument.trimmed().left(12);
    });
    for (const QByteArray& bytes : writes) {
        QVERIFY(s.pty.write(bytes));
        QTest::qWait(50); // each write its own read
    }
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
