// The e-mail inbox window: loaded hidden by a delivery or a notice from the air, a failed store shown,
// Get Email and its lockout, the list and the viewer. The store itself is tested without windows.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QtTest>

#include "DataFaults.h"
#include "InboxRows.h"
#include "StationFixture.h"
#include "core/SettingsStore.h"
#include "data/RecordList.h"
#include "mailgw/Inbox.h"
#include "mailgw/ui/frmEmailview.h"
#include "mailgw/ui/frmInbox.h"

using namespace mailgw;
using namespace inboxtest;

// Qt Test runs each private slot as a test, once per row where a matching _data slot exists. Each
// test builds its own Station, then drives the inbox through bytes written to the pseudo-terminal,
// through EmailSave directly, or through the window's widgets. Message boxes are not clicked away
// but read from s.boxes, so an empty call list proves that none appeared.
class TestInbox : public QObject {
    Q_OBJECT
private slots:
    void deliveryRefreshesTheHiddenList_data();
    void deliveryRefreshesTheHiddenList();
    void storeFailureIsShown();
    void noticesFromTheAir_data();
    void noticesFromTheAir();
    void getEmailSendsTheRequest_data();
    void getEmailSendsTheRequest();
    void getEmailClosedPort();
    void getEmailWithoutAccountCountsDown_data();
    void getEmailWithoutAccountCountsDown();
    void listDeleteAndView();
    void selectionKeptAcrossRefresh_data();
    void selectionKeptAcrossRefresh();
    void escapeClosesTheViewer();
    void emptyListMessages();
    // Runs after each data row, also after a failed one. Windows fetched with forms::get stay
    // loaded past the end of a test, and deliveryRefreshesTheHiddenList starts by requiring that
    // no inbox is loaded.
    void cleanup() { testsupport::unloadAllForms(); }
};

void TestInbox::deliveryRefreshesTheHiddenList_data()
{
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("listed");
    QTest::newRow("own callsign") << QStringLiteral("Q0ABC") << 1;
    QTest::newRow("another station") << QStringLiteral("Q9XYZ") << 0;
}

void TestInbox::deliveryRefreshesTheHiddenList()
{
    QFETCH(QString, to);
    QFETCH(int, listed);
    Station s;
    QVERIFY(!forms::loaded<frmInbox>());
    // The literal is split after \x05 because a hex escape takes every hex digit that follows, so
    // "\x0511" would not be ENQ followed by the two characters 11.
    QVERIFY(s.pty.write(("\x05" "11" + delivery(to, QStringLiteral("Hi"))).toLatin1()));
    // Either way the list is refreshed, which loads the window hidden.
    QTRY_VERIFY(forms::loaded<frmInbox>());
    // Fetched only after the window was seen to be loaded. An earlier get would load it itself,
    // and the test would no longer show that the delivery did.
    frmInbox& w = forms::get<frmInbox>();
    QVERIFY(w.isHidden());
    QCOMPARE(w.ListView1->rowCount(), listed);
    QCOMPARE(stored().size(), listed);
    // Mail for another station is dropped silently: no row, no stored message and no box.
    QVERIFY(s.boxes.calls.isEmpty());
}

void TestInbox::storeFailureIsShown()
{
    // A delivery that could not be stored: a message box and the status bar tell it.
    Station s;
    // Loaded while the database is still free, so the single box counted below belongs to the save
    // and not to loading the window.
    forms::get<frmInbox>();
    {
        // The inner block ends the lock before stored() reads the database. Checking isLocked
        // matters because without a real lock the save would simply succeed.
        testsupport::DatabaseLock lock;
        QVERIFY(lock.isLocked());
        EmailSave(delivery(QStringLiteral("Q0ABC"), QStringLiteral("Hi")));
    }
    QCOMPARE(s.boxes.calls.size(), 1);
    // Only the start is compared, since the rest is the error text of the failed store.
    QVERIFY(s.boxes.calls[0].prompt.startsWith(QStringLiteral("Email Save Error: ")));
    QCOMPARE(s.boxes.calls[0].icon(), 0);
    QVERIFY(s.f->StatusBar1->currentMessage().startsWith(QStringLiteral("Email from a@example.org could not be saved")));
    QCOMPARE(stored().size(), 0);
}

