// setup.ini: the reader's and writer's rules, the defaults of converted keys and the protected passwords.
#include <QFile>
#include <QtTest>

#include "TestSupport.h"
#include "VbError.h"
#include "core/INI.h"
#include "core/Settings.h"
#include "forms/App.h"
#include "protect/Protect.h"

using testsupport::TempProgramFolder;

class TestIni : public QObject {
    Q_OBJECT
private slots:
    void read_data();
    void read();
    void write_data();
    void write();
    void firstReadCreatesEmptyFile();
    void readOnlyFileBecomesWritable();
    void defaultsApplyToMissingAndEmpty();
    void passwordRoundTrip();
    void plainPasswordReadsUnchanged();
    void unreadableKeyIsAnError();
    void writeToUnwritableFolderRaises();
};

void TestIni::read_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << QByteArray("[Default]\r\ncallsign=Q0ABC\r\n") << "Default" << "callsign" << "Q0ABC";
    QTest::newRow("header in capitals") << QByteArray("[DEFAULT]\r\ncallsign=Q0ABC\r\n") << "Default" << "callsign" << "Q0ABC";
    QTest::newRow("key in capitals") << QByteArray("[Default]\r\nCALLSIGN=Q0ABC\r\n") << "Default" << "callsign" << "Q0ABC";
    QTest::newRow("value keeps case and blanks") << QByteArray("[Default]\r\nx= a B \r\n") << "Default" << "x" << " a B ";
    QTest::newRow("blank before = matches nothing") << QByteArray("[Default]\r\nkey =1\r\n") << "Default" << "key" << "";
    QTest::newRow("first match wins") << QByteArray("[Default]\r\nk=1\r\nk=2\r\n") << "Default" << "k" << "1";
    QTest::newRow("other section") << QByteArray("[Email]\r\nk=1\r\n[Default]\r\nj=2\r\n") << "Default" << "k" << "";
    QTest::newRow("header with a blank is no header") << QByteArray("[Default] \r\nk=1\r\n") << "Default" << "k" << "";
    QTest::newRow("value with [ hides itself and below")
        << QByteArray("[Default]\r\na=x[y\r\nb=2\r\n[Default]\r\nc=3\r\n") << "Default" << "b" << "";
    QTest::newRow("repeated header switches on again")
        << QByteArray("[Default]\r\na=x[y\r\nb=2\r\n[Default]\r\nc=3\r\n") << "Default" << "c" << "3";
    QTest::newRow("prefix of a longer key") << QByteArray("[Default]\r\nsize2=9\r\nsize=4\r\n") << "Default" << "size" << "4";
    QTest::newRow("LF-only lines") << QByteArray("[Default]\nk=1\n") << "Default" << "k" << "1";
    QTest::newRow("value with =") << QByteArray("[Default]\r\nk=a=b\r\n") << "Default" << "k" << "a=b";
    QTest::newRow("utf-8") << QByteArray("[Default]\r\nk=caf\xc3\xa9\r\n") << "Default" << "k" << QString::fromUtf8("caf\xc3\xa9");
}

void TestIni::read()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    TempProgramFolder folder;
    folder.write(QStringLiteral("setup.ini"), file);
    QCOMPARE(INIread(iniPath(), section, key), expected);
}

void TestIni::write_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("empty file") << QByteArray() << "Default" << "callsign" << "Q0ABC"
                                << QByteArray("[Default]\r\ncallsign=Q0ABC\r\n");
    QTest::newRow("new key is first line of its section")
        << QByteArray("[Default]\r\na=1\r\n") << "Default" << "b" << "2" << QByteArray("[Default]\r\nb=2\r\na=1\r\n");
    QTest::newRow("existing key replaced in place")
        << QByteArray("[Default]\r\na=1\r\nb=2\r\nc=3\r\n") << "Default" << "b" << "X"
        << QByteArray("[Default]\r\na=1\r\nb=X\r\nc=3\r\n");
    QTest::newRow("key matched without regard to case keeps the caller's spelling")
        << QByteArray("[Default]\r\nCallSign=A\r\n") << "Default" << "callsign" << "B" << QByteArray("[Default]\r\ncallsign=B\r\n");
    QTest::newRow("missing section appended after one blank line")
        << QByteArray("[Default]\r\na=1\r\n") << "Email" << "pop3server" << "mail.example.org"
        << QByteArray("[Default]\r\na=1\r\n\r\n[Email]\r\npop3server=mail.example.org\r\n");
    QTest::newRow("key of a later section only")
        << QByteArray("[Default]\r\na=1\r\n[Email]\r\nk=1\r\n") << "Default" << "k" << "2"
        << QByteArray("[Default]\r\nk=2\r\na=1\r\n[Email]\r\nk=1\r\n");
    QTest::newRow("runs of blank lines shrink, ends trimmed")
        << QByteArray("\r\n\r\n[Default]\r\na=1\r\n\r\n\r\n\r\nb=2\r\n\r\n\r\n") << "Default" << "a" << "9"
        << QByteArray("[Default]\r\na=9\r\n\r\nb=2\r\n");
    QTest::newRow("header with a blank gets a second header")
        << QByteArray("[Default] \r\na=1\r\n") << "Default" << "a" << "2"
        << QByteArray("[Default] \r\na=1\r\n\r\n[Default]\r\na=2\r\n");
    QTest::newRow("section name as passed, capitals included")
        << QByteArray() << "EMAIL" << "Pop3Enable" << "1" << QByteArray("[EMAIL]\r\nPop3Enable=1\r\n");
    QTest::newRow("other lines stay")
        << QByteArray("; note\r\n[Default]\r\nunused=z\r\n") << "Default" << "unused" << "y"
        << QByteArray("; note\r\n[Default]\r\nunused=y\r\n");
    QTest::newRow("last line without line end is replaced")
        << QByteArray("[Default]\r\na=1") << "Default" << "a" << "2" << QByteArray("[Default]\r\na=2\r\n");
}

