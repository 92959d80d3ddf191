// The gateway check with no window, the test playing both stations on the pseudo-terminal: a gateway
// answers a ping naming it, whatever its relay setting says, and the asking station is told the
// answer; pings and answers for others and broken frames are not answered.
#include <QtTest>

#include "RadioStation.h"
#include "core/Receive.h"
#include "mailgw/GatewayCheck.h"

using namespace mailgw;

namespace {

// What the gateway check reports while it lives.
struct CheckReports {
    QStringList status; // answers to this station's ping
    QStringList failed; // pings addressed here that could not be answered
    QObject scope;
    CheckReports()
    {
        GatewayCheck& check = GatewayCheck::instance();
        QObject::connect(&check, &GatewayCheck::status, &scope, [this](const QString& text) { status << text; });
        QObject::connect(&check, &GatewayCheck::failed, &scope, [this](const QString& text) { failed << text; });
    }
};

// The handlers the station's dispatcher calls (made after the station).
struct Dispatched {
    QStringList handlers;
    Dispatched() { core::setDispatchWatcher([this](const QString& handler, const QString&) { handlers << handler; }); }
    bool waitFor(const QString& handler) const
    {
        return QTest::qWaitFor([&] { return handlers.contains(handler); }, 3000);
    }
};

} // namespace

class TestGatewayCheck : public QObject {
    Q_OBJECT
private slots:
    void bothRoles_data();
    void bothRoles();
    void answersOnlyItsOwnName();
    void brokenFrames();
};

void TestGatewayCheck::bothRoles_data()
{
    QTest::addColumn<QByteArray>("relay");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("shown");
    QTest::newRow("relay on") << QByteArray("relay=1\r\n") << QByteArray("\x05" "2y\x1bQ1GW\x1bQ0ABC\r")
                              << QStringLiteral("Email Gateway On");
    QTest::newRow("relay off") << QByteArray("relay=0\r\n") << QByteArray("\x05" "2n\x1bQ1GW\x1bQ0ABC\r")
                               << QStringLiteral("Email Gateway Off");
    QTest::newRow("relay missing") << QByteArray() << QByteArray("\x05" "2\x1bQ1GW\x1bQ0ABC\r") << QString();
}

void TestGatewayCheck::bothRoles()
{
    QFETCH(QByteArray, relay);
    QFETCH(QByteArray, reply);
    QFETCH(QString, shown);
    RadioStation s(RadioStation::Setup{relay, true, QStringLiteral("Q1GW")});
    CheckReports reports;
    const QByteArray request("\x05" "1Q1GW\x1bQ0ABC\r");
    QCOMPARE(GatewayPingRequest(QStringLiteral("Q1GW"), QStringLiteral("Q0ABC")).toLatin1(), request);

    // The gateway hears the request and answers, whatever its relay setting.
    QVERIFY(s.pty.write(request));
    QCOMPARE(s.pty.read(1000), reply);
    QCOMPARE(core::radio().strDataToBeSent, QString::fromLatin1(reply));

    // The asking station hears the answer and reports it.
    core::radio().setCallsign(QStringLiteral("Q0ABC"));
    QVERIFY(s.pty.write(reply));
    QTRY_COMPARE(reports.status, QStringList{shown});
    QCOMPARE(s.pty.read(300), QByteArray());
    QCOMPARE(reports.failed, QStringList());
}

void TestGatewayCheck::answersOnlyItsOwnName()
{
    RadioStation s("relay=1\r\n");
    CheckReports reports;
    Dispatched dispatched;
    // Another gateway's ping, this station's name in another case, and an answer to another station.
    const QList<QPair<QByteArray, QString>> frames{{"\x05" "1Q1GW\x1bQ9XYZ\r", QStringLiteral("GatewayPing")},
                                                  {"\x05" "1q0abc\x1bQ9XYZ\r", QStringLiteral("GatewayPing")},
                                                  {"\x05" "2y\x1bQ1GW\x1bQ9XYZ\r", QStringLiteral("GatewayRespond")}};
    for (const auto& [frame, handler] : frames) {
        dispatched.handlers.clear();
        QVERIFY(s.pty.write(frame));
        QVERIFY(dispatched.waitFor(handler));
    }
    QCOMPARE(s.pty.read(300), QByteArray());
    QCOMPARE(reports.status, QStringList());
    QCOMPARE(reports.failed, QStringList());
}

void TestGatewayCheck::brokenFrames()
{
    RadioStation s("relay=1\r\n");
    CheckReports reports;
    GatewayRespond(QStringLiteral("y\x1bQ1GW\r"));
    GatewayPing(QStringLiteral("Q0ABC"));
    QCOMPARE(s.pty.read(300), QByteArray());
    QCOMPARE(reports.status, QStringList());
    QCOMPARE(reports.failed, QStringList{QStringLiteral("Subscript out of range")});
    const QByteArray log = s.errorLog();
    QVERIFY2(log.contains(" Gateway Response Subscript out of range : Source: Kestrune\r\n"), log.constData());
    QVERIFY2(log.contains(" Gateway Ping:  Subscript out of range\r\n"), log.constData());
}

QTEST_MAIN(TestGatewayCheck)
#include "test_gateway_check.moc"
