// The record layer: Data.db, the data control and its record set.
#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QHeaderView>
#include <QHelpEvent>
#include <QToolTip>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>
#include <atomic>
#include <csignal>
#include <thread>

#include "TestSupport.h"
#include "VbError.h"
#include "data/Data.h"
#include "data/RecordList.h"
#include "program/App.h"

using namespace data;

namespace {

// Stores one message through a data control, as the mailbox does.
void storeMessage(const QString& call, const QString& text)
{
    // The connection text and the select must be set before Refresh, which opens the record set.
    // AddNew then starts a row, setField fills it and Update stores it; a failure on the way
    // leaves as a vb::VbError.
    Adodc a;
    a.ConnectionString = ConnectionText();
    a.setRecordSource(QStringLiteral("select * from Messages order by ID desc"));
    a.Refresh();
    Recordset& rs = a.Recordset();
    rs.AddNew();
    rs.setField(QStringLiteral("Callsign"), call);
    rs.setField(QStringLiteral("Message"), text);
    // Fixed date and time, which other tests compare with when they read the row back.
    rs.setField(QStringLiteral("PMDate"), QDate(2026, 12, 17));
    rs.setField(QStringLiteral("PMTime"), QTime(20, 5, 9));
    rs.Update();
    rs.Requery();
}

// Reads through a data control of its own, so it sees what is stored and not what another record
// set still holds. With no rows eof is true at once and the list is empty.
QStringList callsigns(const QString& sql)
{
    Adodc a;
    a.ConnectionString = ConnectionText();
    a.setRecordSource(sql);
    a.Refresh();
    QStringList out;
    for (Recordset& rs = a.Recordset(); !rs.eof(); rs.MoveNext())
        out << rs.text(QStringLiteral("callsign"));
    return out;
}

// The rows of a select as stored in the file, each row's values joined by "|".
QStringList storedRows(const QString& sql)
{
    QStringList out;
    {
        // A plain Qt connection goes round the record layer and shows the values as they are
        // stored. The inner block destroys the connection object and the query before
        // removeDatabase, which warns about a connection still in use otherwise.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        db.setDatabaseName(databasePath());
        db.open();
        QSqlQuery q(db);
        q.exec(sql);
        while (q.next()) {
            QStringList values;
            for (int i = 0; i < q.record().count(); ++i)
                values << q.value(i).toString();
            out << values.join(QLatin1Char('|'));
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    return out;
}

} // namespace

// Every test, and each row of a test with data, runs between init and cleanup and so starts in a
// new folder without a Data.db.
class TestData : public QObject {
    Q_OBJECT
private slots:
    void init() { m_folder = std::make_unique<testsupport::TempProgramFolder>(); }
    void cleanup()
    {
        // The connections are closed before the folder goes, so that no open database file is left
        // in a folder being removed.
        closeAll();
        m_folder.reset();
    }

    void createsEveryTableOnFirstUse()
    {
        // Nothing creates the file in advance: the first Refresh makes it together with its
        // tables.
        QVERIFY(!QFile::exists(m_folder->file(QStringLiteral("Data.db"))));
        Adodc a;
        a.ConnectionString = ConnectionText();
        a.setRecordSource(QStringLiteral("select * from HeardList"));
        a.Refresh();
        // An empty record set stands at both ends at once, so eof and bof are both true.
        QVERIFY(a.Recordset().eof());
        QVERIFY(a.Recordset().bof());
        QCOMPARE(a.Recordset().RecordCount(), 0);
        QVERIFY(QFile::exists(m_folder->file(QStringLiteral("Data.db"))));
        // A select on a table that does not exist raises an error, so each Refresh that passes
        // proves its table is there, and the count proves it is empty.
        for (const char* t : {"Messages", "HeardList", "Beacon1", "Beacon2", "Address", "Email", "EmailTemp",
                              "GateWayLog", "gpstracking"}) {
            a.setRecordSource(QStringLiteral("select * from ") + QLatin1String(t));
            a.Refresh();
            QCOMPARE(a.Recordset().RecordCount(), 0);
        }
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
        db.setDatabaseName(m_folder->file(QStringLiteral("Data.db")));
        QVERIFY(db.open());
        QSqlQuery q(db);
        // SQLite keeps the WAL mode in the file itself, so this separate connection sees what the
        // record layer chose.
        QVERIFY(q.exec(QStringLiteral("PRAGMA journal_mode")) && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("wal"));
        // The query is released first, then the connection closed and its handle dropped, because
        // removeDatabase expects nothing to use the connection any more.
        q = QSqlQuery();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("peek"));
    }

    void bothConnectionSpellingsOpenOneFile_data()
    {
        QTest::addColumn<QString>("text");
        // %1 stands for the program folder.
        QTest::newRow("standard") << QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1\\Data.mdb;"
                                                    "Persist Security Info=False");
        // The blank after the equals sign and the lower-case file name must still lead to the same
        // file, even where file names are case-sensitive.
        QTest::newRow("blank, lower case") << QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source= "
                                                             "%1\\data.mdb;Persist Security Info=False");
        QTest::newRow("empty") << QString();
    }
    void bothConnectionSpellingsOpenOneFile()
    {
        QFETCH(QString, text);
        // Stored through ConnectionText(), so finding this row below proves that the other
        // spelling opened the same database.
        storeMessage(QStringLiteral("AB1CD"), QStringLiteral("hello"));
        Adodc a;
        QCOMPARE(ConnectionText(), QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%1\\Data.mdb;"
                                                  "Persist Security Info=False").arg(app::path()));
        // Without a %1 to replace, arg would only print a warning, so that row passes its text on
        // unchanged.
        a.ConnectionString = text.isEmpty() ? text : text.arg(app::path());
        a.setRecordSource(QStringLiteral("select * from messages"));
        a.Refresh();
        QCOMPARE(a.Recordset().RecordCount(), 1);
        // Neither the table name in the select nor the field name here is written as when the row
        // was stored; letter case does not matter for either.
        QCOMPARE(a.Recordset().text(QStringLiteral("MESSAGE")), QStringLiteral("hello"));
    }

    void rowsAreNumberedAndReadBack()
    {
        storeMessage(QStringLiteral("AA1"), QStringLiteral("one"));
        // Quotes, a semicolon and a comment mark must come back unchanged, which they would not if
        // the value were pasted into the SQL text.
        storeMessage(QStringLiteral("BB2"), QStringLiteral("it's \"two\"; drop table Messages; --"));
        storeMessage(QStringLiteral("CC3"), QStringLiteral("three"));
        Adodc a;
        a.ConnectionString = ConnectionText();
        a.setRecordSource(QStringLiteral("select * from Messages order by ID desc"));
        a.Refresh();
        Recordset& rs = a.Recordset();
        QCOMPARE(rs.RecordCount(), 3);
        QVERIFY(!rs.bof());
        // The IDs count up from 1 and the select is newest first, so the first of three rows has
        // ID 3.
        QCOMPARE(rs.Fields(QStringLiteral("Id")).toInt(), 3);
        QCOMPARE(rs.text(QStringLiteral("callsign")), QStringLiteral("CC3"));
        QCOMPARE(rs.Fields(QStringLiteral("PMdate")).toDate(), QDate(2026, 12, 17));
        QCOMPARE(rs.Fields(QStringLiteral("PMTime")).toTime(), QTime(20, 5, 9));
        rs.MoveNext();
        QCOMPARE(rs.text(QStringLiteral("Message")), QStringLiteral("it's \"two\"; drop table Messages; --"));
        // Move counts from the current row: one step on from the second row reaches the third,
        // which is the oldest and has ID 1.
        rs.Move(1);
        QCOMPARE(rs.Fields(QStringLiteral("ID")).toInt(), 1);
        rs.MoveNext();
        QVERIFY(rs.eof());
        // Past the last row there is no current row, so both reading a field and moving on raise
        // an error. MoveFirst makes the record set usable again.
        QVERIFY_THROWS_EXCEPTION(vb::VbError, rs.Fields(QStringLiteral("Callsign")));
        QVERIFY_THROWS_EXCEPTION(vb::VbError, rs.MoveNext());
        rs.MoveFirst();
        QCOMPARE(rs.text(QStringLiteral("Callsign")), QStringLiteral("CC3"));
        // A column the table does not have, and ID, cannot be written.
        rs.AddNew();
        QVERIFY_THROWS_EXCEPTION(vb::VbError, rs.setField(QStringLiteral("Nope"), 1));
        QVERIFY_THROWS_EXCEPTION(vb::VbError, rs.setField(QStringLiteral("ID"), 99));
        // Drops the row begun by AddNew, so nothing of it is stored and the numbering below is not
        // disturbed.
        rs.CancelUpdate();

        // The ID is never reused after the newest row is deleted.
        a.setRecordSource(QStringLiteral("select * from Messages where [ID] = ?"), {3});
        a.Refresh();
        a.Recordset().Delete();
        storeMessage(QStringLiteral("DD4"), QStringLiteral("four"));
        a.setRecordSource(QStringLiteral("select * from Messages order by ID desc"));
        a.Refresh();
        // The highest ID left was 2, yet the new row gets 4 and not 3, so an ID kept elsewhere can
        // never point to a different message.
        QCOMPARE(a.Recordset().Fields(QStringLiteral("ID")).toInt(), 4);
    }

    void deleteThenMoveNextReachesTheNextRow()
    {
        for (int i = 0; i < 200; ++i)
            storeMessage(QStringLiteral("S%1").arg(i), QString());
        Adodc a;
        a.ConnectionString = ConnectionText();
        a.setRecordSource(QStringLiteral("select * from Messages order by ID desc"));
        a.Refresh();
        Recordset& rs = a.Recordset();
        rs.Move(5);
        // The rows run from S199 down, so five steps from the first one is S194.
        QCOMPARE(rs.text(QStringLiteral("Callsign")), QStringLiteral("S194"));
        rs.Delete();
        // After Delete the position stays on the gap: there is no row to read until a move, and
        // MoveNext then gives S193 without skipping one.
        QVERIFY_THROWS_EXCEPTION(vb::VbError, rs.Fields(QStringLiteral("Callsign")));
        rs.MoveNext();
        QCOMPARE(rs.text(QStringLiteral("Callsign")), QStringLiteral("S193"));
        QCOMPARE(rs.RecordCount(), 199);

        // Delete every row the way a purge does, across pages.
        rs.MoveFirst();
        // Each turn needs both calls, since Delete alone does not move on. With 199 rows left the
        // loop has to fetch further pages while rows disappear under it.
        while (!rs.eof()) {
            rs.Delete();
            rs.MoveNext();
        }
        QCOMPARE(callsigns(QStringLiteral("select * from Messages")), QStringList());
    }

    void theFirstRowComesAloneAndTheRestByPages()
    {
        // A refresh reads the first row alone; deleting it, moving on, and walking back all reach the
        // rows after it in order.
        QStringList stored;
        for (int i = 0; i < 150; ++i) {
            storeMessage(QStringLiteral("P%1").arg(i), QString());
            // Prepending keeps the expected list in the order of the select, newest first, from
            // P149 down to P0.
            stored.prepend(QStringLiteral("P%1").arg(i));
        }
        Adodc a;
        a.ConnectionString = ConnectionText();
        a.setRecordSource(QStringLiteral("select * from Messages order by ID desc"));
        a.Refresh();
        Recordset& rs = a.Recordset();
        QCOMPARE(rs.text(QStringLiteral("Callsign")), QStringLiteral("P149"));
        // Only the first row has been read at this point, so the rest must be fetched relative to
        // a row that no longer exists. None may be skipped or repeated.
        rs.Delete();
        stored.removeFirst();
        rs.MoveNext();
        QStringList walked;
        for (; !rs.eof(); rs.MoveNext())
            walked << rs.text(QStringLiteral("Callsign"));
        QCOMPARE(walked, stored);
        // The walk ended past the last row, and one step back from there lands on the last row,
        // P0.
        rs.MovePrevious();
        QCOMPARE(rs.text(QStringLiteral("Callsign")), QStringLiteral("P0"));

        // Starts again with a single row read. Going on to P147 fetches more rows, and stepping
        // back must still find P148.
        a.Refresh();
        QCOMPARE(a.Recordset().text(QStringLiteral("Callsign")), QStringLiteral("P148"));
        a.Recordset().MoveNext();
        QCOMPARE(a.Recordset().text(QStringLiteral("Callsign")), QStringLiteral("P147"));
        a.Recordset().MovePrevious();
        QCOMPARE(a.Recordset().text(QStringLiteral("Callsign")), QStringLiteral("P148"));
    }

    void aBriefWaitEndsWithItsStore()
    {
        // A row stored while receiving waits briefly for a lock; the user's next statement waits long
        // again, and outlasts a lock another connection holds for a moment.
        Adodc store;
        // storeRow gets this function instead of a ready table, so the control is set up and
        // refreshed when storeRow calls it. The control is captured by reference and has to
        // outlive the call.
        const auto table = [&]() -> Adodc& {
            store.ConnectionString = ConnectionText();
            store.setRecordSource(QStringLiteral("select * from Messages order by ID desc"));
            store.Refresh();
            return store;
        };
        // storeRow reports a failure as text, and an empty string means the row was stored.
        QCOMPARE(storeRow(table, {{QStringLiteral("Callsign"), QStringLiteral("R1")}}), QString());
        std::atomic<bool> locked = false;
        // Read here and passed in by value, so the thread does not call the record layer, whose
        // connections belong to the main thread.
        const QString path = databasePath();
        std::thread holder([&] {
            {
                // A Qt SQL connection may be used only by the thread that made it, so the holder
                // opens its own under its own name.
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
                db.setDatabaseName(path);
                // BEGIN EXCLUSIVE keeps other connections from writing until the ROLLBACK, 700 ms
                // later. The flag is set only once the lock is really held.
                if (db.open() && QSqlQuery(db).exec(QStringLiteral("BEGIN EXCLUSIVE"))) {
                    locked = true;
                    QThread::msleep(700);
                    QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
                }
                db.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("holder"));
        });
        QElapsedTimer waiting;
        waiting.start();
        // Storing before the lock is taken would prove nothing, so the test waits for the flag,
        // but at most five seconds in case the thread cannot get the lock.
        while (!locked && waiting.elapsed() < 5000)
            QThread::msleep(5);
        // Remembered now and checked after the join. A failing QVERIFY returns from the test, and
        // destroying a thread that has not been joined ends the whole program.
        const bool held = locked;
        QString failure;
        // The error is kept as text for the same reason: an exception leaving here would skip the
        // join.
        try {
            storeMessage(QStringLiteral("U1"), QString());
        } catch (const vb::VbError& e) {
            failure = e.description();
        }
        holder.join();
        QVERIFY(held);
        QCOMPARE(failure, QString());
        QCOMPARE(callsigns(QStringLiteral("select * from Messages order by ID")), (QStringList{QStringLiteral("R1"), QStringLiteral("U1")}));
    }

    // Address rows have no ID, so the record set has to find the row to change or delete in
    // another way, and two rows called "Ann" with the same values must not be taken for one.
    void editsAndTablesWithoutId()
    {
        Adodc a;
        a.ConnectionString = ConnectionText();
        a.setRecordSource(QStringLiteral("select * from Address"));
        a.Refresh();
        for (const char* n : {"Ann", "Bob", "Ann"}) {
            a.Recordset().AddNew();
            a.Recordset().setField(QStringLiteral("name"), QString::fromLatin1(n));
            a.Recordset().setField(QStringLiteral("Callsign"), QStringLiteral("X") + QLatin1String(n));
            a.Recordset().Update();
        }
        a.Refresh();
        Recordset& rs = a.Recordset();
        QCOMPARE(rs.RecordCount(), 3);
        rs.Delete(); // one "Ann" only
        QCOMPARE(rs.RecordCount(), 2);
        rs.MoveNext();
        // Without AddNew before it, setField changes the current row. That is Bob's, reached by
        // MoveNext from the deleted first row.
        rs.setField(QStringLiteral("Email"), QStringLiteral("bob@example.org"));
        rs.Update();
        QCOMPARE(callsigns(QStringLiteral("select * from Address where Email = 'bob@example.org'")),
                 QStringList{QStringLiteral("XBob")});
    }

    void badDatabaseRaisesAClearError_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expected");
        // The bytes do not begin with SQLite's file header, so SQLite refuses the file with its
        // own wording, which the error must carry on to the user.
        QTest::newRow("not a database") << QByteArray(4096, 'x') << QStringLiteral("file is not a database");
    }
    void badDatabaseRaisesAClearError()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        m_folder->write(QStringLiteral("Data.db"), content);
        Adodc a;
        a.ConnectionString = ConnectionText();
        a.setRecordSource(QStringLiteral("select * from Messages"));
        try {
            a.Refresh();
            QFAIL("no error");
        } catch (const vb::VbError& e) {
            QVERIFY2(e.description().contains(QStringLiteral("Data.db cannot be opened")), qPrintable(e.description()));
            QCOMPARE(e.description(), QStringLiteral("Data.db cannot be opened: ") + expected);
        }
        // The file is left as it was.
        QCOMPARE(m_folder->read(QStringLiteral("Data.db")), content);
    }

    void anInserterStoresRowsAsARecordSetWould()
    {
        // The values of insert go with these columns by position. Time stands before Date here and
        // the table name is in lower case, and neither may matter.
        const RowInserter heard(QStringLiteral("heardlist"),
                                {QStringLiteral("Callsign"), QStringLiteral("Time"), QStringLiteral("Date")});
        QCOMPARE(heard.insert({QStringLiteral("Q1ABC"), QTime(9, 5, 7), QDate(2026, 12, 18)}), QString());
        closeAll(); // the statement is prepared again on the next connection
        QCOMPARE(heard.insert({QStringLiteral("Q2XYZ"), QTime(23, 59, 59), QDate(2026, 12, 31)}), QString());
        // Read without the record layer to check the stored form: dates as yyyy-MM-dd and times as
        // hh:mm:ss, so 9:05:07 becomes 09:05:07. Both rows are numbered by the table.
        QCOMPARE(storedRows(QStringLiteral("select ID, Callsign, Date, Time from HeardList order by ID")),
                 (QStringList{QStringLiteral("1|Q1ABC|2026-12-18|09:05:07"), QStringLiteral("2|Q2XYZ|2026-12-31|23:59:59")}));
        // Read back through a record set as the list window reads it: newest first, typed.
        Adodc a;
        a.ConnectionString = ConnectionText();
        a.setRecordSource(QStringLiteral("select * from HeardList order by ID desc"));
        a.Refresh();
        // The stored text comes back as a date and a time through the record set, just as if the
        // record set had written it.
        QCOMPARE(a.Recordset().Fields(QStringLiteral("Date")).toDate(), QDate(2026, 12, 31));
        QCOMPARE(a.Recordset().Fields(QStringLiteral("Time")).toTime(), QTime(23, 59, 59));
    }

    void anInserterOnAnUnknownTableOrColumnStoresNothing_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::newRow("no such table") << "NoSuchTable" << "Callsign";
        QTest::newRow("no such column") << "HeardList" << "Nope";
        // The table numbers this column itself, so a value for it is refused even though the
        // column exists.
        QTest::newRow("the numbered ID") << "HeardList" << "ID";
    }

    void anInserterOnAnUnknownTableOrColumnStoresNothing()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        const RowInserter bad(table, {column});
        // insert does not throw. It returns the reason as text, so a caller that ignores the
        // result would not notice the failure.
        QVERIFY(!bad.insert({QStringLiteral("x")}).isEmpty());
        QCOMPARE(storedRows(QStringLiteral("select * from HeardList")), QStringList());
    }

    void missingTableOrColumnRaises()
    {
        Adodc a;
        a.ConnectionString = ConnectionText();
        a.setRecordSource(QStringLiteral("select * from NoSuchTable"));
        // Setting the source does not check it; the error comes only when Refresh runs the select.
        // The same control can then be given another source.
        QVERIFY_THROWS_EXCEPTION(vb::VbError, a.Refresh());
        a.setRecordSource(QStringLiteral("select Nope from Messages"));
        QVERIFY_THROWS_EXCEPTION(vb::VbError, a.Refresh());
    }

    void aStoredRowSurvivesAKill()
    {
        QProcess p;
        // Starts this same test program in its second mode, handled in main, and passes the folder
        // so the child writes to the database read below.
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--store-and-die"), app::path()});
        QVERIFY(p.waitForFinished(20000));
        // Shows that the child was really killed; a normal end would mean that it never got as far
        // as raising the signal.
        QCOMPARE(p.exitStatus(), QProcess::CrashExit);
        QCOMPARE(callsigns(QStringLiteral("select * from Messages")), QStringList{QStringLiteral("KILL1")});
    }

    void listModelHoldsOnlyAFewPages()
    {
        {
            // One transaction around all 5000 rows makes a single commit of them, where each
            // storeMessage would otherwise commit its own row.
            Transaction t;
            for (int i = 0; i < 5000; ++i)
                storeMessage(QStringLiteral("N%1").arg(i), QString());
            t.commit();
        }
        ReportView v;
        // The last argument is a sample text whose width becomes the column's width. Without a
        // sample the column is hidden, but its values can still be read, as text(0) does below.
        v.addColumn(QStringLiteral("ID"), QStringLiteral("ID"), QString());
        v.addColumn(QStringLiteral("From"), QStringLiteral("Callsign"), QStringLiteral("Q0ABC/MQ"));
        v.addColumn(QStringLiteral("Date"), QStringLiteral("PMDate"), QStringLiteral("0000110gggn"));
        QVERIFY(v.isColumnHidden(0));
        QCOMPARE(v.columnWidth(1), v.fontMetrics().horizontalAdvance(QStringLiteral("Q0ABC/MQ")));
        v.setQuery(ConnectionText(), QStringLiteral("select * from Messages order by ID desc"));
        QCOMPARE(v.rowCount(), 5000);
        QCOMPARE(v.text(0), QStringLiteral("5000"));
        QCOMPARE(v.text(0, 1), QStringLiteral("N4999"));
        QCOMPARE(v.text(4999, 1), QStringLiteral("N0"));
        QCOMPARE(v.text(0, 2), QLocale::system().toString(QDate(2026, 12, 17), QLocale::ShortFormat));
        // Steps of 97 jump from page to page. Row 97 must be N4902, since row r holds N(4999 - r).
        for (int r = 0; r < 5000; r += 97)
            QCOMPARE(v.text(r, 1), QStringLiteral("N%1").arg(4999 - r));
        // However many rows were read, the view keeps at most 1024 of the 5000, so old pages must
        // have been let go.
        QVERIFY(v.records()->cachedRows() <= 1024);
        storeMessage(QStringLiteral("NEW"), QString());
        QCOMPARE(v.rowCount(), 5000); // not before the list is refreshed
        v.refresh();
        // The refresh adds the new row at the top: there are now 5001 rows, and N0 has moved from
        // row 4999 to row 5000.
        QCOMPARE(v.text(0, 1), QStringLiteral("NEW"));

        // The view holds only the rows on screen; selection and scrolling go by row of the table.
        v.resize(300, 200);
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        // The model has rows only for what fits on the screen, so its row numbers are not those of
        // the table.
        QVERIFY(v.model()->rowCount() < 30);
        v.selectRow(4000);
        QCOMPARE(v.selectedRow(), 4000);
        QVERIFY(v.rowScrollBar()->value() <= 4000 && v.rowScrollBar()->value() + v.model()->rowCount() > 4000);
        // Table row minus top() gives the model row. The same sum is needed wherever the model or
        // the Qt selection is asked about a table row.
        const int shown = 4000 - v.records()->top();
        QCOMPARE(v.model()->data(v.model()->index(shown, 1)).toString(), v.text(4000, 1));
        QCOMPARE(v.selectionModel()->selectedRows().value(0).row(), shown);
        v.rowScrollBar()->setValue(0); // scrolled away: the selection stays on its row
        QCOMPARE(v.selectedRow(), 4000);
        // Qt's selection knows only the rows on screen, so it is empty while the selected row is
        // out of sight. selectedRow() keeps the table row.
        QVERIFY(v.selectionModel()->selectedRows().isEmpty());
        QTest::keyClick(&v, Qt::Key_End);
        QCOMPARE(v.selectedRow(), 5000);
        QCOMPARE(v.model()->data(v.model()->index(5000 - v.records()->top(), 1)).toString(), QStringLiteral("N0"));
        // The last row is wholly on screen.
        QVERIFY(v.visualRect(v.model()->index(5000 - v.records()->top(), 1)).bottom() <= v.viewport()->height());
        QTest::keyClick(&v, Qt::Key_Up);
        QCOMPARE(v.text(v.selectedRow(), 1), QStringLiteral("N1"));
        QTest::keyClick(&v, Qt::Key_Home);
        QCOMPARE(v.selectedRow(), 0);
        QCOMPARE(v.records()->top(), 0);
        // A click on the row only partly on screen selects it; the table itself never scrolls.
        const int h = v.verticalHeader()->defaultSectionSize();
        // Grows the window pixel by pixel until half a row is left over at the bottom. With rows
        // 20 pixels high it stops at a remainder of 10, and h steps are enough to pass through
        // every remainder.
        for (int k = 0; k < h && v.viewport()->height() % h != h / 2; ++k)
            v.resize(300, v.height() + 1);
        // The list is scrolled to the top, so the model's last row is the half-visible one and its
        // number is also its table row.
        const int partial = v.model()->rowCount() - 1;
        const QRect r = v.visualRect(v.model()->index(partial, 1));
        QVERIFY(r.top() < v.viewport()->height() && r.bottom() >= v.viewport()->height());
        // Two pixels below the row's upper edge is inside the visible half; the centre of the row
        // could lie outside the viewport.
        QTest::mouseClick(v.viewport(), Qt::LeftButton, {}, QPoint(r.center().x(), r.top() + 2));
        QCOMPARE(v.selectedRow(), partial);
        QCOMPARE(v.verticalScrollBar()->value(), 0);
        QTest::keyClick(&v, Qt::Key_Down); // moving on brings the next row wholly into view
        QCOMPARE(v.selectedRow(), partial + 1);
        QVERIFY(v.visualRect(v.model()->index(partial + 1 - v.records()->top(), 1)).bottom() < v.viewport()->height());
    }

    void cutCellShowsItsWholeTextAsTooltip_data()
    {
        QTest::addColumn<QString>("callsign");
        QTest::addColumn<QString>("listTip"); // the list's own tooltip
        QTest::addColumn<QString>("shown");   // the tooltip over the cell, empty for none
        // Much wider than the sample text that sets the column's width, so the cell has to cut it.
        const QString longCall = QStringLiteral("Q0ABCDEFGHIJKLMNOPQRSTUVWXYZ/MQ");
        const QString tip = QStringLiteral("Double click to view");
        QTest::newRow("cut") << longCall << QString() << longCall;
        QTest::newRow("cut, the list has a tooltip") << longCall << tip << longCall;
        QTest::newRow("whole") << QStringLiteral("Q0A") << QString() << QString();
        QTest::newRow("whole, the list's own tooltip") << QStringLiteral("Q0A") << tip << tip;
    }

    void cutCellShowsItsWholeTextAsTooltip()
    {
        QFETCH(QString, callsign);
        QFETCH(QString, listTip);
        QFETCH(QString, shown);
        storeMessage(callsign, QStringLiteral("short"));
        ReportView v;
        v.setToolTip(listTip);
        v.addColumn(QStringLiteral("From"), QStringLiteral("Callsign"), QStringLiteral("Q0ABC/MQ"));
        v.addColumn(QStringLiteral("Message"), QStringLiteral("Message"), QStringLiteral("nnnn"));
        v.setQuery(ConnectionText(), QStringLiteral("select * from Messages order by ID desc"));
        v.resize(400, 200);
        v.show();
        QVERIFY(QTest::qWaitForWindowExposed(&v));
        QTRY_VERIFY(!QToolTip::isVisible()); // a tip of the row before has gone
        // Sends the tooltip event straight to the viewport, so the test does not depend on the
        // mouse or on the hover delay.
        const auto hover = [&](int column) {
            const QPoint at = v.visualRect(v.model()->index(0, column)).center();
            QHelpEvent help(QEvent::ToolTip, at, v.viewport()->mapToGlobal(at));
            QApplication::sendEvent(v.viewport(), &help);
        };
        hover(0);
        if (shown.isEmpty()) {
            QVERIFY(!QToolTip::isVisible());
        } else {
            QVERIFY(QToolTip::isVisible());
            QCOMPARE(QToolTip::text(), shown);
        }
        // The last column takes the room to the right: its short text is whole.
        QToolTip::hideText();
        // A tooltip fades out a little after hideText, and one still showing would be taken for
        // the answer of the next cell.
        QTRY_VERIFY(!QToolTip::isVisible());
        hover(1);
        // The cell's text is not cut, so it gives no tip of its own: one shows only if the list
        // has one, whatever the first column held.
        QCOMPARE(QToolTip::isVisible(), !listTip.isEmpty());
        if (!listTip.isEmpty())
            QCOMPARE(QToolTip::text(), listTip);
        QToolTip::hideText();
    }

private:
    std::unique_ptr<testsupport::TempProgramFolder> m_folder;
};

// Written out instead of QTEST_MAIN because the program has a second mode, the child started by
// aStoredRowSurvivesAKill. That mode is checked first, so Qt Test never sees its arguments.
int main(int argc, char** argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--store-and-die") == 0) {
        QCoreApplication app(argc, argv);
        // The path must be set before the store, or the row would go to another folder than the
        // one the parent test reads.
        app::setPath(QString::fromLocal8Bit(argv[2]));
        storeMessage(QStringLiteral("KILL1"), QStringLiteral("stored just before the kill"));
        ::raise(SIGKILL);
        // Not reached: SIGKILL cannot be caught and ends the process at once, with no destructor
        // run and no connection closed.
        return 0;
    }
    QApplication app(argc, argv);
    TestData t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_data.moc"