void TestIni::write()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    TempProgramFolder folder;
    folder.write(QStringLiteral("setup.ini"), before);
    INIwrite(iniPath(), section, key, value);
    QCOMPARE(folder.read(QStringLiteral("setup.ini")), after);
    QCOMPARE(INIread(iniPath(), section, key), value);
}

void TestIni::firstReadCreatesEmptyFile()
{
    TempProgramFolder folder;
    QVERIFY(!QFile::exists(iniPath()));
    QCOMPARE(INIread(iniPath(), QStringLiteral("Default"), QStringLiteral("callsign")), QString());
    QVERIFY(QFile::exists(iniPath()));
    QCOMPARE(QFileInfo(iniPath()).size(), 0);
}

void TestIni::readOnlyFileBecomesWritable()
{
    TempProgramFolder folder;
    folder.write(QStringLiteral("setup.ini"), "[Default]\r\na=1\r\n");
    QFile::setPermissions(iniPath(), QFileDevice::ReadOwner);
    INIread(iniPath(), QStringLiteral("Default"), QStringLiteral("a"));
    QVERIFY(QFileInfo(iniPath()).isWritable());
}

void TestIni::defaultsApplyToMissingAndEmpty()
{
    TempProgramFolder folder;
    folder.write(QStringLiteral("setup.ini"), "[Default]\r\nBackColour=\r\nTXcolour=255\r\n");
    QVERIFY(!SettingOrDefault(QStringLiteral("BackColour")).isEmpty());
    QVERIFY(!SettingOrDefault(QStringLiteral("size")).isEmpty());
    QCOMPARE(SettingOrDefault(QStringLiteral("TXcolour")), QStringLiteral("255"));
    QCOMPARE(Setting(QStringLiteral("size")), QString()); // INIread itself still returns empty text
}

void TestIni::passwordRoundTrip()
{
    TempProgramFolder folder;
    WritePassword(QStringLiteral("password"), QStringLiteral("s3cret=[x]"));
    const QByteArray file = folder.read(QStringLiteral("setup.ini"));
    QVERIFY(!file.contains("s3cret"));
    QCOMPARE(ReadPassword(QStringLiteral("password")), QStringLiteral("s3cret=[x]"));
    const QFileInfo key(protect::keyFilePath());
    QVERIFY(key.exists());
    QCOMPARE(key.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                                  | QFileDevice::WriteOther), QFileDevice::Permissions());
}

void TestIni::plainPasswordReadsUnchanged()
{
    TempProgramFolder folder;
    folder.write(QStringLiteral("setup.ini"), "[Default]\r\nMCSPASSWORD=hunter2\r\n");
    QCOMPARE(ReadPassword(QStringLiteral("MCSPASSWORD")), QStringLiteral("hunter2"));
}

void TestIni::unreadableKeyIsAnError()
{
    TempProgramFolder folder;
    WritePassword(QStringLiteral("pop3password"), QStringLiteral("pw"));
    // A damaged key file must not be replaced by a silent plain-text fall-back.
    QFile key(protect::keyFilePath());
    QVERIFY(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
    key.write("short");
    key.close();
    QVERIFY_THROWS_EXCEPTION(vb::VbError, ReadPassword(QStringLiteral("pop3password")));
}

void TestIni::writeToUnwritableFolderRaises()
{
    TempProgramFolder folder;
    app::setPath(folder.path() + QStringLiteral("/missing/folder"));
    QVERIFY_THROWS_EXCEPTION(vb::VbError, WriteSetting(QStringLiteral("a"), QStringLiteral("1")));
    app::setPath(folder.path());
}

QTEST_MAIN(TestIni)
#include "test_ini.moc"
