// Private messages, the mailbox and the presence status, with a pseudo-terminal playing the other
// stations.
#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QStatusBar>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "DataFaults.h"
#include "Pty.h"
#include "TestSupport.h"
#include "StationFixture.h"
#include "StationRows.h"
#include "core/ui/Form1.h"
#include "core/Receive.h"
#include "core/SettingsStore.h"
#include "data/Data.h"
#include "data/RecordList.h"
#include "forms/RichTextBox.h"
#include "serial/MSComm.h"
#include "shell/Shell.h"
#include "station/Presence.h"
#include "station/PrivateMessages.h"
#include "station/ui/frmPMMessages.h"
#include "station/ui/frmSendPM.h"

using namespace core;
using namespace station;

using testsupport::MsgBoxRecorder;
using testsupport::mailbox;
using testsupport::Pty;
using testsupport::TempProgramFolder;

namespace {

// The faults travel through the test table as int. The two locked cases differ in whether the
// program already has the database open when the lock is taken.
enum DatabaseFault { Damaged, ReadOnly, Locked, LockedBeforeFirstUse };

} // namespace

// Messages arrive either as frames on the pseudo-terminal or as direct calls with the payload. A
// closed port, an empty list and a failing database each have a test showing what the user still
// gets.
class TestPM : public QObject {
    Q_OBJECT
private slots:
    void sendPM();
    void sendPMFailures();
    void brokenDatabaseStillShowsAndAnswers_data();
    void brokenDatabaseStillShowsAndAnswers();
    void mailboxNewestFirstAndDeleteSelected();
    void mailboxWithoutSelection();
    void viewer();
    void presence();
    void presenceRestoreNeedsExactStatus();
};

void TestPM::sendPM()
{
    // The text given here is the station's settings. PMCallsign is the last addressee, which the
    // Send PM window offers again when it opens.
    Station s("PMCallsign=Q7OLD\r\n");
    s.f->mnuSendPM->trigger(); // Private Messages (PM) > Send PM, while connected
    frmSendPM& w = forms::get<frmSendPM>();
    QVERIFY(w.isVisible());
    QCOMPARE(w.txtpmcall->text(), QStringLiteral("Q7OLD"));
    // Set in lower case to show that our own call sign goes out as typed, while the addressee is
    // turned into capitals.
    s.f->txtcallsign->setText(QStringLiteral("q0abc/p"));
    w.txtpmcall->setText(QStringLiteral("q9xyz"));
    w.txtMessage->setPlainText(QStringLiteral("see you at 8 \u00e9"));
    w.txtMessage->moveCursor(QTextCursor::End);
    // Neither Return nor Enter may put a line break into the message, because CR ends a frame on
    // the radio. They do not send it either, since sending would empty the box.
    QTest::keyClick(w.txtMessage, Qt::Key_Return);
    QTest::keyClick(w.txtMessage, Qt::Key_Enter);
    QCOMPARE(w.txtMessage->toPlainText(), QStringLiteral("see you at 8 \u00e9"));

    w.cmdSend->click();
    // The frame is ENQ, the digit 5, the addressee, ESC, the message, ESC, the sender and CR. The
    // accented letter goes out as the single byte E9.
    QCOMPARE(s.pty.read(1000), QByteArray("\x05" "5Q9XYZ\x1bsee you at 8 \xe9\x1bq0abc/p\r"));
    QCOMPARE(w.txtpmcall->text(), QStringLiteral("Q9XYZ"));
    QCOMPARE(Setting(QStringLiteral("PMCallsign")), QStringLiteral("Q9XYZ"));
    QCOMPARE(w.txtMessage->toPlainText(), QString());
    QCOMPARE(s.view(), QStringLiteral("q0abc/p> Q9XYZ > see you at 8 \u00e9\n"));
    // The chat log ends its lines with CR LF and stores UTF-8, while the view uses LF, so the same
    // line differs in its bytes from what was shown and what was sent.
    QCOMPARE(s.chatLog(), QString(QStringLiteral("q0abc/p> Q9XYZ > see you at 8 \u00e9\r\n")).toUtf8());
    QVERIFY(s.boxes.calls.isEmpty());
    QVERIFY(!s.f->link->strDataToBeSent.contains(QStringLiteral("see you"))); // not recorded as the last send
}

