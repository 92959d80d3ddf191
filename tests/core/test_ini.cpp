// setup.ini: the reader's and writer's rules, the defaults of converted keys and the protected passwords.
#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>
#include <QtTest>

#include "BaseSupport.h"
#include "VbError.h"
#include "ini/INI.h"
#include "core/SettingsStore.h"
#include "program/App.h"
#include "protect/Protect.h"

using namespace core;

using testsupport::ProgramFolder;

// Checks the setup.ini layer from raw bytes up to declared keys: a test builds a ProgramFolder,
// puts a setup.ini into it, calls the reader or writer, and compares the returned text or the
// bytes left on disk. The lower tests pass iniPath(), section and key to INIread and INIwrite; the
// later ones go through Setting, WriteSetting, ReadPassword and the SettingKey declarations, which
// must agree with the same file. iniPath() follows the program folder in force, so the folder
// object has to exist before a path is taken. The slots ending in _data fill a table, and Qt Test
// runs the slot of the same name once for each row. The parse counter, the settle margin and the
// program path outlive a single test, so tests compare differences or set them again.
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
    void unchangedFileIsParsedOnce();
    void handEditSeenAtOnce_data();
    void handEditSeenAtOnce();
    void declaredKeysFollowTheFileInAndOutOfBatches();
    void passwordKeysAlwaysStoredProtected_data();
    void passwordKeysAlwaysStoredProtected();
    void plainPasswordProtectedAtFirstRead();
    void keyFileOpenToOthersIsRefused();
    void declaredKeysAreDistinct();
    void optionsOrders();
    void declaredKeyWritesItsSection_data();
    void declaredKeyWritesItsSection();
};