void TestInbox::noticesFromTheAir_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("notice");
    QTest::newRow("12") << QByteArray("\x05" "12\r") << QStringLiteral("There are no messages!");
    QTest::newRow("13") << QByteArray("\x05" "13\r") << QStringLiteral("You have new messages!");
}

void TestInbox::noticesFromTheAir()
{
    QFETCH(QByteArray, frame);
    QFETCH(QString, notice);
    Station s;
    QVERIFY(s.pty.write(frame));
    QTRY_VERIFY(forms::loaded<frmInbox>());
    // Read without another wait, so the notice has to be in the label by the time the window is
    // seen as loaded.
    QCOMPARE(forms::get<frmInbox>().Label1->text(), notice);
    QVERIFY(forms::get<frmInbox>().isHidden());
}

void TestInbox::getEmailSendsTheRequest_data()
{
    QTest::addColumn<bool>("leaveCopy");
    QTest::addColumn<QString>("callsign");
    QTest::addColumn<QByteArray>("frame");
    // The callsign is typed in lower case but goes out as Q0ABC. ESC separates callsign, user,
    // password and the copy flag (1 leaves the mail, 0 removes it), and CR ends the frame.
    QTest::newRow("leave copy") << true << QStringLiteral("q0abc")
                                << QByteArray("\x05" "10Q0ABC\x1bme@mail.example\x1bS3cret pass\x1b" "1\r");
    QTest::newRow("remove") << false << QStringLiteral("Q0ABC")
                            << QByteArray("\x05" "10Q0ABC\x1bme@mail.example\x1bS3cret pass\x1b" "0\r");
    // A missing callsign does not stop the request: its field is just empty, so the first ESC
    // follows directly after 10.
    QTest::newRow("no callsign") << true << QString()
                                 << QByteArray("\x05" "10\x1bme@mail.example\x1bS3cret pass\x1b" "1\r");
}

void TestInbox::getEmailSendsTheRequest()
{
    QFETCH(bool, leaveCopy);
    QFETCH(QString, callsign);
    QFETCH(QByteArray, frame);
    Station s;
    // The account has to be saved before the click, because an empty user name leads to the
    // lockout message instead of a request.
    core::WriteSetting(QStringLiteral("pop3username"), QStringLiteral("me@mail.example"));
    core::WritePassword(QStringLiteral("pop3password"), QStringLiteral("S3cret pass"));
    // WritePassword must not leave the password readable in setup.ini, although the request frame
    // carries it as typed.
    QVERIFY(!s.folder.read(QStringLiteral("setup.ini")).contains("S3cret"));
    s.f->txtcallsign->setText(callsign);
    frmInbox& w = forms::get<frmInbox>();
    // Leaving a copy is the default, so mail is removed from the server only when the user clears
    // the box. This must be checked before the row's own value is set.
    QVERIFY(w.Check1->isChecked());
    w.Check1->setChecked(leaveCopy);
    w.cmdGetEmail->click();
    QCOMPARE(s.pty.read(1000), frame);
    // strDataToBeSent holds the frame without its closing CR, hence one byte less than what was
    // read from the radio side.
    QCOMPARE(w.strDataToBeSent.toLatin1(), frame.chopped(1));
    // A request that was sent locks the button too, not just one refused for a missing account.
    QVERIFY(!w.cmdGetEmail->isEnabled());
    QVERIFY(w.Timer1->isActive());
    QVERIFY(s.boxes.calls.isEmpty());
}

