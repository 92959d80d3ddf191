#pragma once
// The records of the program: Data.db (SQLite) in the program folder, reached through a data control
// and its record set, the way every window keeps its rows.
//
// Usage:
//   data::Adodc Adodc1;                                   // a window's data control
//   Adodc1.ConnectionString = data::ConnectionText();     // either spelling opens <program folder>/Data.db
//   Adodc1.setRecordSource("select * from Messages order by ID desc");
//   Adodc1.Refresh();                                     // runs the record source; first row current
//   data::Recordset& rs = Adodc1.Recordset();
//   while (!rs.eof()) { QString from = rs.text("Callsign"); rs.MoveNext(); }
//   rs.AddNew(); rs.setField("Callsign", call); rs.setField("PMDate", QDate::currentDate()); rs.Update();
//   rs.Requery();
//   Adodc1.setRecordSource("select * from Messages where [ID] = ?", {id});   // values are bound
//   Adodc1.Refresh(); Adodc1.Recordset().Delete();
//
// Every table is created on first use; ID is numbered by the database. Table and column names match
// without regard to case. Rows are read a page at a time (no statement stays open between calls), so a
// record set over a million rows costs only the page in hand. Values are always bound, never pasted into
// SQL. Each store is its own committed transaction in a WAL journal, synced to disk before it returns
// (the heard list's rows: see TableInfo::syncEachStore).
// Failures throw vb::VbError with a readable description (source "Data").
// Dates are stored as yyyy-MM-dd, times as HH:mm:ss; fields of date and time columns read back as
// QDate and QTime, and displayText() shows them in the system's formats.
#include <QDate>
#include <QHash>
#include <QObject>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <memory>
#include <vector>

class QSqlQuery;

namespace data {

// Error numbers raised by the data layer.
enum : int {
    errDatabase = -2147467259,  // the file cannot be opened or is not a database, a statement failed
    errItemNotFound = 3265,     // no such table or column
    errNoCurrentRow = 3021,     // EOF or BOF, or the current row was deleted
    errReadOnlyField = 3027,    // ID is numbered by the database
};

// "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=<program folder>\Data.mdb;Persist Security Info=False"
QString ConnectionText();
// The database file the program uses: <program folder>/Data.db.
QString databasePath();

// Column kinds of the schema.
enum class ColumnType { Text, Integer, Date, Time };

// The schema: every table with its columns (canonical spelling). ID first where the table has one.
struct TableInfo {
    QString name;
    QStringList columns;
    QList<ColumnType> types;
    bool hasId = true;
    // Each store is synced to disk before it returns (survives a power cut). The heard list, which
    // takes a row per received line, is synced at checkpoints instead: its stores survive a crash of
    // the program, and a power cut can take only the last moments' rows.
    bool syncEachStore = true;
    int indexOf(const QString& column) const; // case-insensitive, -1 when missing
};
const QList<TableInfo>& schema();
const TableInfo* findTable(const QString& name); // case-insensitive, [..] and ".." quotes allowed

// A value as the lists and text boxes show it: dates and times in the system's formats.
QString displayText(const QVariant& value);
// The schema table a select text reads (its first FROM), nullptr when none.
const TableInfo* tableOfSelect(const QString& sql);
// A stored value as read back: QDate / QTime for the date and time columns of the table.
QVariant typedValue(const TableInfo* table, const QString& column, const QVariant& stored);

class Connection;

// Runs a select text with bound values a page at a time (used by record sets and list models).
class PagedQuery {
public:
    PagedQuery() = default;
    PagedQuery(std::shared_ptr<Connection> conn, QString sql, QVariantList binds);

    // Exact number of rows the select gives now.
    int count() const;
    // Rows [offset, offset + limit) with their field names.
    std::vector<QSqlRecord> rows(int offset, int limit) const;
    const QString& sql() const { return m_sql; }
    const QVariantList& binds() const { return m_binds; }
    Connection* connection() const { return m_conn.get(); }

private:
    std::shared_ptr<Connection> m_conn;
    QString m_sql;
    QVariantList m_binds;
};

class Recordset {
public:
    Recordset(std::shared_ptr<Connection> conn, const QString& sql, const QVariantList& binds);

    bool eof() const { settle(); return m_eof; }
    bool bof() const { settle(); return m_bof; }
    // Exact number of rows the record source gives now.
    int RecordCount() const;
    void MoveFirst();
    void MoveNext();
    void MovePrevious();
    void MoveLast();
    void Move(int count);
    // Re-runs the record source; the first row becomes current.
    void Requery();

    // Value of a column of the current row (case-insensitive name). Error 3021 without a current row,
    // 3265 for a column the record source does not give.
    QVariant Fields(const QString& name) const;
    QString text(const QString& name) const { return displayText(Fields(name)); }
    QStringList fieldNames() const;

    // A new row: AddNew, setField per column, Update. setField without AddNew edits the current row,
    // and Update writes the change.
    void AddNew();
    void setField(const QString& name, const QVariant& value);
    void Update();
    void CancelUpdate();
    bool editing() const { return m_adding || !m_edits.isEmpty(); }
    // Removes the current row from its table at once; MoveNext then reaches the row after it.
    void Delete();
    // Removes every row the record source gives, in one statement (a purge of a large table).
    void DeleteAll();

    // The table the record source reads (nullptr when it names none of the schema).
    const TableInfo* table() const { return m_table; }

private:
    void loadPage(int offset, int limit = kPageRows);
    void settle() const; // reads the first row after a requery, when first needed
    void setPosition(int pos);
    const QSqlRecord& current() const;
    const TableInfo& requireTable() const;
    QVariant storedValue(const QString& column, const QVariant& value) const;
    QString rowMatch(QVariantList& binds) const;

