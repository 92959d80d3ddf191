#include "DataFaults.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>

#include "data/Data.h"

namespace testsupport {

namespace {
int g_lockSerial = 0;
} // namespace

DatabaseLock::DatabaseLock()
    : m_name(QStringLiteral("test-lock-%1").arg(++g_lockSerial))
{
    data::open(); // the file and its tables
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    db.setDatabaseName(data::databasePath());
    if (db.open())
        m_locked = QSqlQuery(db).exec(QStringLiteral("BEGIN EXCLUSIVE"));
}

DatabaseLock::~DatabaseLock()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (m_locked)
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

void makeDatabaseReadOnly()
{
    data::open();
    data::closeAll(); // the last connection folds its journal into the file
    QFile f(data::databasePath());
    if (f.open(QIODevice::ReadWrite)) {
        f.seek(18); // the file format's write version: above 2 the file is read-only
        f.write("\x03", 1);
        f.close();
    }
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

} // namespace testsupport