void TestPM::sendPMFailures()
{
    // The port stays closed, so the third attempt gets past both blank checks and fails in the
    // port itself.
    Station s(QByteArray(), false);
    frmSendPM& w = forms::get<frmSendPM>();
    w.txtpmcall->setText(QString());
    w.txtMessage->setPlainText(QStringLiteral("x"));
    // Each click meets a different obstacle: first no addressee, then no message, then the closed
    // port. The prompts are compared as one list at the end to prove this order.
    w.cmdSend->click();
    w.txtpmcall->setText(QStringLiteral("q9xyz"));
    w.txtMessage->setPlainText(QString());
    w.cmdSend->click();
    w.txtMessage->setPlainText(QStringLiteral("port closed"));
    w.cmdSend->click();
    QCOMPARE(s.boxes.prompts(), (QStringList{QStringLiteral("Call Sign cannot be blank!"),
                                             QStringLiteral("Message cannot be blank!"),
                                             QStringLiteral("The device is not open : MSComm")}));
    QCOMPARE(s.boxes.calls[0].buttons, int(forms::vbCritical));
    QCOMPARE(s.boxes.calls[0].title, QStringLiteral("Error"));
    QCOMPARE(s.boxes.calls[2].buttons, int(forms::vbOKOnly));
    QCOMPARE(Setting(QStringLiteral("PMCallsign")), QStringLiteral("Q9XYZ")); // stored before the failure
    QCOMPARE(s.view(), QString());
    // The box is emptied after a successful send but not after a failure, so the user can connect
    // and try again without retyping.
    QCOMPARE(w.txtMessage->toPlainText(), QStringLiteral("port closed"));
}

void TestPM::brokenDatabaseStillShowsAndAnswers_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("reason");
    QTest::newRow("damaged") << int(Damaged) << QStringLiteral("Data.db cannot be opened: file is not a database");
    QTest::newRow("read-only") << int(ReadOnly) << QStringLiteral("Data.db: attempt to write a readonly database");
    QTest::newRow("locked by another connection") << int(Locked) << QStringLiteral("Data.db: database is locked");
    // The program opens the database only now, for the first message: the window that lists the
    // messages loads while the lock is held.
    QTest::newRow("locked before the first use") << int(LockedBeforeFirstUse)
                                                 << QStringLiteral("Data.db: database is locked");
}

void TestPM::brokenDatabaseStillShowsAndAnswers()
{
    QFETCH(int, fault);
    QFETCH(QString, reason);
    // PMcolour=255 is plain red: in this kind of colour number red is the lowest byte, so 255
    // gives (255, 0, 0), the colour checked below.
    Station s("SavePM=1\r\nchkAutoReply=1\r\nPMcolour=255\r\n");
    std::unique_ptr<testsupport::DatabaseLock> lock;
    if (fault == Damaged)
        s.folder.write(QStringLiteral("Data.db"), QByteArray(4096, 'x'));
    else if (fault == ReadOnly)
        testsupport::makeDatabaseReadOnly();
    else
        QVERIFY((lock = std::make_unique<testsupport::DatabaseLock>())->isLocked());
    // Drops the connection that is already open, so the next use has to open the database while
    // the other connection holds the lock. It must come after the lock is taken.
    if (fault == LockedBeforeFirstUse)
        data::closeAll();

    QElapsedTimer clock;
    clock.start();
    // The payload is addressee, message and sender, parted by ESC. It goes straight to the handler
    // so that the call itself can be timed.
    PMReceived(QStringLiteral("Q0ABC\x1bhi\x1bQ9XYZ\r"));
    // A locked database holds the receive path up only briefly.
    QVERIFY2(clock.elapsed() < 2000, QByteArray::number(clock.elapsed()).constData());

    QVERIFY2(s.errorLog().contains(" PMSave:  " + reason.toUtf8() + "\r\n"), s.errorLog().constData());
    // The message stays in sight with why it was not saved, in the PM colour.
    const QString note = QStringLiteral("(PM not saved: ") + reason + QLatin1Char(')');
    QCOMPARE(s.view(), QStringLiteral("(PM) Q9XYZ> hi\n") + note + QLatin1Char('\n'));
    QTextCursor c(s.f->Text1->document());
    // A QTextCursor reports the format of the character before its position. One step past the
    // start of the note therefore gives the note's first character; without the step it would be
    // the line break before it.
    c.setPosition(s.view().indexOf(note) + 1);
    QCOMPARE(c.charFormat().foreground().color(), QColor(255, 0, 0));
    QCOMPARE(s.f->StatusBar1->currentMessage(), QStringLiteral("PM from Q9XYZ could not be saved: ") + reason);
    // The log ends with the message itself, so the note about the failed save is shown in the view
    // but not written there.
    QVERIFY(s.chatLog().endsWith(" (PM) Q9XYZ> hi\r\n"));
    // The automatic answer does not depend on the save: the sender is told we are away even when
    // the message could not be stored.
    QCOMPARE(s.pty.read(1000), QByteArray("\x05" "6Q9XYZ\x1bI am away\x1bQ0ABC\r"));
    QVERIFY(s.boxes.calls.isEmpty());
}

