// The station's own files (settings, database, logs) are created readable by the user only, whatever
// the umask, and an existing file keeps the mode its owner gave it.
#include <QFile>
#include <QtTest>
#include <functional>
#include <sys/stat.h>

#include "BaseSupport.h"
#include "ini/INI.h"
#include "core/Logs.h"
#include "core/SettingsStore.h"
#include "data/Data.h"
#include "services/Services.h"

using namespace core;

using testsupport::ProgramFolder;

namespace {

// Keeps the twelve permission bits and drops the file type, so a regular file with st_mode 0100600
// gives 0600. If stat fails the result is -1, which equals no expected mode.
int modeOf(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

using Action = std::function<void(const ProgramFolder&)>;

} // namespace

// Lets a std::function travel through QVariant, which is how addColumn and QFETCH pass a row's
// value. The macro has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Action)

class TestPrivateFiles : public QObject {
    Q_OBJECT
private slots:
    // Under 022 a file created with the usual 0666 ends up 0644, so a result of 0600 can't come
    // from the mask. The mask belongs to the whole process, hence the old one is kept and put back
    // at the end.
    void initTestCase() { m_oldMask = ::umask(022); }
    void cleanupTestCase() { ::umask(m_oldMask); }
    void createdPrivate_data();
    void createdPrivate();
    void existingModeKept_data();
    void existingModeKept();
    void databaseAndJournalPrivate();

private:
    mode_t m_oldMask = 022;
};

void TestPrivateFiles::createdPrivate_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<Action>("action");
    // The value read is dropped: the row expects the read alone to leave a setup.ini behind.
    QTest::newRow("setup.ini by a read") << "setup.ini" << Action([](const ProgramFolder&) { Setting(QStringLiteral("callsign")); });
    QTest::newRow("setup.ini by a write")
        << "setup.ini" << Action([](const ProgramFolder&) { WriteSetting(QStringLiteral("callsign"), QStringLiteral("Q0ABC")); });
    QTest::newRow("error log") << "ErrorLog.txt" << Action([](const ProgramFolder&) {
        SaveLog(QStringLiteral("12:00:00"), QStringLiteral("Application Start"), QStringLiteral(" "));
    });
    QTest::newRow("chat log") << "chat.log" << Action([](const ProgramFolder& folder) {
        // Both settings come before the line is logged, and logpath points into the row's own
        // folder, where createdPrivate looks for the file.
        WriteSetting(QStringLiteral("logenable"), QStringLiteral("1"));
        WriteSetting(QStringLiteral("logpath"), folder.file(QStringLiteral("chat.log")));
        WriteChatLog(QStringLiteral("Q1XYZ> hello"));
    });
}

void TestPrivateFiles::createdPrivate()
{
    QFETCH(QString, file);
    QFETCH(Action, action);
    // Declared before the services, so it is destroyed after them.
    ProgramFolder folder;
    services::Services services; // the chat log is theirs
    action(folder);
    // Checked first, so that a file never created fails here and not as a puzzling mode of -1.
    QVERIFY(QFile::exists(folder.file(file)));
    QCOMPARE(modeOf(folder.file(file)), 0600);
}

void TestPrivateFiles::existingModeKept_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<Action>("action");
    QTest::newRow("setup.ini rewritten") << "setup.ini" << Action([](const ProgramFolder&) {
        WriteSetting(QStringLiteral("callsign"), QStringLiteral("Q0ABC"));
        WriteSetting(QStringLiteral("password"), QStringLiteral("pw"));
    });
    QTest::newRow("error log appended") << "ErrorLog.txt" << Action([](const ProgramFolder&) {
        SaveLog(QStringLiteral("12:00:00"), QStringLiteral("Application Start"), QStringLiteral(" "));
    });
}

void TestPrivateFiles::existingModeKept()
{
    QFETCH(QString, file);
    QFETCH(Action, action);
    ProgramFolder folder;
    folder.write(file, "[Default]\r\n");
    // 0640 differs both from the private 0600 and from the 0644 that the mask would give, so a
    // file replaced by a new one shows up. chmod ignores the umask.
    QCOMPARE(::chmod(QFile::encodeName(folder.file(file)).constData(), 0640), 0);
    action(folder);
    QCOMPARE(modeOf(folder.file(file)), 0640);
    // The starting text is 11 bytes, nine for [Default] and two for the line end; more than that
    // proves the action really wrote to this file.
    QVERIFY(folder.read(file).size() > 11);
}

void TestPrivateFiles::databaseAndJournalPrivate()
{
    ProgramFolder folder;
    {
        // The inner block destroys the control before closeAll runs, while the modes are checked
        // with the database still open.
        data::Adodc a;
        a.ConnectionString = data::ConnectionText();
        a.setRecordSource(QStringLiteral("select * from HeardList"));
        a.Refresh();
        data::Recordset& rs = a.Recordset();
        rs.AddNew();
        rs.setField(QStringLiteral("Callsign"), QStringLiteral("Q1XYZ"));
        rs.Update();
        // While the database is open its journal files exist beside it.
        for (const char* name : {"Data.db", "Data.db-wal", "Data.db-shm"}) {
            QVERIFY2(QFile::exists(folder.file(QLatin1String(name))), name);
            QCOMPARE(modeOf(folder.file(QLatin1String(name))), 0600);
        }
    }
    // Must follow the checks: SQLite normally removes the -wal and -shm files when the last
    // connection closes.
    data::closeAll();
}

QTEST_MAIN(TestPrivateFiles)
#include "test_private_files.moc"
