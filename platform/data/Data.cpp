/*
 * Keeps the program's tables in one SQLite file, Data.db, behind a record-set interface in the
 * style of ADO. A control's record set reads rows a page at a time through PagedQuery, gathers
 * edits in their stored form and writes them through Connection, which caches prepared statements
 * and picks the sync mode. open() hands out a cached connection and replaces it when the path
 * changes. Failures travel as VbError, except in storeRow() and RowInserter::insert(), which
 * return the error text. The Aside functions use a short-lived connection of their own for one
 * call, apart from the cached one.
 */
#include "Data.h"

#include <QCoreApplication>

#include <atomic>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include "VbError.h"
#include "files/PrivateFile.h"
#include "program/App.h"

namespace data {

namespace {

const QString kSource = QStringLiteral("Data");

[[noreturn]] void fail(int number, const QString& description)
{
    throw vb::VbError(number, description, kSource);
}

// Prefers the database's own words over Qt's combined text, and falls back to the latter when the
// database gave none. The result can still be empty.
QString sqlMessage(const QSqlError& e)
{
    QString text = e.databaseText().trimmed();
    if (text.isEmpty())
        text = e.text().trimmed();
    return text;
}

// Quoting lets names that are SQL keywords, such as the From column of EmailRelay and GatewayLog,
// stand in a statement. Quotes inside the name are not doubled, so pass names taken from the
// schema, as the callers here do, and not free text.
QString quoted(const QString& identifier)
{
    return QLatin1Char('"') + identifier + QLatin1Char('"');
}

// The one description of the tables: Connection creates them from it, and lookups, type conversion
// and generated statements all read it. The order of the columns matters, because column indexes
// are kept and used against the types list.
QList<TableInfo> buildSchema()
{
    using T = ColumnType;
    auto table = [](const char* name, std::initializer_list<std::pair<const char*, T>> cols, bool hasId = true) {
        TableInfo t;
        t.name = QString::fromLatin1(name);
        t.hasId = hasId;
        // A table with an ID has it at index 0 in both lists. RowInserter, setField() and
        // createStatement() rely on that position to recognise the column the database numbers.
        if (hasId) {
            t.columns << QStringLiteral("ID");
            t.types << T::Integer;
        }
        for (const auto& [c, type] : cols) {
            t.columns << QString::fromLatin1(c);
            t.types << type;
        }
        return t;
    };
    TableInfo heard = table("HeardList", {{"Callsign", T::Text}, {"Date", T::Date}, {"Time", T::Time}});
    // A row is stored here for every station heard, so waiting for the disk each time would be
    // costly. Connection::store() runs such a store with synchronous=NORMAL, which in WAL mode may
    // lose the last rows in a power failure but does not damage the file.
    heard.syncEachStore = false;
    return {
        table("Messages", {{"Callsign", T::Text}, {"Message", T::Text}, {"PMDate", T::Date}, {"PMTime", T::Time}}),
        heard,
        table("Beacon1", {{"Beacon1text", T::Text}}),
        table("Beacon2", {{"Beacon2text", T::Text}}),
        table("Address", {{"Name", T::Text}, {"Email", T::Text}, {"Callsign", T::Text}}, false),
        table("Email", {{"EF", T::Text}, {"ES", T::Text}, {"EB", T::Text}, {"ET", T::Text}}),
        table("EmailTemp", {{"EC", T::Text}, {"EF", T::Text}, {"ES", T::Text}, {"EB", T::Text}, {"ET", T::Text}}),
        // The POP3 messages already queued in EmailTemp, by their server's unique id, per mailbox (server
        // and user), until the message is gone from the server.
        table("EmailQueued", {{"Server", T::Text}, {"Username", T::Text}, {"UIDL", T::Text}}),
        // Relay requests acknowledged on the air and not yet relayed, in the order they came; each
        // leaves once its outcome is known and its station was answered.
        table("EmailRelay", {{"Address", T::Text}, {"Body", T::Text}, {"From", T::Text}, {"Subject", T::Text},
                             {"Reply", T::Text}}),
        table("GatewayLog", {{"From", T::Text}, {"To", T::Text}, {"Subject", T::Text}, {"GDate", T::Date},
                             {"GTime", T::Time}}),
        table("gpstracking", {{"Callsign", T::Text}, {"Latitude", T::Text}, {"Longitude", T::Text},
                              {"LastHeard", T::Text}}),
    };
}

// For Beacon1 this gives CREATE TABLE IF NOT EXISTS "Beacon1" ("ID" INTEGER PRIMARY KEY
// AUTOINCREMENT, "Beacon1text" TEXT). Dates and times become TEXT columns too; typedValue() turns
// them back on reading. A table that already exists is left as it is, so a column added to the
// schema does not reach an existing database by this statement.
QString createStatement(const TableInfo& t)
{
    QStringList cols;
    for (int i = 0; i < t.columns.size(); ++i) {
        // AUTOINCREMENT keeps the ID of a deleted row from being given to a later one, which a
        // plain INTEGER PRIMARY KEY would allow.
        if (t.hasId && i == 0)
            cols << QStringLiteral("\"ID\" INTEGER PRIMARY KEY AUTOINCREMENT");
        else
            cols << quoted(t.columns[i]) + (t.types[i] == ColumnType::Integer ? QStringLiteral(" INTEGER")
                                                                               : QStringLiteral(" TEXT"));
    }
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)").arg(quoted(t.name), cols.join(QStringLiteral(", ")));
}

QString timeFormat()
{
    // The system's long time format without the time zone.
    QString f = QLocale::system().timeFormat(QLocale::LongFormat);
    // A QTime carries no zone to print. "HH:mm:ss t" becomes "HH:mm:ss"; the word boundaries keep
    // the pattern to a run of t that stands alone.
    f.remove(QRegularExpression(QStringLiteral("\\s*\\bt+\\b")));
    return f.trimmed();
}

// PagedQuery puts the select inside parentheses or appends a LIMIT to it, and a closing semicolon
// would end the statement too early in both cases.
QString stripSemicolon(QString sql)
{
    sql = sql.trimmed();
    while (sql.endsWith(QLatin1Char(';')))
        sql.chop(1);
    return sql;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Connection

class Connection {
public:
    explicit Connection(const QString& path);
    ~Connection();
    // Looks the handle up by name instead of keeping a copy as a member, because a copy still
    // alive would count as a use of the connection when it is removed. The false stops Qt from
    // opening a closed connection as a side effect.
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }
    const QString& path() const { return m_path; }
    // Prepares and runs a statement with bound values; throws on failure.
    // Statements are prepared once per SQL text and finished at once, so that none stays open (an open
    // statement would hold its snapshot and keep the connection's stores from committing). With
    // readRows the caller reads the rows and then calls finish().
    QSqlQuery& exec(const QString& sql, const QVariantList& binds, bool readRows = false) const;
    // Runs a store on a table: synced to disk before it returns when the table asks for it.
    QSqlQuery& store(const TableInfo& table, const QString& sql, const QVariantList& binds);
    int depth = 0; // open Transaction objects

private:
    QString m_name;
    QString m_path;
    int m_fullSync = -1; // the synchronous mode set last (1 full, 0 normal)
    mutable int m_busyWait = -1; // the wait for a lock held elsewhere set last (ms)
    mutable QHash<QString, QSqlQuery> m_statements; // prepared once per SQL text
};

namespace {
// Makes every connection name different. A replaced connection can live on in a record set that
// holds it while its successor is opened, so the two must not share a name.
int g_connectionSerial = 0;
int g_busyWait = kBusyWaitMs; // the wait of every connection, set by BusyWait
// Never destroyed at exit (Qt SQL may be gone by then); closed when the application object goes away.
std::shared_ptr<Connection>& cached()
{
    static auto* c = new std::shared_ptr<Connection>();
    static const bool cleanup = [] {
        qAddPostRoutine([] { cached().reset(); });
        return true;
    }();
    Q_UNUSED(cleanup);
    return *c;
}
} // namespace

Connection::Connection(const QString& path)
    : m_name(QStringLiteral("kestrune-data-%1").arg(++g_connectionSerial))
    , m_path(path)
{
    const QString file = QFileInfo(path).fileName();
    {
        // The inner block ends the life of this handle before the statements below run; they fetch
        // their own through db().
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        // A new database is readable by the user only; SQLite gives its -wal and -shm files the
        // database file's mode. A failure here is left to the open below to report.
        files::createPrivate(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(g_busyWait));
        m_busyWait = g_busyWait;
        if (!db.open()) {
            const QString why = sqlMessage(db.lastError());
            // Qt wants no handle left on a connection when it is removed, so this one is emptied
            // first. The reason is read before that, since it comes from the handle.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_name);
            fail(errDatabase, QStringLiteral("%1 cannot be opened: %2").arg(file, why));
        }
    }
    // An exception leaving a constructor means the destructor does not run, so the handler below
    // closes and unregisters the connection itself before it reports the failure.
    try {
        // WAL with a full sync: a committed row survives a crash of the program or of the machine.
        exec(QStringLiteral("PRAGMA journal_mode=WAL"), {});
        exec(QStringLiteral("PRAGMA synchronous=FULL"), {});
        m_fullSync = 1;
        // Runs at every opening, which also adds a table that is new in the schema to an older
        // database.
        for (const TableInfo& t : schema())
            exec(createStatement(t), {});
    } catch (const vb::VbError& e) {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
        QString why = e.description();
        // exec() has already put the file name in front. For "Data.db: disk I/O error" the first 7
        // + 2 characters are dropped, so the name is not repeated in the new message.
        if (why.startsWith(file + QStringLiteral(": ")))
            why = why.mid(file.size() + 2);
        fail(errDatabase, QStringLiteral("%1 cannot be opened: %2").arg(file, why));
    }
}

Connection::~Connection()
{
    // The order matters: prepared statements hold on to the connection, so they go first, then the
    // database is closed, and the name is removed once the block has released its handle.
    m_statements.clear();
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

QSqlQuery& Connection::store(const TableInfo& table, const QString& sql, const QVariantList& binds)
{
    const int full = table.syncEachStore ? 1 : 0;
    // SQLite does not change the synchronous mode inside a transaction, so with a Transaction open
    // the mode stays as it was.
    if (depth == 0 && full != m_fullSync) {
        exec(full ? QStringLiteral("PRAGMA synchronous=FULL") : QStringLiteral("PRAGMA synchronous=NORMAL"), {});
        m_fullSync = full;
    }
    return exec(sql, binds);
}

// The reference returned points into m_statements and is good until the next exec() on this
// connection, which may add to or clear that cache. With readRows set, copy what you need and call
// finish() before running anything else. Binds are positional, one for each question mark, in the
// order of the text.
QSqlQuery& Connection::exec(const QString& sql, const QVariantList& binds, bool readRows) const
{
    // A statement waits as long as the BusyWait in force when it runs asks. The wait is set here, when
    // it differs from the one set last, so a brief wait around each row stored while receiving costs
    // no statements of its own. Setting it takes no lock; a connection that cannot set it is tried
    // again at its next statement, and this one runs and reports its own failure.
    if (m_busyWait != g_busyWait) {
        m_busyWait = g_busyWait;
        try {
            exec(QStringLiteral("PRAGMA busy_timeout=%1").arg(m_busyWait), {});
        } catch (const vb::VbError&) {
            // No real wait is -1, so the comparison above fails again at the next statement and
            // the setting is retried.
            m_busyWait = -1;
        }
    }
    auto it = m_statements.find(sql);
    if (it == m_statements.end()) {
        // Bounds the cache for statements whose text varies. Dropping everything is simple, and a
        // statement still in use is merely prepared again at its next run.
        if (m_statements.size() >= 64)
            m_statements.clear();
        QSqlQuery q(db());
        // Rows are read from first to last and copied out, so Qt need not keep those already
        // passed.
        q.setForwardOnly(true);
        // A statement that does not prepare raises an error before it reaches the cache, so a
        // later call with the same text tries afresh.
        if (!q.prepare(sql))
            fail(errDatabase, QStringLiteral("%1: %2").arg(QFileInfo(m_path).fileName(), sqlMessage(q.lastError())));
        it = m_statements.insert(sql, std::move(q));
    }
    QSqlQuery& q = *it;
    for (int i = 0; i < binds.size(); ++i)
        q.bindValue(i, binds[i]);
    if (!q.exec()) {
        // The message is taken before finish(), which then releases the failed statement so that
        // it does not stay open in the cache.
        const QString why = sqlMessage(q.lastError());
        q.finish();
        fail(errDatabase, QStringLiteral("%1: %2").arg(QFileInfo(m_path).fileName(), why));
    }
    if (!readRows)
        q.finish();
    return q;
}

// ---------------------------------------------------------------------------------------------
// Names and schema

QString databasePath()
{
    // Asked for every row stored; the program folder seldom changes (tests move it).
    thread_local QString folder;
    thread_local QString path;
    const QString now = app::path();
    if (now != folder || path.isEmpty()) {
        folder = now;
        path = QDir::cleanPath(QDir(now).filePath(QStringLiteral("Data.db")));
    }
    return path;
}

// The text has the old Jet form and names Data.mdb, yet the file opened is Data.db:
// pathFromConnectionText() takes the folder from it and puts its own file name in place.
QString ConnectionText()
{
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + app::path()
        + QStringLiteral("\\Data.mdb;Persist Security Info=False");
}

const QList<TableInfo>& schema()
{
    static const QList<TableInfo> s = buildSchema();
    return s;
}

// Gives the position of a column regardless of case, or -1. The same index serves the types list.
int TableInfo::indexOf(const QString& column) const
{
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].compare(column, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Accepts a name bare or wrapped in [ ], double quotes or backquotes, so "[heardlist]" finds
// HeardList. The pointer leads into the static schema list and stays valid while the program runs;
// an unknown name gives null.
const TableInfo* findTable(const QString& name)
{
    QString n = name.trimmed();
    if (n.size() >= 2 && ((n.front() == QLatin1Char('[') && n.back() == QLatin1Char(']'))
                          || (n.front() == QLatin1Char('"') && n.back() == QLatin1Char('"'))
                          || (n.front() == QLatin1Char('`') && n.back() == QLatin1Char('`'))))
        n = n.mid(1, n.size() - 2);
    for (const TableInfo& t : schema())
        if (t.name.compare(n, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

// Shows dates and times in the system's own format, so this text is for display and not for
// storing: typedValue() reads the fixed stored forms.
QString displayText(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QDate:
        return QLocale::system().toString(value.toDate(), QLocale::ShortFormat);
    case QMetaType::QTime:
        return QLocale::system().toString(value.toTime(), timeFormat());
    default:
        return value.isNull() ? QString() : value.toString();
    }
}

// Takes the first FROM in the text as the table that edits will go to. A select whose first source
// is a subquery or an unknown name gives null, and its record set can then be read but not
// changed.
const TableInfo* tableOfSelect(const QString& sql)
{
    static const QRegularExpression from(
        QStringLiteral("\\bfrom\\s+(\\[[^\\]]+\\]|\"[^\"]+\"|`[^`]+`|[A-Za-z_][A-Za-z0-9_]*)"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = from.match(sql);
    return m.hasMatch() ? findTable(m.captured(1)) : nullptr;
}

// The reverse of storedValue(): "2024-03-07" in a Date column becomes a QDate and "08:05:09" in a
// Time column a QTime. Text that does not parse is returned as stored rather than lost, so a
// caller may get a string from such a column.
QVariant typedValue(const TableInfo* table, const QString& column, const QVariant& stored)
{
    const int col = table ? table->indexOf(column) : -1;
    if (col < 0 || stored.isNull())
        return stored;
    const QString s = stored.toString();
    switch (table->types[col]) {
    case ColumnType::Date:
        if (const QDate d = QDate::fromString(s, Qt::ISODate); d.isValid())
            return d;
        break;
    case ColumnType::Time:
        if (const QTime t = QTime::fromString(s, QStringLiteral("HH:mm:ss")); t.isValid())
            return t;
        break;
    default:
        break;
    }
    return stored;
}

// The database file a connection text names: Data Source's folder + Data.db. Both spellings of the
// text ("Data Source=" and "Data Source= ", "\Data.mdb" and "\data.mdb") name the same file.
static QString pathFromConnectionText(const QString& text)
{
    // Blank text means the default database, as an empty string does in open().
    if (text.trimmed().isEmpty())
        return databasePath();
    static const QRegularExpression re(QStringLiteral("data\\s+source\\s*=\\s*([^;]*)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(text);
    if (!m.hasMatch())
        fail(errDatabase, QStringLiteral("The connection text names no data source."));
    QString source = m.captured(1).trimmed();
    // With one kind of separator left, "C:\App\Data.mdb" splits at the last slash into the folder
    // C:/App and the file Data.mdb, and the result is C:/App/Data.db. Without a slash the program
    // folder is used.
    source.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const int slash = source.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? app::path() : source.left(slash);
    const QString file = source.mid(slash + 1);
    // Another file name is refused instead of being silently replaced, since the function ends by
    // returning Data.db whatever was asked for.
    if (file.compare(QStringLiteral("data.mdb"), Qt::CaseInsensitive) != 0
        && file.compare(QStringLiteral("data.db"), Qt::CaseInsensitive) != 0)
        fail(errDatabase, QStringLiteral("Could not find file '%1'.").arg(file));
    // An empty folder here comes from a source such as "/data.mdb", where the last slash is the
    // first character, so it stands for the root.
    return QDir(folder.isEmpty() ? QStringLiteral("/") : folder).filePath(QStringLiteral("Data.db"));
}

// Returns the cached connection while the path is the same. For another path the cache moves to a
// new connection; the old one closes when its last holder lets go. If opening fails, the exception
// leaves the cache as it was. Qt SQL connections are to be used on the thread that created them,
// which is why work on other threads goes through the Aside functions.
std::shared_ptr<Connection> open(const QString& connectionText)
{
    const QString path = connectionText.isEmpty() ? databasePath() : QDir::cleanPath(pathFromConnectionText(connectionText));
    std::shared_ptr<Connection>& c = cached();
    if (c && c->path() == path)
        return c;
    c = std::make_shared<Connection>(path);
    return c;
}

// Drops the cache's own share. A connection still held by a record set or a transaction stays open
// until that holder releases it.
void closeAll()
{
    cached().reset();
}

// The connection takes a changed wait at its next statement.
BusyWait::BusyWait(int ms)
    : m_previous(g_busyWait)
{
    g_busyWait = ms;
}

BusyWait::~BusyWait()
{
    g_busyWait = m_previous;
}

// Adds one row through a control and returns an empty string, or the reason it failed. The control
// is fetched by a function inside the try, so a database that cannot be opened comes back as text
// too.
QString storeRow(const std::function<Adodc&()>& control, const RowFields& fields)
{
    const BusyWait wait(kReceiveBusyWaitMs);
    data::Recordset* rs = nullptr;
    try {
        rs = &control().Recordset();
        rs->AddNew();
        for (const auto& [column, value] : fields)
            rs->setField(column, value);
        rs->Update();
        // Only marks the record set for reading again; the select runs when a row is next asked
        // for.
        rs->Requery();
        return QString();
    } catch (const vb::VbError& e) {
        // A row that failed is not left half made on the control's record set.
        if (rs)
            rs->CancelUpdate();
        return e.description();
    }
}

// ---------------------------------------------------------------------------------------------
// RowInserter

// A value as it is stored in a column of the table: dates as yyyy-MM-dd, times as HH:mm:ss, text as
// text, whole numbers as given.
// Fields of digits joined by a separator, written straight into text (yyyy-MM-dd, HH:mm:ss): a row
// stored per received line formats a date and a time, and the general formatters cost more than the
// row's INSERT. Each field is (value, digits).
static QString digitFields(std::initializer_list<std::pair<int, int>> fields, char16_t separator)
{
    // One separator between neighbouring fields: for 2024, 3 and 7 with widths 4, 2 and 2 this is
    // 2 + 8 = 10 characters.
    qsizetype length = qsizetype(fields.size()) - 1;
    for (const auto& f : fields)
        length += f.second;
    QString text(length, Qt::Uninitialized);
    QChar* out = text.data();
    for (const auto& [value, digits] : fields) {
        if (out != text.data())
            *out++ = QChar(separator);
        // Digits are written from the right, so a short value gets leading zeros: 3 in two places
        // gives '3' and then '0', read as "03". Values must be non-negative and fit their width,
        // since higher digits would be dropped.
        int rest = value;
        for (int i = digits - 1; i >= 0; --i, rest /= 10)
            out[i] = QChar(u'0' + rest % 10);
        out += digits;
    }
    return text;
}

// yyyy-MM-dd, as Qt::ISODate writes it.
static QString isoDate(QDate d)
{
    // An invalid date has year 0 and lands here too. Qt formats what does not fit four digits, so
    // digitFields() meets no value it cannot write.
    if (d.year() < 1 || d.year() > 9999)
        return d.toString(Qt::ISODate);
    return digitFields({{d.year(), 4}, {d.month(), 2}, {d.day(), 2}}, u'-');
}

// HH:mm:ss.
static QString clockTime(QTime t)
{
    // An invalid time has no usable hour, minute or second for the digit arithmetic; Qt gives an
    // empty string for it.
    if (!t.isValid())
        return t.toString(QStringLiteral("HH:mm:ss"));
    return digitFields({{t.hour(), 2}, {t.minute(), 2}, {t.second(), 2}}, u':');
}

// A Date or Time column also accepts a QDateTime and keeps the part that fits. Other values,
// strings included, are stored as their text without a check, and null stays null. The index must
// be valid for the table.
static QVariant storedValue(const TableInfo& table, int col, const QVariant& value)
{
    switch (table.types[col]) {
    case ColumnType::Date:
        if (value.typeId() == QMetaType::QDate)
            return isoDate(value.toDate());
        if (value.typeId() == QMetaType::QDateTime)
            return isoDate(value.toDateTime().date());
        break;
    case ColumnType::Time:
        if (value.typeId() == QMetaType::QTime)
            return clockTime(value.toTime());
        if (value.typeId() == QMetaType::QDateTime)
            return clockTime(value.toDateTime().time());
        break;
    case ColumnType::Integer:
        return value;
    case ColumnType::Text:
        break;
    }
    return value.isNull() ? value : QVariant(value.toString());
}

// Builds the INSERT once, so that a row costs no more than converting and binding its values. An
// unknown table or column does not throw: the reason is kept and every insert() returns it.
RowInserter::RowInserter(const QString& table, const QStringList& columns)
    : m_table(findTable(table))
{
    if (!m_table) {
        m_failure = QStringLiteral("No table %1.").arg(table);
        return;
    }
    QStringList names, marks;
    for (const QString& column : columns) {
        const int col = m_table->indexOf(column);
        // The ID is refused like an unknown column, because the database numbers it.
        if (col < 0 || (m_table->hasId && col == 0)) {
            m_failure = QStringLiteral("Item cannot be found in the collection corresponding to the requested "
                                       "name or ordinal: %1").arg(column);
            return;
        }
        m_columns << col;
        names << quoted(m_table->columns[col]);
        marks << QStringLiteral("?");
    }
    m_sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(quoted(m_table->name), names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
}

// Values go by position, in the order of the columns given to the constructor. Missing ones at the
// end are stored as null and surplus ones are ignored. Returns an empty string on success.
QString RowInserter::insert(const QVariantList& values) const
{
    if (!m_failure.isEmpty())
        return m_failure;
    const BusyWait wait(kReceiveBusyWaitMs);
    try {
        QVariantList binds;
        binds.reserve(m_columns.size());
        // value(i) gives an empty variant beyond the end of the list, where indexing would be out
        // of range.
        for (int i = 0; i < m_columns.size(); ++i)
            binds << storedValue(*m_table, m_columns[i], values.value(i));
        // The connection keeps the statement prepared by its text between rows.
        open()->store(*m_table, m_sql, binds);
        return QString();
    } catch (const vb::VbError& e) {
        return e.description();
    }
}

// ---------------------------------------------------------------------------------------------
// PagedQuery

PagedQuery::PagedQuery(std::shared_ptr<Connection> conn, QString sql, QVariantList binds)
    : m_conn(std::move(conn))
    , m_sql(stripSemicolon(std::move(sql)))
    , m_binds(std::move(binds))
{
}

int PagedQuery::count() const
{
    // The order of a select does not change its count; leaving a final ORDER BY out keeps the count of
    // a large table cheap.
    static const QRegularExpression orderBy(QStringLiteral("\\s+order\\s+by\\s+[^()'\"?]*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    QString inner = m_sql;
    inner.remove(orderBy);
    QSqlQuery& q = m_conn->exec(QStringLiteral("SELECT COUNT(*) FROM (%1)").arg(inner), m_binds, true);
    const int n = q.next() ? q.value(0).toInt() : 0;
    q.finish();
    return n;
}

std::vector<QSqlRecord> PagedQuery::rows(int offset, int limit) const
{
    // A select that already ends in a LIMIT cannot take a second one, so it is wrapped as a
    // subquery and the page is cut from its result. Otherwise the page limit is simply appended.
    static const QRegularExpression hasLimit(QStringLiteral("\\blimit\\s+[^()'\"]*$"),
                                             QRegularExpression::CaseInsensitiveOption);
    const QString sql = hasLimit.match(m_sql).hasMatch()
        ? QStringLiteral("SELECT * FROM (%1) LIMIT ? OFFSET ?").arg(m_sql)
        : m_sql + QStringLiteral(" LIMIT ? OFFSET ?");
    QVariantList binds = m_binds;
    // These two go last because their question marks follow those of the select itself.
    binds << limit << offset;
    QSqlQuery& q = m_conn->exec(sql, binds, true);
    std::vector<QSqlRecord> out;
    out.reserve(limit);
    while (q.next())
        out.push_back(q.record());
    // The records are copies, so the statement can be finished here and the connection's stores
    // are free to commit.
    q.finish();
    return out;
}

// ---------------------------------------------------------------------------------------------
// Recordset

Recordset::Recordset(std::shared_ptr<Connection> conn, const QString& sql, const QVariantList& binds)
    : m_query(std::move(conn), sql, binds)
{
    // Null when the select names no known table; requireTable() then refuses changes.
    m_table = tableOfSelect(sql);
    Requery();
    settle(); // a record source that cannot run fails here, at the refresh
}

void Recordset::loadPage(int offset, int limit)
{
    m_page = m_query.rows(offset, limit);
    m_pageStart = offset;
}

// Moves to a row counted from 0 and works out BOF and EOF. The end is found by reading, not
// counting: with three rows, going to 3 loads a page that comes back empty, so EOF is set while
// m_pos stays 3, and MovePrevious() reaches row 2 from there. A negative position means before the
// first row.
void Recordset::setPosition(int pos)
{
    m_deleted = false;
    if (pos < 0) {
        m_pos = -1;
        m_bof = true;
        m_eof = false;
        return;
    }
    m_pos = pos;
    m_bof = false;
    const bool inPage = pos >= m_pageStart && pos < m_pageStart + int(m_page.size());
    if (!inPage)
        loadPage(pos);
    m_eof = !(pos >= m_pageStart && pos < m_pageStart + int(m_page.size()));
}

// Forgets edits and rows but runs nothing; settle() reads when a row or position is needed.
// Repeated calls are therefore cheap.
void Recordset::Requery()
{
    m_adding = false;
    m_edits.clear();
    m_page.clear();
    m_pageStart = 0;
    m_pos = 0;
    m_deleted = false;
    m_pending = true;
}

// Members that depend on the current row call this first. It is const so that reading members can
// trigger the delayed load, hence the cast. An empty result sets both BOF and EOF.
void Recordset::settle() const
{
    if (!m_pending)
        return;
    m_pending = false;
    auto* self = const_cast<Recordset*>(this);
    // The first row alone: a record set opened to add a row (a heard station, for every received
    // line) reads no more, and moving on reads the rows after it a page at a time.
    self->loadPage(0, 1);
    self->m_pos = 0;
    self->m_deleted = false;
    self->m_eof = m_page.empty();
    self->m_bof = m_eof;
}

int Recordset::RecordCount() const
{
    return m_query.count();
}

void Recordset::MoveFirst()
{
    m_pending = false;
    // Emptying the page makes setPosition() read from the database again, so MoveFirst() also
    // shows changes made since. It replaces a delayed load, so the pending mark is cleared.
    m_page.clear();
    setPosition(0);
    if (m_eof)
        m_bof = true;
}

void Recordset::MoveNext()
{
    settle();
    if (m_eof)
        fail(errNoCurrentRow, QStringLiteral("Either BOF or EOF is True, or the current record has been deleted. "
                                             "Requested operation requires a current record."));
    // After a delete the next row has moved up into the deleted row's place.
    setPosition(m_deleted ? m_pos : m_pos + 1);
}

void Recordset::MovePrevious()
{
    settle();
    if (m_bof)
        fail(errNoCurrentRow, QStringLiteral("Either BOF or EOF is True, or the current record has been deleted. "
                                             "Requested operation requires a current record."));
    // No correction for a delete is needed here, since rows before the deleted one keep their
    // places.
    setPosition(m_pos - 1);
}

void Recordset::MoveLast()
{
    m_pending = false;
    m_page.clear();
    const int n = RecordCount();
    // With no rows this asks for position -1, which sets BOF alone; the lines below add EOF, as an
    // empty record set reports both.
    setPosition(n - 1);
    if (n == 0) {
        m_eof = true;
        m_bof = true;
    }
}

void Recordset::Move(int count)
{
    settle();
    if (count == 0)
        return;
    int target = m_pos + count;
    // The step onto the row that took the deleted one's place counts as the first: after deleting
    // row 4, moving by 2 leads to 4 + 2 - 1 = 5.
    if (m_deleted && count > 0)
        target -= 1;
    if (m_eof && count > 0)
        fail(errNoCurrentRow, QStringLiteral("Either BOF or EOF is True, or the current record has been deleted. "
                                             "Requested operation requires a current record."));
    setPosition(target);
}

const QSqlRecord& Recordset::current() const
{
    settle();
    if (m_eof || m_bof || m_deleted)
        fail(errNoCurrentRow, QStringLiteral("Either BOF or EOF is True, or the current record has been deleted. "
                                             "Requested operation requires a current record."));
    // Update() empties the page, so the row is fetched again here by its position. The reference
    // returned is valid until the page is loaded or cleared again.
    if (!(m_pos >= m_pageStart && m_pos < m_pageStart + int(m_page.size())))
        const_cast<Recordset*>(this)->loadPage(m_pos);
    // The count of rows may have shrunk since the position was set, and the reload then returns
    // nothing.
    if (m_pos - m_pageStart >= int(m_page.size()))
        fail(errNoCurrentRow, QStringLiteral("The current record is no longer in the table."));
    return m_page[size_t(m_pos - m_pageStart)];
}

QStringList Recordset::fieldNames() const
{
    QStringList names;
    settle();
    // Without a current row there is no record to ask, so the table's columns serve instead. They
    // can differ from those of a select that names its own columns.
    if (m_eof || m_bof || m_deleted) {
        if (m_table)
            return m_table->columns;
        return names;
    }
    const QSqlRecord& r = current();
    for (int i = 0; i < r.count(); ++i)
        names << r.fieldName(i);
    return names;
}

QVariant Recordset::Fields(const QString& name) const
{
    const int col = m_table ? m_table->indexOf(name) : -1;
    // While a row is being added there is no stored row to read, so the values set so far are
    // answered; a column not set yet gives null.
    if (m_adding) {
        const auto it = col >= 0 ? m_edits.constFind(m_table->columns[col]) : m_edits.constEnd();
        return it == m_edits.constEnd() ? QVariant() : *it;
    }
    const QSqlRecord& r = current();
    int idx = -1;
    for (int i = 0; i < r.count(); ++i)
        if (r.fieldName(i).compare(name, Qt::CaseInsensitive) == 0) {
            idx = i;
            break;
        }
    if (idx < 0)
        fail(errItemNotFound, QStringLiteral("Item cannot be found in the collection corresponding to the requested "
                                             "name or ordinal: %1").arg(name));
    return typedValue(m_table, name, r.value(idx));
}

const TableInfo& Recordset::requireTable() const
{
    if (!m_table)
        fail(errItemNotFound, QStringLiteral("The record source names no table that can be changed."));
    return *m_table;
}

QVariant Recordset::storedValue(const QString& column, const QVariant& value) const
{
    return data::storedValue(*m_table, m_table->indexOf(column), value);
}

// Begins a new row in memory, discarding edits not yet written. Nothing reaches the database
// before Update(), and CancelUpdate() drops it.
void Recordset::AddNew()
{
    requireTable();
    m_adding = true;
    m_edits.clear();
}

void Recordset::setField(const QString& name, const QVariant& value)
{
    const TableInfo& t = requireTable();
    const int col = t.indexOf(name);
    if (col < 0)
        fail(errItemNotFound, QStringLiteral("Item cannot be found in the collection corresponding to the requested "
                                             "name or ordinal: %1").arg(name));
    if (t.hasId && col == 0)
        fail(errReadOnlyField, QStringLiteral("Field 'ID' cannot be updated; it is numbered by the database."));
    if (!m_adding)
        current(); // editing needs a current row
    // Keyed by the schema's spelling, so setting "callsign" and then "Callsign" changes one entry
    // instead of naming the column twice in the statement.
    m_edits.insert(t.columns[col], storedValue(t.columns[col], value));
}

// Builds the condition that picks out the current row and appends its values to binds. Call it
// after the values for SET are in the list, since the WHERE places come later in the text.
QString Recordset::rowMatch(QVariantList& binds) const
{
    const TableInfo& t = *m_table;
    if (t.hasId) {
        binds << Fields(QStringLiteral("ID"));
        return QStringLiteral("\"ID\" = ?");
    }
    // A table without ID: the first row whose values equal the current row's.
    const QSqlRecord& r = current();
    QStringList conds;
    for (int i = 0; i < r.count(); ++i) {
        const int col = t.indexOf(r.fieldName(i));
        if (col < 0)
            continue;
        // IS instead of =, because in SQL a null is not equal to a null and a row with an empty
        // column would otherwise never match.
        conds << quoted(t.columns[col]) + QStringLiteral(" IS ?");
        binds << r.value(i);
    }
    if (conds.isEmpty())
        fail(errNoCurrentRow, QStringLiteral("The current record cannot be identified."));
    // Equal rows cannot be told apart by their values, so the subquery with LIMIT 1 settles on one
    // rowid and the statement changes a single row.
    return QStringLiteral("rowid = (SELECT rowid FROM %1 WHERE %2 LIMIT 1)")
        .arg(quoted(t.name), conds.join(QStringLiteral(" AND ")));
}

// Writes the new row or the edits. State is cleared after the store has succeeded, so when it
// throws the edits are still there to be retried or cancelled.
void Recordset::Update()
{
    const TableInfo& t = requireTable();
    Connection* c = m_query.connection();
    if (m_adding) {
        QStringList cols, marks;
        QVariantList binds;
        for (auto it = m_edits.constBegin(); it != m_edits.constEnd(); ++it) {
            cols << quoted(it.key());
            marks << QStringLiteral("?");
            binds << it.value();
        }
        // SQLite accepts no empty column list, so a row with nothing set is inserted with its
        // defaults.
        const QString sql = cols.isEmpty()
            ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(t.name))
            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(quoted(t.name), cols.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
        c->store(t, sql, binds);
        m_adding = false;
        m_edits.clear();
        // The rows in hand may no longer match the table. The position is kept, and the next read
        // fetches from it.
        m_page.clear();
        return;
    }
    if (m_edits.isEmpty())
        return;
    QStringList sets;
    QVariantList binds;
    for (auto it = m_edits.constBegin(); it != m_edits.constEnd(); ++it) {
        sets << quoted(it.key()) + QStringLiteral(" = ?");
        binds << it.value();
    }
    const QString where = rowMatch(binds);
    c->store(t, QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(quoted(t.name), sets.join(QLatin1Char(',')), where),
            binds);
    m_edits.clear();
    m_page.clear();
}

void Recordset::CancelUpdate()
{
    m_adding = false;
    m_edits.clear();
}

// Removes the current row and leaves the record set without one: reading fails until a move. The
// position is kept for MoveNext() and Move() to correct.
void Recordset::Delete()
{
    const TableInfo& t = requireTable();
    QVariantList binds;
    const QString where = rowMatch(binds);
    m_query.connection()->store(t, QStringLiteral("DELETE FROM %1 WHERE %2").arg(quoted(t.name), where), binds);
    m_edits.clear();
    // The rows after it move up one place; the page in hand stays valid once the row leaves it.
    const int i = m_pos - m_pageStart;
    if (i >= 0 && i < int(m_page.size()))
        m_page.erase(m_page.begin() + i);
    else
        m_page.clear();
    m_deleted = true;
}

void Recordset::DeleteAll()
{
    const TableInfo& t = requireTable();
    // Without an ID to select by, rows go one at a time. After each delete MoveNext() stays at the
    // same position, where the next row has moved up, until the record set is empty.
    if (!t.hasId) {
        for (MoveFirst(); !eof(); MoveNext())
            Delete();
        return;
    }
    // One statement removes just the rows the select yields, with the select's own bound values.
    // It relies on the select returning the ID column.
    m_query.connection()->store(t, QStringLiteral("DELETE FROM %1 WHERE \"ID\" IN (SELECT \"ID\" FROM (%2))")
                                   .arg(quoted(t.name), m_query.sql()),
                               m_query.binds());
    Requery();
}

// ---------------------------------------------------------------------------------------------
// Adodc

Adodc::Adodc(QObject* parent)
    : QObject(parent)
{
}

Adodc::~Adodc() = default;

// Takes effect at the next Refresh(); a record set already open keeps its select.
void Adodc::setRecordSource(const QString& sql, const QVariantList& values)
{
    RecordSource = sql;
    RecordSourceValues = values;
}

void Adodc::Refresh()
{
    // Opened before the old record set is dropped, so a failure to open leaves that one in place.
    // If the select fails instead, none is left and the next Recordset() call tries again.
    auto conn = open(ConnectionString);
    m_rs.reset();
    m_rs = std::make_unique<data::Recordset>(conn, RecordSource, RecordSourceValues);
}

Recordset& Adodc::Recordset()
{
    if (!m_rs)
        Refresh();
    return *m_rs;
}

// Releases the record set and its share of the connection, not the cached connection itself. The
// next Recordset() call opens it anew.
void Adodc::Close()
{
    m_rs.reset();
}

// ---------------------------------------------------------------------------------------------
// Transaction

Transaction::Transaction(const QString& connectionText)
    : m_conn(open(connectionText))
{
    // Transactions nest by counting: only the outermost sends BEGIN, COMMIT or ROLLBACK. IMMEDIATE
    // takes the write lock at once, so a wait for another writer happens here and not halfway
    // through the stores.
    if (m_conn->depth++ == 0)
        m_conn->exec(QStringLiteral("BEGIN IMMEDIATE"), {});
}

// Leaving the scope without commit(), by an exception for example, rolls back when this is the
// outermost one. An error here is swallowed because a destructor must not throw.
Transaction::~Transaction()
{
    if (m_done)
        return;
    if (--m_conn->depth == 0) {
        try {
            m_conn->exec(QStringLiteral("ROLLBACK"), {});
        } catch (const vb::VbError&) {
        }
    }
}

void Transaction::commit()
{
    if (m_done)
        return;
    m_done = true;
    if (--m_conn->depth == 0)
        m_conn->exec(QStringLiteral("COMMIT"), {});
}

} // namespace data

namespace data {

namespace {

// A connection of its own for one call on the calling thread, closed and removed when it goes.
class AsideConnection {
public:
    AsideConnection(const QString& path, const QString& options)
        : m_name(QStringLiteral("kestrune-aside-%1").arg(++serial()))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        db.setConnectOptions(options);
        // The reason is kept instead of thrown: after a throw the destructor would not run and the
        // connection name would stay registered.
        if (!db.open())
            m_failure = sqlMessage(db.lastError());
    }
    ~AsideConnection()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }
    // Why it could not be opened; empty when it is open.
    const QString& failure() const { return m_failure; }

private:
    // Connection names are shared by the whole process and these calls may come from several
    // threads, so the count is atomic.
    static std::atomic<int>& serial()
    {
        static std::atomic<int> n{0};
        return n;
    }
    QString m_name;
    QString m_failure;
};

[[noreturn]] void failAside(const QString& path, const QString& why)
{
    fail(errDatabase, QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), why));
}

} // namespace

// Returns the first column of each row as text, null as an empty string. The file is opened
// read-only, so it has to exist.
QStringList readColumnAside(const QString& path, const QString& sql, const QVariantList& binds, int busyMs)
{
    QStringList values;
    QString failure;
    {
        AsideConnection c(path, QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1").arg(busyMs));
        failure = c.failure();
        if (failure.isEmpty()) {
            QSqlQuery q(c.db());
            q.setForwardOnly(true);
            bool ok = q.prepare(sql);
            for (int i = 0; ok && i < binds.size(); ++i)
                q.bindValue(i, binds[i]);
            ok = ok && q.exec();
            while (ok && q.next())
                values.append(q.value(0).toString());
            if (!ok)
                failure = sqlMessage(q.lastError());
        }
    }
    if (!failure.isEmpty())
        failAside(path, failure);
    return values;
}

// Runs one statement and returns the number of rows it changed.
int execAside(const QString& path, const QString& sql, const QVariantList& binds, int busyMs)
{
    QString failure;
    int affected = 0;
    {
        AsideConnection c(path, QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyMs));
        failure = c.failure();
        QSqlQuery q(c.db());
        // The sync mode is a setting of each connection, so it is set anew here and not taken over
        // from the cached one.
        if (failure.isEmpty() && !q.exec(QStringLiteral("PRAGMA synchronous=FULL")))
            failure = sqlMessage(q.lastError());
        bool ok = failure.isEmpty() && q.prepare(sql);
        for (int i = 0; ok && i < binds.size(); ++i)
            q.bindValue(i, binds[i]);
        ok = ok && q.exec();
        if (ok)
            affected = q.numRowsAffected();
        else if (failure.isEmpty())
            failure = sqlMessage(q.lastError());
    }
    if (!failure.isEmpty())
        failAside(path, failure);
    return affected;
}

// Stores every batch in one transaction, so either all rows are kept or none. Values are bound as
// given, without storedValue(), so dates and times should arrive in the text form typedValue()
// reads.
void storeRowsAside(const QString& path, const QList<RowsInto>& batches, int busyMs)
{
    QString failure;
    {
        AsideConnection c(path, QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyMs));
        failure = c.failure();
        QSqlQuery q(c.db());
        // Does nothing once a failure is recorded, so steps can be chained and the first error is
        // the one reported.
        const auto run = [&q, &failure](const QString& sql) {
            if (failure.isEmpty() && !q.exec(sql))
                failure = sqlMessage(q.lastError());
            return failure.isEmpty();
        };
        // Synced to disk at the commit, as every store of the program is.
        if (run(QStringLiteral("PRAGMA synchronous=FULL")) && run(QStringLiteral("BEGIN IMMEDIATE"))) {
            for (const RowsInto& batch : batches) {
                const TableInfo* t = findTable(batch.table);
                QStringList columns, marks;
                for (const QString& column : batch.columns) {
                    if (!t || t->indexOf(column) < 0) {
                        failure = QStringLiteral("no table %1 with a column %2").arg(batch.table, column);
                        break;
                    }
                    columns << quoted(t->columns.at(t->indexOf(column)));
                    marks << QStringLiteral("?");
                }
                // An empty batch is passed over, though its table and columns were still checked.
                // After a failure the remaining batches fall through here as well.
                if (!failure.isEmpty() || batch.rows.isEmpty())
                    continue;
                if (!q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                   .arg(quoted(t->name), columns.join(QLatin1Char(',')), marks.join(QLatin1Char(','))))) {
                    failure = sqlMessage(q.lastError());
                    break;
                }
                for (const QVariantList& row : batch.rows) {
                    for (int i = 0; i < row.size(); ++i)
                        q.bindValue(i, row.at(i));
                    if (!q.exec()) {
                        failure = sqlMessage(q.lastError());
                        break;
                    }
                }
                if (!failure.isEmpty())
                    break;
            }
            if (failure.isEmpty())
                run(QStringLiteral("COMMIT"));
            // Also reached when the COMMIT itself failed. Its own result is not looked at, so the
            // first error stays the one raised.
            if (!failure.isEmpty())
                q.exec(QStringLiteral("ROLLBACK"));
        }
        q.finish();
        q = QSqlQuery();
    }
    if (!failure.isEmpty())
        failAside(path, failure);
}

} // namespace data