void TestInbox::getEmailClosedPort()
{
    // The second argument leaves the port closed. No account is saved in this test either, yet the
    // connection message is the one expected.
    Station s(QByteArray(), false);
    frmInbox& w = forms::get<frmInbox>();
    w.cmdGetEmail->click();
    QCOMPARE(s.boxes.calls.size(), 1);
    QCOMPARE(s.boxes.calls[0].prompt, QStringLiteral("You must be connected first!"));
    QCOMPARE(s.boxes.calls[0].icon(), int(forms::vbCritical));
    QCOMPARE(s.boxes.calls[0].title, QStringLiteral("Connection Error"));
    // No lockout here: the user can connect and press the button again at once.
    QVERIFY(w.cmdGetEmail->isEnabled());
    QVERIFY(!w.Timer1->isActive());
}

void TestInbox::getEmailWithoutAccountCountsDown_data()
{
    QTest::addColumn<QString>("user");
    QTest::newRow("empty") << QString();
    // The placeholder address counts as no account, just like an empty name.
    QTest::newRow("placeholder") << QString::fromLatin1(PlaceholderAddress);
}

void TestInbox::getEmailWithoutAccountCountsDown()
{
    QFETCH(QString, user);
    Station s;
    core::WriteSetting(QStringLiteral("pop3username"), user);
    frmInbox& w = forms::get<frmInbox>();
    w.cmdGetEmail->click();
    QCOMPARE(s.boxes.prompts(), QStringList{QStringLiteral("You must enter your own Kestrune Mail account details first!\n\n"
                                                           "Enter them in Tools > Options, \"Email\" tab, \"POP3 Username\" "
                                                           "and \"POP3 Password\".")});
    QCOMPARE(s.boxes.calls[0].icon(), 0);
    // Nothing may go on the air without an account, even though the port is open.
    QCOMPARE(s.pty.read(300), QByteArray());
    QCOMPARE(w.Timer1->interval(), 1000);
    QStringList captions;
    // The handler is called by hand, so the ten one-second ticks take no real time. The lock is
    // checked before each tick: the first turns the caption to 9, the ninth to 1, and the tenth
    // brings back "Get Email", stops the timer and enables the button.
    for (int i = 0; i < 10; ++i) {
        QVERIFY(w.Timer1->isActive());
        QVERIFY(!w.cmdGetEmail->isEnabled());
        w.Timer1_Timer();
        captions << w.cmdGetEmail->text();
    }
    QCOMPARE(captions, (QStringList{"9", "8", "7", "6", "5", "4", "3", "2", "1", "Get Email"}));
    QVERIFY(!w.Timer1->isActive());
    QVERIFY(w.cmdGetEmail->isEnabled());
}

void TestInbox::listDeleteAndView()
{
    Station s;
    // \a stands for a line break inside the body on the air, where a CR would end the frame.
    EmailSave(delivery(QStringLiteral("Q0ABC"), QStringLiteral("first"), QStringLiteral("line one\aline two")));
    EmailSave(delivery(QStringLiteral("Q0ABC"), QStringLiteral("second")));
    frmInbox& w = forms::get<frmInbox>();
    QCOMPARE(w.ListView1->rowCount(), 2);
    QCOMPARE(w.ListView1->text(0, 2), QStringLiteral("second")); // newest first
    QCOMPARE(w.ListView1->text(1, 2), QStringLiteral("first"));
    QCOMPARE(w.ListView1->text(1, 1), QStringLiteral("a@example.org"));
    QCOMPARE(w.ListView1->text(1, 3), QStringLiteral("1/12/2026 10:00:00"));

    w.ListView1->selectRow(1);
    QString from, subject, body, time;
    int lines = 0;
    // Queued before the viewer opens, because ListView1_DblClick blocks; the timer then fires
    // inside the viewer's own event loop. The texts are copied out and compared afterwards, since
    // a failed QCOMPARE in here would return from the lambda before cmdClose is clicked.
    QTimer::singleShot(0, [&] {
        frmEmailview* v = forms::loaded<frmEmailview>();
        QVERIFY(v && v->isShowingModal());
        from = v->txtFrom->text();
        subject = v->txtSubject->text();
        body = v->txtbody->toPlainText();
        // toPlainText gives \n for a soft line break as well, so only the block count shows that
        // the body really has two paragraphs.
        lines = v->txtbody->document()->blockCount();
        time = v->txtTime->text();
        v->cmdClose->click();
    });
    w.ListView1_DblClick(); // modal: returns when the viewer closes
    QCOMPARE(from, QStringLiteral("a@example.org"));
    QCOMPARE(subject, QStringLiteral("first"));
    QCOMPARE(body, QStringLiteral("line one\nline two"));
    QCOMPARE(lines, 2);
    QCOMPARE(time, QStringLiteral("1/12/2026 10:00:00"));
    QVERIFY(!forms::loaded<frmEmailview>());

    // Row 0 is "second", the newest. Delete takes it from the list and from the store without
    // asking.
    w.ListView1->selectRow(0);
    w.cmdDelete->click();
    QCOMPARE(w.ListView1->rowCount(), 1);
    QCOMPARE(w.ListView1->text(0, 2), QStringLiteral("first"));
    QCOMPARE(stored().size(), 1);
    QVERIFY(s.boxes.calls.isEmpty());
}