void TestPM::mailboxNewestFirstAndDeleteSelected()
{
    Station s(QByteArray(), false);
    // Stored in this order, so C3 is the newest and must come first in the list.
    for (const char* call : {"A1", "B2", "C3"})
        PMSave(QString::fromLatin1(call), QStringLiteral("from ") + QLatin1String(call));
    frmPMMessages* inbox = forms::loaded<frmPMMessages>();
    QVERIFY(inbox); // loaded hidden by the store
    QVERIFY(!inbox->isVisible());
    data::ReportView* list = inbox->ListView1;
    // Rows stored while the window is loaded appear at the next refresh, not before.
    QCOMPARE(list->rowCount(), 0);
    inbox->cmdRefresh->click();
    QCOMPARE(list->rowCount(), 3);
    QCOMPARE(list->text(0, 1), QStringLiteral("C3"));
    QCOMPARE(list->text(2, 1), QStringLiteral("A1"));
    QCOMPARE(list->text(0, 2), QStringLiteral("from C3"));
    QCOMPARE(list->text(0, 3), QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat));
    QCOMPARE(list->model()->headerData(4, Qt::Horizontal).toString(), QStringLiteral("Time"));
    QCOMPARE(list->columnWidth(1), list->fontMetrics().horizontalAdvance(QStringLiteral("Q0ABC/MQ")));

    // The middle row, B2, is chosen so that a delete that took the first or last row instead would
    // be noticed.
    list->selectRow(1);
    // text() with just a row number gives the ID of that row. It is read before the delete,
    // because the rows move up afterwards.
    const QString id = list->text(1);
    inbox->cmdDelete->click();
    QVERIFY(s.boxes.calls.isEmpty());
    QCOMPARE(mailbox(), (QStringList{QStringLiteral("C3|from C3"), QStringLiteral("A1|from A1")}));
    QCOMPARE(list->rowCount(), 2);
    QVERIFY(list->text(0) != id && list->text(1) != id);
    // Newest first means that the IDs fall from top to bottom. They are compared as numbers, since
    // as text "9" would come after "10".
    QVERIFY(list->text(0).toInt() > list->text(1).toInt());

    // A row deleted elsewhere: the error's description, the list as it was.
    list->selectRow(0);
    PMSave(QStringLiteral("D4"), QString());
    // Deletes the row through a separate record set, by the ID the list shows. The window is not
    // told, so its selected row now points to a record that is gone.
    data::Adodc a;
    a.setRecordSource(QStringLiteral("select * from Messages where ID = ?"), {list->text(0).toInt()});
    a.Refresh();
    a.Recordset().Delete();
    // The list still shows C3 and A1, while the table holds A1 and D4. The delete must find C3's
    // record missing and report that.
    inbox->cmdDelete->click();
    QCOMPARE(s.boxes.calls.size(), 1);
    QVERIFY(s.boxes.calls[0].prompt.contains(QStringLiteral("current record")));
    QCOMPARE(list->rowCount(), 2);
}

void TestPM::mailboxWithoutSelection()
{
    Station s(QByteArray(), false);
    s.f->mnuPMInbox->trigger(); // Private Messages (PM) > Inbox
    frmPMMessages& inbox = forms::get<frmPMMessages>();
    QVERIFY(inbox.isVisible());
    inbox.Form_Activate();
    QCOMPARE(inbox.ListView1->rowCount(), 0);
    // With nothing selected, both Delete and a double click answer with a box. Their texts differ
    // in one capital letter, which the comparison below keeps.
    inbox.cmdDelete->click();
    inbox.ListView1_DblClick();
    QCOMPARE(s.boxes.prompts(), (QStringList{QStringLiteral("No Records.."), QStringLiteral("No records..")}));
    QCOMPARE(s.boxes.calls[0].buttons, int(forms::vbOKOnly));
    QVERIFY(!forms::loaded<frmViewPM>());
}