// Each row holds a whole file, the lookup and the text expected. A lookup without a match expects
// empty text, so at this level a missing key and an empty value look the same.
void TestIni::read_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << QByteArray("[Default]\r\ncallsign=Q0ABC\r\n") << "Default" << "callsign" << "Q0ABC";
    QTest::newRow("header in capitals") << QByteArray("[DEFAULT]\r\ncallsign=Q0ABC\r\n") << "Default" << "callsign" << "Q0ABC";
    QTest::newRow("key in capitals") << QByteArray("[Default]\r\nCALLSIGN=Q0ABC\r\n") << "Default" << "callsign" << "Q0ABC";
    // Only the line end is cut off: the value is the five characters from behind the = up to the
    // CR, both outer blanks included.
    QTest::newRow("value keeps case and blanks") << QByteArray("[Default]\r\nx= a B \r\n") << "Default" << "x" << " a B ";
    // The name compared is everything before the =, here "key" plus a blank, which is not "key".
    QTest::newRow("blank before = matches nothing") << QByteArray("[Default]\r\nkey =1\r\n") << "Default" << "key" << "";
    QTest::newRow("first match wins") << QByteArray("[Default]\r\nk=1\r\nk=2\r\n") << "Default" << "k" << "1";
    QTest::newRow("other section") << QByteArray("[Email]\r\nk=1\r\n[Default]\r\nj=2\r\n") << "Default" << "k" << "";
    // A header has to fill its line. "[Default] " with the trailing blank opens no section, so k=1
    // below it belongs to nothing.
    QTest::newRow("header with a blank is no header") << QByteArray("[Default] \r\nk=1\r\n") << "Default" << "k" << "";
    // A [ inside a value ends the section for reading: the line a=x[y turns Default off, so b=2 is
    // not found although it stands below the header.
    QTest::newRow("value with [ hides itself and below")
        << QByteArray("[Default]\r\na=x[y\r\nb=2\r\n[Default]\r\nc=3\r\n") << "Default" << "b" << "";
    // The same file as in the row above; the second [Default] turns the section on again, so c=3
    // is found where b=2 was not.
    QTest::newRow("repeated header switches on again")
        << QByteArray("[Default]\r\na=x[y\r\nb=2\r\n[Default]\r\nc=3\r\n") << "Default" << "c" << "3";
    // The name must match up to the =. A comparison of the first four letters alone would stop at
    // size2=9 and return the wrong value.
    QTest::newRow("prefix of a longer key") << QByteArray("[Default]\r\nsize2=9\r\nsize=4\r\n") << "Default" << "size" << "4";
    QTest::newRow("LF-only lines") << QByteArray("[Default]\nk=1\n") << "Default" << "k" << "1";
    // The first = separates key and value; later ones belong to the value, so k=a=b gives "a=b".
    QTest::newRow("value with =") << QByteArray("[Default]\r\nk=a=b\r\n") << "Default" << "k" << "a=b";
    QTest::newRow("utf-8") << QByteArray("[Default]\r\nk=caf\xc3\xa9\r\n") << "Default" << "k" << QString::fromUtf8("caf\xc3\xa9");
    // A line that is not valid UTF-8 is Windows-1252, the code page of the Windows program's files.
    QTest::newRow("windows-1252") << "[Default]\r\n" + testsupport::Windows1252Line << "Default" << "bHeader"
                                  << QStringLiteral(u"Caf\u00e9 \u20ac cp1252");
    // The encoding is chosen line by line. Line a has lone E9 bytes and is not valid UTF-8, line b
    // is; decoding the whole file in one encoding would garble one of the two.
    QTest::newRow("windows-1252 beside utf-8")
        << QByteArray("[Default]\r\na=\xe9t\xe9\r\nb=\xc3\xa9t\xc3\xa9\r\n") << "Default" << "b" << QStringLiteral(u"\u00e9t\u00e9");
    QTest::newRow("windows-1252 key line under a utf-8 one")
        << QByteArray("[Default]\r\na=\xe9t\xe9\r\nb=\xc3\xa9t\xc3\xa9\r\n") << "Default" << "a" << QStringLiteral(u"\u00e9t\u00e9");
    // C3 opens a two-byte UTF-8 sequence, but the line ends there. That makes the line invalid
    // UTF-8, so C3 is read by the code page as U+00C3.
    QTest::newRow("cut utf-8 sequence") << QByteArray("[Default]\r\nk=caf\xc3\r\n") << "Default" << "k" << QStringLiteral(u"caf\u00c3");
    // 0x81 has no character in the code page and comes through as U+0081, while 0x9F beside it is
    // translated to U+0178.
    QTest::newRow("byte the code page leaves unassigned")
        << QByteArray("[Default]\r\nk=\x81\x9f\r\n") << "Default" << "k" << QStringLiteral(u"\u0081\u0178");
    // The header's C9 is a capital E with acute and the caller asks for the small one, so the
    // header must be decoded first and then compared without regard to case, beyond ASCII too.
    QTest::newRow("windows-1252 header") << QByteArray("[CAF\xc9]\r\nk=1\r\n") << QStringLiteral(u"caf\u00e9") << "k" << "1";
}

void TestIni::read()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    // The folder is built before iniPath() is called, since the path must already lead to this
    // row's file.
    ProgramFolder folder;
    folder.write(QStringLiteral("setup.ini"), file);
    QCOMPARE(INIread(iniPath(), section, key), expected);
}