void TestInbox::selectionKeptAcrossRefresh_data()
{
    QTest::addColumn<QString>("deliveredTo"); // a delivery heard while the message was selected; empty: none
    QTest::addColumn<QStringList>("left");    // subjects listed after Delete, newest first
    QTest::newRow("window activated again") << QString() << QStringList{"third", "first"};
    // The new message pushes "second" from row 1 to row 2. Deleting by the remembered row number
    // would remove "third" instead.
    QTest::newRow("new message listed above it") << QStringLiteral("Q0ABC") << QStringList{"new", "third", "first"};
    QTest::newRow("delivery for another station") << QStringLiteral("Q9XYZ") << QStringList{"third", "first"};
}

void TestInbox::selectionKeptAcrossRefresh()
{
    QFETCH(QString, deliveredTo);
    QFETCH(QStringList, left);
    Station s;
    for (const char* subject : {"first", "second", "third"})
        EmailSave(delivery(QStringLiteral("Q0ABC"), QString::fromLatin1(subject)));
    frmInbox& w = forms::get<frmInbox>();
    w.Show();
    w.ListView1->selectRow(1);
    QCOMPARE(w.ListView1->text(1, 2), QStringLiteral("second"));

    // Back from the viewer the window is activated, and each activation fills the list again.
    QEvent activate(QEvent::WindowActivate);
    // sendEvent returns after the window has handled the event, so the list is refilled before the
    // next step, whatever the window manager does.
    QCoreApplication::sendEvent(&w, &activate);
    if (!deliveredTo.isEmpty())
        EmailSave(delivery(deliveredTo, QStringLiteral("new")));
    w.cmdDelete->click();

    // Joined into one string so that a failure prints the prompts that appeared.
    QCOMPARE(s.boxes.prompts().join(QLatin1Char('|')), QString());
    QStringList listed;
    for (int row = 0; row < w.ListView1->rowCount(); ++row)
        listed << w.ListView1->text(row, 2);
    QCOMPARE(listed, left);
}

void TestInbox::escapeClosesTheViewer()
{
    Station s;
    frmEmailview& v = forms::get<frmEmailview>();
    QVERIFY(v.txtFrom->isReadOnly() && v.txtSubject->isReadOnly() && v.txtTime->isReadOnly() && v.txtbody->isReadOnly());
    v.Show();
    v.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&v));
    // The key goes to the body box, so Escape has to work from inside a text field too.
    QTest::keyClick(v.txtbody, Qt::Key_Escape);
    QVERIFY(!forms::loaded<frmEmailview>());
}

void TestInbox::emptyListMessages()
{
    Station s;
    frmInbox& w = forms::get<frmInbox>();
    w.cmdDelete->click();
    w.ListView1_DblClick();
    // The two actions word their message differently, and the capital R belongs to Delete. No
    // viewer opens for the double click, so that call returns without a timer to close anything.
    QCOMPARE(s.boxes.prompts(), (QStringList{"No Records..", "No records.."}));
}

QTEST_MAIN(TestInbox)
#include "test_inbox.moc"