    static constexpr int kPageRows = 64; // rows read at a time

    PagedQuery m_query;
    const TableInfo* m_table = nullptr;
    std::vector<QSqlRecord> m_page;
    int m_pageStart = 0;
    int m_pos = 0;        // index of the current row
    bool m_eof = true;
    bool m_bof = true;
    bool m_deleted = false; // the current row was deleted
    mutable bool m_pending = false; // requeried, first row not read yet
    bool m_adding = false;
    QHash<QString, QVariant> m_edits; // canonical column -> value
};

// The data control: connection text and record source take effect at the next Refresh.
class Adodc : public QObject {
    Q_OBJECT
public:
    explicit Adodc(QObject* parent = nullptr);
    ~Adodc() override;

    QString ConnectionString;
    QString RecordSource;
    QVariantList RecordSourceValues; // bound to the record source's "?" in order

    void setRecordSource(const QString& sql, const QVariantList& values = {});
    // Runs the record source and opens a new record set on its first row.
    void Refresh();
    // The open record set; a control never refreshed opens one with its current texts.
    data::Recordset& Recordset();
    bool hasRecordset() const { return m_rs != nullptr; }
    // Lets go of the record set.
    void Close();

private:
    std::unique_ptr<data::Recordset> m_rs;
};

// Opens (creating the file and its tables when needed) the database a connection text names.
std::shared_ptr<Connection> open(const QString& connectionText = QString());

// Runs several stores as one transaction (purges and bulk loads); commits at commit(), rolls back when
// destroyed without it.
class Transaction {
public:
    explicit Transaction(const QString& connectionText = QString());
    ~Transaction();
    void commit();

private:
    std::shared_ptr<Connection> m_conn;
    bool m_done = false;
};

// Closes every cached connection (tests, before a folder goes away).
void closeAll();

// How long a statement waits for a database that another connection or process holds locked before
// it fails with "database is locked": the user's own actions wait long, stores made while receiving
// wait briefly, so a database locked elsewhere never freezes reception.
constexpr int kBusyWaitMs = 5000;
constexpr int kReceiveBusyWaitMs = 250;

// While it lives, every statement waits at most ms for a locked database.
class BusyWait {
public:
    explicit BusyWait(int ms);
    ~BusyWait();
    BusyWait(const BusyWait&) = delete;
    BusyWait& operator=(const BusyWait&) = delete;

private:
    int m_previous;
};

// Reads the first column of every row a select gives, on a connection of its own opened for this call
// on the calling thread, read-only: a worker thread reads a large set this way beside the event loop,
// and the program's own connection is not touched. path: databasePath() as the main thread gave it.
// Waits at most busyMs for a database locked elsewhere; throws VbError when it cannot read.
QStringList readColumnAside(const QString& path, const QString& sql, const QVariantList& binds,
                            int busyMs = kBusyWaitMs);
// Runs one statement that changes rows (bound values), synced to disk, on a connection of its own as
// above; returns how many rows it changed. Throws VbError when it fails.
int execAside(const QString& path, const QString& sql, const QVariantList& binds, int busyMs = kBusyWaitMs);
// Rows for one table: the columns named, and each row's values in that order.
struct RowsInto {
    QString table;
    QStringList columns;
    QList<QVariantList> rows;
};
// Stores the rows in one transaction, synced to disk, on a connection of its own opened for this call
// on the calling thread: a worker thread stores a large batch this way beside the event loop. Waits at
// most busyMs for a database locked elsewhere; throws VbError when the rows could not be stored (none
// of them is then).
void storeRowsAside(const QString& path, const QList<RowsInto>& batches, int busyMs = kBusyWaitMs);

// A new row: column names and values, assigned in this order.
using RowFields = QList<QPair<QString, QVariant>>;

// Stores one row through a data control, on the record set it has open: add new, the fields, update,
// requery. control() gives the control (a store's own, its record source set and refreshed); it is
// called inside the store, so a failure there counts as a failed store. Waits at most
// kReceiveBusyWaitMs for a locked database. Returns why the row was not stored (the error's
// description), empty when it was; the caller tells the user and logs it.
//   const QString failure = data::storeRow([this]() -> data::Adodc& { return openTable(); },
//                                          {{"Callsign", call}, {"Date", QDate::currentDate()}});
QString storeRow(const std::function<Adodc&()>& control, const RowFields& fields);

// Adds rows to one table without a record set: its INSERT is prepared once on the program's database
// and kept ready for the next row. For a store that takes a row per received line (the heard list),
// where opening a record set and reading its newest row for each row cost more than the row itself.
// Each row is its own committed transaction, done before insert() returns; the table's sync applies.
//   data::RowInserter heard("HeardList", {"Callsign", "Time", "Date"});
//   const QString failure = heard.insert({call, QTime::currentTime(), QDate::currentDate()});
class RowInserter {
public:
    RowInserter(const QString& table, const QStringList& columns);

    // Stores one row, values in the order of the columns (dates and times as a record set stores
    // them). Waits at most kReceiveBusyWaitMs for a locked database. Returns why the row was not
    // stored (the error's description), empty when it was.
    QString insert(const QVariantList& values) const;

private:
    const TableInfo* m_table = nullptr;
    QList<int> m_columns; // indexes into the table's columns
    QString m_sql;
    QString m_failure; // why the inserter cannot store at all (an unknown table or column)
};

} // namespace data