// Each row gives the complete file before and after, so a change to a line the write should leave
// alone fails as well. The lines come out ended by CR LF, whatever ended them before.
void TestIni::write_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("empty file") << QByteArray() << "Default" << "callsign" << "Q0ABC"
                                << QByteArray("[Default]\r\ncallsign=Q0ABC\r\n");
    // A new key goes directly below the header and not at the section's end: b=2 lands above the
    // older a=1.
    QTest::newRow("new key is first line of its section")
        << QByteArray("[Default]\r\na=1\r\n") << "Default" << "b" << "2" << QByteArray("[Default]\r\nb=2\r\na=1\r\n");
    QTest::newRow("existing key replaced in place")
        << QByteArray("[Default]\r\na=1\r\nb=2\r\nc=3\r\n") << "Default" << "b" << "X"
        << QByteArray("[Default]\r\na=1\r\nb=X\r\nc=3\r\n");
    // The whole line is replaced, not just the part behind the =, so CallSign=A becomes
    // callsign=B.
    QTest::newRow("key matched without regard to case keeps the caller's spelling")
        << QByteArray("[Default]\r\nCallSign=A\r\n") << "Default" << "callsign" << "B" << QByteArray("[Default]\r\ncallsign=B\r\n");
    QTest::newRow("missing section appended after one blank line")
        << QByteArray("[Default]\r\na=1\r\n") << "Email" << "pop3server" << "mail.example.org"
        << QByteArray("[Default]\r\na=1\r\n\r\n[Email]\r\npop3server=mail.example.org\r\n");
    // The search for an existing key stops at the next header. The k=1 under [Email] must stay,
    // and Default gets a k line of its own.
    QTest::newRow("key of a later section only")
        << QByteArray("[Default]\r\na=1\r\n[Email]\r\nk=1\r\n") << "Default" << "k" << "2"
        << QByteArray("[Default]\r\nk=2\r\na=1\r\n[Email]\r\nk=1\r\n");
    // Blank lines at the start and the end disappear, and the three between a and b shrink to one.
    // This happens although the write itself concerns only key a.
    QTest::newRow("runs of blank lines shrink, ends trimmed")
        << QByteArray("\r\n\r\n[Default]\r\na=1\r\n\r\n\r\n\r\nb=2\r\n\r\n\r\n") << "Default" << "a" << "9"
        << QByteArray("[Default]\r\na=9\r\n\r\nb=2\r\n");
    // The writer judges headers as the reader does. "[Default] " is none, so a section is
    // appended; writing under the old line would leave a value INIread could not find.
    QTest::newRow("header with a blank gets a second header")
        << QByteArray("[Default] \r\na=1\r\n") << "Default" << "a" << "2"
        << QByteArray("[Default] \r\na=1\r\n\r\n[Default]\r\na=2\r\n");
    QTest::newRow("section name as passed, capitals included")
        << QByteArray() << "EMAIL" << "Pop3Enable" << "1" << QByteArray("[EMAIL]\r\nPop3Enable=1\r\n");
    QTest::newRow("other lines stay")
        << QByteArray("; note\r\n[Default]\r\nunused=z\r\n") << "Default" << "unused" << "y"
        << QByteArray("; note\r\n[Default]\r\nunused=y\r\n");
    // The final line counts even without a line end. Missing it would add a second a= line instead
    // of replacing the first.
    QTest::newRow("last line without line end is replaced")
        << QByteArray("[Default]\r\na=1") << "Default" << "a" << "2" << QByteArray("[Default]\r\na=2\r\n");
    // A hand-edited file with other line ends: the writer finds what the reader finds.
    QTest::newRow("LF-only lines: key replaced in place")
        << QByteArray("[Default]\na=1\nb=2\n") << "Default" << "a" << "9" << QByteArray("[Default]\r\na=9\r\nb=2\r\n");
    // A lone CR separates lines too. Taken as one long line, this file would show no [Ports]
    // header and get a second one.
    QTest::newRow("CR-only lines: new key under its header")
        << QByteArray("[Ports]\rcom1=/dev/a\r") << "Ports" << "com3" << "/dev/b"
        << QByteArray("[Ports]\r\ncom3=/dev/b\r\ncom1=/dev/a\r\n");
    // The header is the unfinished last line here, so it needs its own line end before the new key
    // can follow.
    QTest::newRow("header as last line without line end")
        << QByteArray("[Default]") << "Default" << "a" << "1" << QByteArray("[Default]\r\na=1\r\n");
    // Lines the write does not touch keep their bytes, whatever their code page; the written line is UTF-8.
    const QByteArray cp1252 = testsupport::Windows1252Line;
    QTest::newRow("windows-1252 line kept: other key replaced")
        << "[Default]\r\n" + cp1252 + "callsign=A\r\n" << "Default" << "callsign" << "B"
        << "[Default]\r\n" + cp1252 + "callsign=B\r\n";
    QTest::newRow("windows-1252 line kept: new key")
        << "[Default]\r\n" + cp1252 << "Default" << "callsign" << "B" << "[Default]\r\ncallsign=B\r\n" + cp1252;
    // The blank line and the new section go behind the kept bytes; the old line must not be
    // converted just because the file grows.
    QTest::newRow("windows-1252 line kept: new section")
        << "[Default]\r\n" + cp1252 << "Email" << "pop3enable" << "1"
        << "[Default]\r\n" + cp1252 + "\r\n[Email]\r\npop3enable=1\r\n";
    // The line end changes from LF to CR LF, yet the byte E9 in the same line stays: line ends are
    // made uniform, the text is not re-encoded.
    QTest::newRow("windows-1252 line kept: LF-only file")
        << QByteArray("[Default]\nbHeader=\xe9\n") << "Default" << "a" << "1" << QByteArray("[Default]\r\na=1\r\nbHeader=\xe9\r\n");
    // bHeader2 must not replace bHeader, of which it is a longer form. The value has a character
    // outside the code page, so only a Unicode encoding can hold it.
    QTest::newRow("non-ASCII value written as UTF-8")
        << "[Default]\r\n" + cp1252 << "Default" << "bHeader2" << QStringLiteral(u"\u00e9t\u00e9 \u20ac \u65e5")
        << "[Default]\r\nbHeader2=\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xe6\x97\xa5\r\n" + cp1252;
    // Replacing the line drops its old bytes, so the result holds C3 A9 where the code page would
    // have a single E9.
    QTest::newRow("windows-1252 line rewritten as UTF-8")
        << "[Default]\r\n" + cp1252 << "Default" << "bHeader" << QStringLiteral(u"Caf\u00e9")
        << QByteArray("[Default]\r\nbHeader=Caf\xc3\xa9\r\n");
    // The header is found by its decoded text but kept as the byte C9; only the k line below it is
    // replaced.
    QTest::newRow("windows-1252 header found")
        << QByteArray("[CAF\xc9]\r\nk=\xe9\r\n") << QStringLiteral(u"caf\u00e9") << "k" << "2" << QByteArray("[CAF\xc9]\r\nk=2\r\n");
    QTest::newRow("windows-1252 last line without line end")
        << QByteArray("[Default]\r\na=caf\xe9") << "Default" << "b" << "1" << QByteArray("[Default]\r\nb=1\r\na=caf\xe9\r\n");
}