void TestPM::viewer()
{
    Station s(QByteArray(), false);
    // Two messages are stored so that row 1 is the older one. A viewer that opened the newest
    // message instead of the selected one would show the wrong sender.
    PMSave(QStringLiteral("Q9XYZ"), QStringLiteral("a long message"));
    PMSave(QStringLiteral("Q8NEW"), QStringLiteral("newest"));
    frmPMMessages& inbox = forms::get<frmPMMessages>();
    inbox.Show();
    inbox.Form_Activate();
    inbox.ListView1->selectRow(1);
    // The viewer is gone once it closes, so its texts are copied into these strings while it is
    // open and compared afterwards.
    QString from, message, date, time;
    // Must be queued before the double click, which does not return while the viewer is open. The
    // timer fires inside the viewer's own event loop, where the window can be read and closed.
    QTimer::singleShot(0, [&] {
        frmViewPM* v = forms::loaded<frmViewPM>();
        QVERIFY(v && v->isVisible());
        from = v->txtFrom->text();
        message = v->txtMessage->toPlainText();
        date = v->txtDate->text();
        time = v->txtTime->text();
        // Ends the modal loop. Without it the double click below would not return.
        v->cmdClose->click();
    });
    inbox.ListView1_DblClick(); // modal: returns when the viewer closes
    QCOMPARE(from, QStringLiteral("Q9XYZ"));
    QCOMPARE(message, QStringLiteral("a long message"));
    QCOMPARE(date, QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat));
    QVERIFY(!time.isEmpty());
    QVERIFY(!forms::loaded<frmViewPM>());
}

void TestPM::presence()
{
    Station s;
    mnuAway_Click();
    // Choosing Away a second time is not ignored: the announcement goes out again, so two are
    // expected on the radio.
    mnuAway_Click();
    QCOMPARE(s.pty.read(1000), QByteArray("Q0ABC> *** User is Away ***\rQ0ABC> *** User is Away ***\r"));
    QVERIFY(s.f->mnuAway->isChecked());
    QVERIFY(!s.f->mnuOnline->isChecked());
    // Away switches on both storing and answering of messages, and Online switches both off again
    // further down. The status itself is stored as a word.
    QCOMPARE(Setting(QStringLiteral("SavePM")), QStringLiteral("1"));
    QCOMPARE(Setting(QStringLiteral("chkAutoReply")), QStringLiteral("1"));
    QCOMPARE(Setting(QStringLiteral("Status")), QStringLiteral("Away"));
    QCOMPARE(s.view(), QString()); // not shown here

    s.f->cmdDisconnect->click();
    // Clears what disconnecting may have sent, so the silence checked next concerns the change of
    // status.
    s.pty.read(500);
    // With the port closed the status and its settings still change. Only the announcement is
    // missing, and no error box appears.
    s.f->mnuOnline->trigger();
    QCOMPARE(s.pty.read(300), QByteArray());
    QVERIFY(!s.f->mnuAway->isChecked());
    QVERIFY(s.f->mnuOnline->isChecked());
    QCOMPARE(Setting(QStringLiteral("SavePM")), QStringLiteral("0"));
    QCOMPARE(Setting(QStringLiteral("chkAutoReply")), QStringLiteral("0"));
    QCOMPARE(Setting(QStringLiteral("Status")), QStringLiteral("Online"));
    QVERIFY(s.boxes.calls.isEmpty());
}

void TestPM::presenceRestoreNeedsExactStatus()
{
    // The fixture is not used here because setup.ini must be in place before the main window
    // loads, as that is when the status is restored.
    TempProgramFolder folder;
    folder.copyResource(QStringLiteral("KestruneLogo.bmp"));
    // "away" in lower case is not taken for Away, so the program starts online. SavePM=0 shows
    // this, since restoring Away would have set it to 1.
    folder.write(QStringLiteral("setup.ini"), "[Default]\r\ncallsign=Q0ABC\r\nStatus=away\r\nSavePM=0\r\n");
    Form1& f = forms::get<Form1>();
    QVERIFY(f.mnuOnline->isChecked());
    QVERIFY(!f.mnuAway->isChecked());
    QCOMPARE(Setting(QStringLiteral("SavePM")), QStringLiteral("0"));
    testsupport::unloadAllForms(); // the program ends, and starts again
    // This file has no chkAutoReply line, so the 1 read below comes from restoring Away. The
    // reference f must not be used any more, since its window was unloaded.
    folder.write(QStringLiteral("setup.ini"), "[Default]\r\ncallsign=Q0ABC\r\nStatus=Away\r\n");
    Form1& g = forms::get<Form1>();
    QVERIFY(g.mnuAway->isChecked());
    QCOMPARE(Setting(QStringLiteral("chkAutoReply")), QStringLiteral("1"));
}

QTEST_MAIN(TestPM)
#include "test_pm.moc"
