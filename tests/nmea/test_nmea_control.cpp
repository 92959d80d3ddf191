#include <QtTest>
class TestNmeaControl : public QObject { Q_OBJECT };
QTEST_MAIN(TestNmeaControl)
#include "test_nmea_control.moc"