// Compares the bytes on disk first and then reads the key back, so writer and reader have to agree
// on where the value stands and how it is encoded.
void TestIni::write()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    ProgramFolder folder;
    folder.write(QStringLiteral("setup.ini"), before);
    INIwrite(iniPath(), section, key, value);
    QCOMPARE(folder.read(QStringLiteral("setup.ini")), after);
    QCOMPARE(INIread(iniPath(), section, key), value);
}

// A read of a missing file returns empty text and leaves a file of zero bytes behind, so reading
// has a side effect on the folder.
void TestIni::firstReadCreatesEmptyFile()
{
    ProgramFolder folder;
    QVERIFY(!QFile::exists(iniPath()));
    QCOMPARE(INIread(iniPath(), QStringLiteral("Default"), QStringLiteral("callsign")), QString());
    QVERIFY(QFile::exists(iniPath()));
    QCOMPARE(QFileInfo(iniPath()).size(), 0);
}

// The file starts readable by its owner only. A mere read has to make it writable; no write is
// involved here.
void TestIni::readOnlyFileBecomesWritable()
{
    ProgramFolder folder;
    folder.write(QStringLiteral("setup.ini"), "[Default]\r\na=1\r\n");
    QFile::setPermissions(iniPath(), QFileDevice::ReadOwner);
    INIread(iniPath(), QStringLiteral("Default"), QStringLiteral("a"));
    QVERIFY(QFileInfo(iniPath()).isWritable());
}

// Three cases: a key present with an empty value, a key not in the file, and a key with a value.
// The first two take the declared default, the third keeps its 255.
void TestIni::defaultsApplyToMissingAndEmpty()
{
    ProgramFolder folder;
    folder.write(QStringLiteral("setup.ini"), "[Default]\r\nBackColour=\r\nTXcolour=255\r\n");
    QVERIFY(!SettingOrDefault(QStringLiteral("BackColour")).isEmpty());
    QVERIFY(!SettingOrDefault(QStringLiteral("size")).isEmpty());
    QCOMPARE(SettingOrDefault(QStringLiteral("TXcolour")), QStringLiteral("255"));
    QCOMPARE(Setting(QStringLiteral("size")), QString()); // INIread itself still returns empty text
}

// The password contains = and brackets, characters that mean something in the file format, so the
// stored form must survive the reader's rules as well as hide the text.
void TestIni::passwordRoundTrip()
{
    ProgramFolder folder;
    WritePassword(QStringLiteral("password"), QStringLiteral("s3cret=[x]"));
    const QByteArray file = folder.read(QStringLiteral("setup.ini"));
    QVERIFY(!file.contains("s3cret"));
    QCOMPARE(ReadPassword(QStringLiteral("password")), QStringLiteral("s3cret=[x]"));
    const QFileInfo key(protect::keyFilePath());
    QVERIFY(key.exists());
    // Masks out the four read and write bits for group and others and expects none of them to be
    // set.
    QCOMPARE(key.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                                  | QFileDevice::WriteOther), QFileDevice::Permissions());
}

// A value without the protected form is returned as it stands, so a file with a plain password
// goes on working.
void TestIni::plainPasswordReadsUnchanged()
{
    ProgramFolder folder;
    folder.write(QStringLiteral("setup.ini"), "[Default]\r\nMCSPASSWORD=hunter2\r\n");
    QCOMPARE(ReadPassword(QStringLiteral("MCSPASSWORD")), QStringLiteral("hunter2"));
}

void TestIni::unreadableKeyIsAnError()
{
    ProgramFolder folder;
    // This write brings the key file into being; without it there would be nothing to damage
    // below.
    WritePassword(QStringLiteral("pop3password"), QStringLiteral("pw"));
    // A damaged key file must not be replaced by a silent plain-text fall-back.
    QFile key(protect::keyFilePath());
    QVERIFY(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
    key.write("short");
    key.close();
    // The stored value is protected and its key is now five bytes of rubbish. Returning empty text
    // or the stored text would pass for a password, so an error is required.
    QVERIFY_THROWS_EXCEPTION(vb::VbError, ReadPassword(QStringLiteral("pop3password")));
}

void TestIni::writeToUnwritableFolderRaises()
{
    ProgramFolder folder;
    // The folder named does not exist, so the file cannot be created there. The path is put back
    // afterwards because it is set for the whole program.
    app::setPath(folder.path() + QStringLiteral("/missing/folder"));
    QVERIFY_THROWS_EXCEPTION(vb::VbError, WriteSetting(QStringLiteral("a"), QStringLiteral("1")));
    app::setPath(folder.path());
}

void TestIni::unchangedFileIsParsedOnce()
{
    ProgramFolder folder;
    folder.write(QStringLiteral("setup.ini"), "[Default]\r\na=1\r\nb=2\r\n");
    QCOMPARE(INIread(iniPath(), QStringLiteral("Default"), QStringLiteral("a")), QStringLiteral("1"));
    // Taken after the first read, which has to parse. The counter keeps running across tests, so
    // only its difference means anything.
    const quint64 parses = ini::parseCount();
    for (int i = 0; i < 10; ++i) {
        QCOMPARE(INIread(iniPath(), QStringLiteral("Default"), QStringLiteral("b")), QStringLiteral("2"));
        // Another spelling of section and key must be answered from the same parsed content, with
        // no further parse for the different case.
        QCOMPARE(INIread(iniPath(), QStringLiteral("default"), QStringLiteral("A")), QStringLiteral("1"));
    }
    QCOMPARE(ini::parseCount(), parses);
}

// Two ages of the file times two ways of editing make four rows. "Fresh" rows keep the normal
// settle margin, "settled" rows lower it so that the first read may rely on stat later.
void TestIni::handEditSeenAtOnce_data()
{
    QTest::addColumn<bool>("settled"); // the first read saw a file old enough for stat alone to be trusted
    QTest::addColumn<QString>("how");
    for (const bool settled : {false, true}) {
        const char* age = settled ? "settled file, " : "fresh file, ";
        QTest::addRow("%ssame size, times put back", age) << settled << "in place";
        QTest::addRow("%sreplaced by rename, same size and times", age) << settled << "rename";
    }
}

// Changes one character behind the reader's back, keeps size and modification time, and expects
// the next read to return the new value. A cache comparing only those two would go on answering
// "1".
void TestIni::handEditSeenAtOnce()
{
    QFETCH(bool, settled);
    QFETCH(QString, how);
    ProgramFolder folder;
    const QByteArray path = QFile::encodeName(iniPath());
    folder.write(QStringLiteral("setup.ini"), "[Default]\r\nrxtime=1\r\n");
    struct stat st;
    // The times are recorded before the first read, so that the edit below can be given exactly
    // these again.
    QCOMPARE(::stat(path.constData(), &st), 0);
    if (settled) {
        // Trust stat for anything changed before now; a few milliseconds pass the clock's coarse tick.
        ini::setSettleMargin(0);
        QTest::qWait(30);
    }
    QCOMPARE(INIread(iniPath(), QStringLiteral("Default"), QStringLiteral("rxtime")), QStringLiteral("1"));
    QVERIFY(SettingIs1(keys::rxtime)); // a declared key's value is kept until the file changes

    // An edit that keeps the size and the modification time (an editor that restores it, or a
    // change within one tick of the file system's clock).
    if (how == QLatin1String("rename")) {
        folder.write(QStringLiteral("new.ini"), "[Default]\r\nrxtime=2\r\n");
        const QByteArray other = QFile::encodeName(folder.file(QStringLiteral("new.ini")));
        // utimensat sets access and modification time but cannot set the change time, and the
        // renamed file has another inode number. Those are the traces such an edit leaves in stat.
        const timespec times[2] = {st.st_atim, st.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, other.constData(), times, 0), 0);
        QCOMPARE(::rename(other.constData(), path.constData()), 0);
    } else {
        folder.write(QStringLiteral("setup.ini"), "[Default]\r\nrxtime=2\r\n");
        const timespec times[2] = {st.st_atim, st.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
    }
    // The declared key is asked before INIread, so it has to notice the edit by itself and cannot
    // profit from a refresh that the other call set off.
    QCOMPARE(Setting(keys::rxtime), QStringLiteral("2"));
    QVERIFY(!SettingIs1(keys::rxtime));
    QCOMPARE(INIread(iniPath(), QStringLiteral("Default"), QStringLiteral("rxtime")), QStringLiteral("2"));
    // The margin is shared by the whole process; it is raised again so that later rows and tests
    // do not run with 0.
    ini::setSettleMargin(1000000000);
}

// Follows two declared keys through a normal read, a batch, a hand edit during the batch and a
// change of folder, checking each time which file state their values come from.
void TestIni::declaredKeysFollowTheFileInAndOutOfBatches()
{
    ProgramFolder folder;
    folder.write(QStringLiteral("setup.ini"), "[Default]\r\nlogenable=1\r\nRXcolour=\r\n");
    QVERIFY(SettingIs1(keys::logenable));
    QCOMPARE(SettingOrDefault(keys::RXcolour), keys::RXcolour.defaultValue());
    {
        // A write through the store is seen at once, in a batch too; a hand edit meanwhile waits for
        // the batch's end, as for INIread.
        const ini::ReadBatch batch;
        QVERIFY(SettingIs1(keys::logenable));
        WriteSetting(keys::RXcolour, QStringLiteral("255"));
        QCOMPARE(SettingOrDefault(keys::RXcolour), QStringLiteral("255"));
        // This edit also overwrites the 255 just written, so after the batch RXcolour must be 7
        // and not the value the store wrote.
        folder.write(QStringLiteral("setup.ini"), "[Default]\r\nlogenable=0\r\nRXcolour=7\r\n");
        QVERIFY(SettingIs1(keys::logenable));
    }
    // The batch object has gone out of scope, which ends the batch; the edit made inside it now
    // counts.
    QVERIFY(!SettingIs1(keys::logenable));
    QCOMPARE(SettingOrDefault(keys::RXcolour), QStringLiteral("7"));
    // Another program folder is another file.
    ProgramFolder other;
    other.write(QStringLiteral("setup.ini"), "[Default]\r\nlogenable=1\r\n");
    QVERIFY(SettingIs1(keys::logenable));
    // The new folder's file has no RXcolour line. Getting the default and not 7 shows that nothing
    // was carried over from the first file.
    QCOMPARE(SettingOrDefault(keys::RXcolour), keys::RXcolour.defaultValue());
}

void TestIni::passwordKeysAlwaysStoredProtected_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("section");
    QTest::newRow("password") << "password" << "Default";
    QTest::newRow("pop3password") << "pop3password" << "Default";
    QTest::newRow("MCSPASSWORD") << "MCSPASSWORD" << "Default";
    // Keys match without regard to case, so another spelling must not slip past the protection and
    // be stored in plain text.
    QTest::newRow("key in other case") << "Password" << "Default";
}

void TestIni::passwordKeysAlwaysStoredProtected()
{
    QFETCH(QString, key);
    QFETCH(QString, section);
    ProgramFolder folder;
    // The ordinary writer, as the options dialog uses it.
    WriteSetting(key, QStringLiteral("pl@in pw"), section);
    const QByteArray file = folder.read(QStringLiteral("setup.ini"));
    QVERIFY2(!file.contains("pl@in"), file.constData());
    // Setting returns the stored form, ReadPassword the text behind it; the two checks together
    // pin that difference.
    QVERIFY(protect::isProtected(Setting(key, section)));
    QCOMPARE(ReadPassword(key, section), QStringLiteral("pl@in pw"));
    // Written back as read from the file, it is not protected a second time.
    WriteSetting(key, Setting(key, section), section);
    QCOMPARE(ReadPassword(key, section), QStringLiteral("pl@in pw"));
    // Other keys stay plain.
    WriteSetting(QStringLiteral("username"), QStringLiteral("pl@in"), section);
    QCOMPARE(Setting(QStringLiteral("username"), section), QStringLiteral("pl@in"));
}

// Reading a plain password also rewrites it. The returned text stays the same, but the file must
// hold the protected form afterwards, at the same place between its neighbours.
void TestIni::plainPasswordProtectedAtFirstRead()
{
    ProgramFolder folder;
    folder.write(QStringLiteral("setup.ini"), "[Default]\r\ncallsign=Q0ABC\r\npop3password=hunter2\r\nsmtp=x\r\n");
    QCOMPARE(ReadPassword(QStringLiteral("pop3password")), QStringLiteral("hunter2"));
    const QByteArray file = folder.read(QStringLiteral("setup.ini"));
    QVERIFY2(!file.contains("hunter2"), file.constData());
    QVERIFY(file.startsWith("[Default]\r\ncallsign=Q0ABC\r\npop3password=kpw1:"));
    QVERIFY(file.endsWith("\r\nsmtp=x\r\n"));
    // The second read starts from the protected form the first one left, and must give the same
    // text.
    QCOMPARE(ReadPassword(QStringLiteral("pop3password")), QStringLiteral("hunter2"));
}

void TestIni::keyFileOpenToOthersIsRefused()
{
    ProgramFolder folder;
    WriteSetting(QStringLiteral("password"), QStringLiteral("pw"));
    // Owner read and write make 6, group read 4, others read 4: this is the 0644 the message must
    // name.
    QVERIFY(QFile::setPermissions(protect::keyFilePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                              | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    // A try block, not the throwing macro, because the text of the error is checked: it has to
    // name the key file and its mode.
    try {
        ReadPassword(QStringLiteral("password"));
        QFAIL("a key file readable by others was used");
    } catch (const vb::VbError& e) {
        QVERIFY2(e.description().contains(protect::keyFilePath()), qPrintable(e.description()));
        QVERIFY2(e.description().contains(QStringLiteral("0644")), qPrintable(e.description()));
    }
    // A write must refuse the key file too, and do so before it touches the stored value.
    QVERIFY_THROWS_EXCEPTION(vb::VbError, WriteSetting(QStringLiteral("password"), QStringLiteral("new")));
    QVERIFY(protect::isProtected(Setting(QStringLiteral("password")))); // the old value stays
}

void TestIni::declaredKeysAreDistinct()
{
    // The file's keys are matched without regard to case: no two declarations may meet there.
    QStringList seen;
    QStringList passwords;
    for (const SettingKey* k : keys::all) {
        // Looked up before the key is added to the list; the other way round each key would find
        // itself.
        QVERIFY2(!seen.contains(k->key(), Qt::CaseInsensitive), k->name);
        seen << k->key();
        // Compares pointers: the lookup in capitals must return the very declaration from the
        // list, not an equal one.
        QCOMPARE(findSettingKey(k->key().toUpper()), k);
        QCOMPARE(SettingDefault(k->key().toLower()), k->defaultValue());
        if (k->kind == SettingKind::Password)
            passwords << k->key();
    }
    QCOMPARE(passwords, (QStringList{"password", "pop3password", "MCSPASSWORD"}));
    // A key may be used in the file without being declared, as the com ports are; the lookup then
    // answers with a null pointer.
    QCOMPARE(findSettingKey(u"com3"), nullptr);
    QCOMPARE(keys::optionsCount, 38);
}

// Pins the order in which the options are loaded and saved. Both lists name the same 38 keys in
// different orders, so adding or moving an option means changing the expected text here too.
void TestIni::optionsOrders()
{
    // Takes the order as auto because the two lists need not have the same type; the keys are
    // joined by blanks so that a failure shows the whole order.
    const auto names = [](const auto& order) {
        QStringList n;
        for (const SettingKey* k : order)
            n << k->key();
        return n.join(QLatin1Char(' '));
    };
    QCOMPARE(names(keys::optionsLoad),
             QStringLiteral("gatewaylog pop3password pop3username QueryRespond PlayBeacon regennode Sound3Path "
                            "Sound2Path Sound1Path PlayNewPM PlayNewMessage ErrorLog AutoConnect logopath chkAutoReply "
                            "gps callsign baud commport model emailreply txtime rxtime logenable smtp username password "
                            "relay RXcolour PMcolour TXcolour BackColour RecallColour RecallFColour logpath "
                            "AutoReplyText SavePM MCSTracker"));
    QCOMPARE(names(keys::optionsSave),
             QStringLiteral("gatewaylog pop3password pop3username QueryRespond PlayBeacon regennode Sound1Path "
                            "Sound2Path Sound3Path PlayNewMessage PlayNewPM ErrorLog gps logenable logpath logopath "
                            "callsign baud commport model emailreply txtime rxtime chkAutoReply smtp username password "
                            "relay AutoReplyText SavePM TXcolour RXcolour PMcolour BackColour RecallColour "
                            "RecallFColour AutoConnect MCSTracker"));
}

void TestIni::declaredKeyWritesItsSection_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("line"); // the line the write leaves under its section
    QTest::newRow("Default") << "PMCallsign" << QByteArray("[Default]\r\nPMCallsign=v\r\n");
    QTest::newRow("Email") << "pop3enable" << QByteArray("[Email]\r\npop3enable=v\r\n");
    // Only the start of the line can be given, since what follows the prefix is the protected form
    // of the value.
    QTest::newRow("password") << "MCSPASSWORD" << QByteArray("[Default]\r\nMCSPASSWORD=kpw1:");
}

void TestIni::declaredKeyWritesItsSection()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, line);
    ProgramFolder folder;
    folder.write(QStringLiteral("setup.ini"), "[Default]\r\ncallsign=Q0ABC\r\n");
    // The lookup is dereferenced unchecked, so the names in the table have to be declared keys.
    const SettingKey& key = *findSettingKey(name);
    WriteSetting(key, QStringLiteral("v"));
    const QByteArray file = folder.read(QStringLiteral("setup.ini"));
    // Header and key line are searched as one piece, which works because a new key is placed
    // directly under its header.
    QVERIFY2(file.contains(line), file.constData());
    QCOMPARE(key.kind == SettingKind::Password ? ReadPassword(key) : Setting(key), QStringLiteral("v"));
    // The overload with key and section as text must reach the same line as the declared key; for
    // the password both return the stored form.
    QCOMPARE(Setting(key.key(), key.sectionName()), Setting(key));
}

QTEST_MAIN(TestIni)
#include "test_ini.moc"
