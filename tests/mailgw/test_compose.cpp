// The e-mail windows of a station: compose and its relay request on the pseudo-terminal, the
// gateway check window (the gateway's own side is tested without windows), the address book, and
// the SMTP test mail against a local SMTP server.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "DataFaults.h"
#include "MailServers.h"
#include "StationFixture.h"
#include "TestSupport.h"
#include "core/ui/Form1.h"
#include "core/Receive.h"
#include "core/SettingsStore.h"
#include "data/Data.h"
#include "data/RecordList.h"
#include "program/App.h"
#include "mail/MimeText.h"
#include "mailgw/ui/Address.h"
#include "mailgw/GatewayCheck.h"
#include "mailgw/SmtpAccount.h"
#include "mailgw/ui/email.h"
#include "mailgw/ui/frmEmail.h"
#include "mailgw/ui/frmPing.h"
#include "station/ui/Beacons.h"

using namespace core;
using namespace mailgw;
using testsupport::SmtpTestServer;

namespace {

// Sets the boxes directly, without key events, so the body's handling of Return, Tab and paste is
// not exercised here.
void fill(email& w, const QString& node, const QString& to, const QString& subject, const QString& body)
{
    w.txtNode->setText(node);
    w.rxrrecipient->setText(to);
    w.txtSubject->setText(subject);
    w.txtMessage->setPlainText(body);
}

// Runs the check once a modal window has come up, then lets it go on.
void whenShown(std::function<void()> check)
{
    // A zero timer fires as soon as an event loop runs, which is the modal window's own loop.
    // Queue the check before the call that opens the window, and let the check close or hide it,
    // or that call does not return.
    QTimer::singleShot(0, std::move(check));
}

// The address book as stored, in name order, as "name|email|callsign".
QStringList book()
{
    // Reads the table itself, so a test can tell what was stored from what the grid shows.
    return testsupport::tableRows(QStringLiteral("select * from Address order by Name"),
                                  {QStringLiteral("Name"), QStringLiteral("Email"), QStringLiteral("Callsign")});
}

// The three boxes hold name, e-mail address and callsign, in that order. Each needs some text,
// because a click on the disabled Add button does nothing.
void add(Address& a, const QString& name, const QString& address, const QString& call)
{
    a.txtArtistName->setText(name);
    a.txtAlbumTitle->setText(address);
    a.txtTrackCount->setText(call);
    a.cmdAddEntry->click();
}

// The handlers the station's dispatcher calls (made after the station).
struct Dispatched {
    QStringList handlers;
    Dispatched() { setDispatchWatcher([this](const QString& handler, const QString&) { handlers << handler; }); }
    bool waitFor(const QString& handler) const
    {
        // Waiting runs the event loop, so bytes written to the pseudo-terminal can be read and
        // dispatched meanwhile. A handler that has already run counts too, and after three seconds
        // the result is false.
        return QTest::qWaitFor([&] { return handlers.contains(handler); }, 3000);
    }
};

// The names in grid order, from column 0, as the window shows them; book() gives the stored side.
QStringList listed(Address& a)
{
    QStringList rows;
    for (int i = 0; i < a.MSHFlexGrid1->rowCount(); ++i)
        rows << a.MSHFlexGrid1->text(i, 0);
    return rows;
}

} // namespace

// Each test builds its own Station: s.f is the main window, s.pty the radio's end of the line, and
// s.boxes records message boxes. forms::get loads a window if needed, while forms::loaded gives a
// null pointer when none is loaded, which is how the tests tell hidden from unloaded.
class TestCompose : public QObject {
    Q_OBJECT
private slots:
    void composeSendsOneFrame();
    // Qt Test pairs a _data slot with the test of the same name and runs that test once for each
    // row, so the two names must stay in step.
    void composeChecks_data();
    void composeChecks();
    void composeKeepsBodyOnOneLine();
    void composeTabOrder();
    void composeWriteFailure();
    void composeCancelAndMenu();

    void gatewayCheckAsks_data();
    void gatewayCheckAsks();
    void gatewayCheckEmptyBox();
    void gatewayPingFailureIsShown();
    void gatewayAnswerAfterClose();

    void addressBookAddRemove();
    void addressBookEmptyAndFailures();
    void addressBookPicksIntoCompose();

    void smtpTestMail();
    void smtpTestMailRefused();
    void smtpTestWindowClosedDuringSend();
};

// ---------------------------------------------------------------------------------------------
// Compose

void TestCompose::composeSendsOneFrame()
{
    Station s("emailreply=q0abc@home.example\r\n");
    s.f->txtcallsign->setText(QStringLiteral("q0abc/p"));
    // Taken before the click, to show below that an e-mail request does not count as an ordinary
    // transmission.
    const QDateTime lastSent = s.f->link->strtimesent;
    email& w = forms::get<email>();
    w.show();
    fill(w, QStringLiteral("q1gw"), QStringLiteral("a@x.example, b@y.example"), QStringLiteral("Caf\u00e9 at 8"),
         QStringLiteral("See you there"));
    w.cmdSend->click();

    QCOMPARE(s.pty.read(1000), QByteArray("\x1bQ1GW\x1b" "a@x.example, b@y.example\x1bSee you there\x1bq0abc/p\x1b"
                                          "Caf\xe9 at 8\x1bq0abc@home.example\r"));
    QVERIFY(s.boxes.calls.isEmpty());
    QVERIFY(!w.isVisible());
    QCOMPARE(forms::loaded<email>(), &w); // hidden, not unloaded
    QCOMPARE(w.txtNode->text(), QStringLiteral("q1gw"));
    // The request bypasses the normal send path: its text is not left in the send buffer, the
    // last-sent time is unchanged and nothing is echoed in the view.
    QVERIFY(!s.f->link->strDataToBeSent.contains(QStringLiteral("See you")));
    QCOMPARE(s.f->link->strtimesent, lastSent);
    QCOMPARE(s.view(), QString());
}

void TestCompose::composeChecks_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QStringList>("texts"); // gateway, recipient, subject, body
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("message");

    const QStringList full{QStringLiteral("Q1GW"), QStringLiteral("a@x.example"), QStringLiteral("s"), QStringLiteral("b")};
    const QByteArray reply = "emailreply=me@x.example\r\n";
    // The system's own words, then where the reply path is set.
    const QString noReplyPath = QStringLiteral(
        "Email reply path cannot be blank, please set in options!\n\nThe reply path is your own e-mail address, the one "
        "a recipient's reply goes to: set it in Tools > Options, \"Email\" tab, \"Email Address\".");
    // Several conditions fail at once here, and the expected message shows that the connection is
    // tested before the boxes.
    QTest::newRow("not connected, all empty") << false << QStringList{"", "", "", ""} << reply
                                              << QStringLiteral("You are not connected, please Connect!");
    // In this row and the next three only the named box is empty, so the message can come from
    // that check alone.
    QTest::newRow("gateway") << true << QStringList{"", "a@x.example", "s", "b"} << reply
                             << QStringLiteral("Gateway cannot be blank!");
    // The prompt is compared exactly, spelling included, so this text and the window's must change
    // together.
    QTest::newRow("recipient") << true << QStringList{"Q1GW", "", "s", "b"} << reply
                               << QStringLiteral("Recipient email addreses cannot be blank!");
    QTest::newRow("subject") << true << QStringList{"Q1GW", "a@x.example", "", "b"} << reply
                             << QStringLiteral("Subject cannot be blank!");
    QTest::newRow("body") << true << QStringList{"Q1GW", "a@x.example", "s", ""} << reply
                          << QStringLiteral("Message cannot be blank!");
    QTest::newRow("reply path missing") << true << full << QByteArray()
                                        << noReplyPath;
    // A single space counts as filled, since the boxes are not trimmed before the check. The send
    // therefore gets as far as the reply path, where an empty setting gives the same message as a
    // missing one.
    QTest::newRow("reply path empty, blank boxes pass") << true << QStringList{" ", " ", " ", " "}
                                                        << QByteArray("emailreply=\r\n")
                                                        << noReplyPath;
}

void TestCompose::composeChecks()
{
    QFETCH(bool, connected);
    QFETCH(QStringList, texts);
    QFETCH(QByteArray, reply);
    QFETCH(QString, message);
    Station s(reply, connected);
    email& w = forms::get<email>();
    w.show();
    fill(w, texts[0], texts[1], texts[2], texts[3]);
    w.cmdSend->click();

    // Exactly one prompt: the send stops at the first check that fails.
    QCOMPARE(s.boxes.prompts(), QStringList{message});
    QCOMPARE(s.boxes.calls[0].buttons, int(forms::vbOKOnly));
    QCOMPARE(s.boxes.calls[0].title, app::title());
    QVERIFY(w.isVisible());
    // A refused send leaves the texts as they were, spaces included, so the user can correct one
    // box and try again.
    QCOMPARE((QStringList{w.txtNode->text(), w.rxrrecipient->text(), w.txtSubject->text(), w.txtMessage->toPlainText()}),
             texts);
    QCOMPARE(s.pty.read(200), QByteArray());
}

// CR ends a frame on the air, so a line break inside the body would cut the request short. The
// body box therefore has to keep typed and pasted text on one line.
void TestCompose::composeKeepsBodyOnOneLine()
{
    Station s("emailreply=me@x.example\r\n");
    email& w = forms::get<email>();
    w.show();
    // Key events and focus need a window that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.txtMessage->setFocus();
    QTest::keyClicks(w.txtMessage, QStringLiteral("first"));
    // Return and the keypad's Enter are different key codes, and both have to be swallowed:
    // "first" and " more" join with nothing between them.
    QTest::keyClick(w.txtMessage, Qt::Key_Return);
    QTest::keyClick(w.txtMessage, Qt::Key_Enter);
    QTest::keyClicks(w.txtMessage, QStringLiteral(" more"));
    QCOMPARE(w.txtMessage->toPlainText(), QStringLiteral("first more"));

    // Covers both line endings. CR LF turns into one space, not two, and a lone LF into one as
    // well; the space before "pasted A" is the clipboard's own.
    QApplication::clipboard()->setText(QStringLiteral(" pasted A\r\npasted B\nC"));
    w.txtMessage->paste();
    QCOMPARE(w.txtMessage->toPlainText(), QStringLiteral("first more pasted A pasted B C"));

    // Tab leaves the body instead of putting a tab character into the request.
    QVERIFY(w.txtMessage->tabChangesFocus());
    QTest::keyClick(w.txtMessage, Qt::Key_Tab);
    QVERIFY(!w.txtMessage->toPlainText().contains(QLatin1Char('\t')));
}

void TestCompose::composeTabOrder()
{
    Station s;
    email& w = forms::get<email>();
    w.Show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // The round starts at the gateway box. Seven Tabs visit the six other stops and come back to
    // it, so a control added to the tab order changes both the loop count and the list.
    w.txtNode->setFocus();
    // As the window reads: the recipient and the address book beside it, the subject, the body, the
    // two buttons.
    QStringList order;
    for (int i = 0; i < 7; ++i) {
        // The key goes to whichever widget has the focus now, so the target is looked up afresh at
        // each step.
        QTest::keyClick(w.focusWidget(), Qt::Key_Tab);
        order << w.focusWidget()->objectName();
    }
    QCOMPARE(order, (QStringList{"rxrrecipient", "cmdAddress", "txtSubject", "txtMessage", "cmdSend", "cmdCancel", "txtNode"}));
}

void TestCompose::composeWriteFailure()
{
    Station s("emailreply=me@x.example\r\n");
    email& w = forms::get<email>();
    w.show();
    fill(w, QStringLiteral("Q1GW"), QStringLiteral("a@x.example"), QStringLiteral("s"), QStringLiteral("b"));
    s.pty.close(); // the radio's end goes away; the port has not noticed yet
    w.cmdSend->click();

    // Polls with the event loop running, so the test holds whether the failure is reported during
    // the click or only afterwards.
    QTRY_COMPARE(s.boxes.calls.size(), 1);
    QVERIFY2(s.boxes.calls[0].prompt.startsWith(QStringLiteral("The email was not sent to the radio: ")),
             qPrintable(s.boxes.calls[0].prompt));
    // The prompt has to be longer than its fixed opening: some reason for the failure must follow
    // it.
    QVERIFY(s.boxes.calls[0].prompt.size() > QStringLiteral("The email was not sent to the radio: ").size());
    // After a failed write the window stays open with its text and a working Send button, ready
    // for another try.
    QVERIFY(w.isVisible());
    QVERIFY(w.cmdSend->isEnabled());
    QCOMPARE(w.txtMessage->toPlainText(), QStringLiteral("b"));
}

void TestCompose::composeCancelAndMenu()
{
    Station s("emailreply=me@x.example\r\n");
    // The menu shows the window modally; its texts survive a Send but not a Cancel.
    bool modal = false;
    // Queued before the menu is triggered, because trigger() returns only when the modal window
    // has gone. Here Send hides it, which ends the wait.
    whenShown([&] {
        email* w = forms::loaded<email>();
        modal = w && w->isVisible() && w->isShowingModal();
        fill(*w, QStringLiteral("Q1GW"), QStringLiteral("a@x.example"), QStringLiteral("s"), QStringLiteral("b"));
        w->cmdSend->click();
    });
    s.f->mnuCompose->trigger();
    QVERIFY(modal);
    QVERIFY(!s.pty.read(1000).isEmpty());

    QString kept;
    // The second opening finds the same window that Send had hidden, so the subject is still "s".
    // Cancel then unloads it, and the forms::get below makes a new one with empty boxes.
    whenShown([&] {
        email* w = forms::loaded<email>();
        kept = w->txtSubject->text();
        w->cmdCancel->click();
    });
    s.f->mnuCompose->trigger();
    QCOMPARE(kept, QStringLiteral("s"));
    QCOMPARE(forms::loaded<email>(), nullptr);
    QCOMPARE(forms::get<email>().txtSubject->text(), QString());

    // Escape closes the window as Cancel does.
    email& w = forms::get<email>();
    w.show();
    // The window must be active before the key is sent, so that Escape is handled as it would be
    // for a user.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(&w, Qt::Key_Escape);
    QCOMPARE(forms::loaded<email>(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Gateway check

// The asking station's window: the ping sent, the countdown, the answer (or that none came) shown.
void TestCompose::gatewayCheckAsks_data()
{
    // An answer is \x05, the digit 2, a flag, then the gateway and the asking station separated by
    // ESC, with CR at the end. The flag y means on and n means off; with no flag the window ends
    // as if no answer had come.
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("shown");
    QTest::newRow("relay on") << QByteArray("\x05" "2y\x1bQ1GW\x1bQ0ABC\r") << QStringLiteral("Email Gateway On");
    QTest::newRow("relay off") << QByteArray("\x05" "2n\x1bQ1GW\x1bQ0ABC\r") << QStringLiteral("Email Gateway Off");
    QTest::newRow("relay missing") << QByteArray("\x05" "2\x1bQ1GW\x1bQ0ABC\r") << QStringLiteral("Nothing Heard");
}

void TestCompose::gatewayCheckAsks()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, shown);
    Station s;
    Dispatched dispatched;

    // The asking station.
    frmPing& w = forms::get<frmPing>();
    w.txtGateway->setText(QStringLiteral("q1gw"));
    w.cmdPing->click();
    // The ping has the same shape with the digit 1 and no flag. The gateway typed as q1gw is sent,
    // shown and saved in capitals.
    const QByteArray request("\x05" "1Q1GW\x1bQ0ABC\r");
    QCOMPARE(s.pty.read(1000), request);
    QCOMPARE(w.txtGateway->text(), QStringLiteral("Q1GW"));
    QCOMPARE(Setting(QStringLiteral("EmailGatewayCallsign")), QStringLiteral("Q1GW"));
    // The button's caption doubles as the countdown, and the button stays disabled until it ends,
    // so a second ping cannot start meanwhile.
    QCOMPARE(w.cmdPing->text(), QStringLiteral("10"));
    QVERIFY(!w.cmdPing->isEnabled());
    QVERIFY(w.Timer1->isActive());

    // The gateway's answer is heard (the gateway's side is tested without windows).
    QVERIFY(s.pty.write(reply));
    // The answer must have been handled before the ticks below, or the countdown would run out
    // with nothing received.
    QVERIFY(dispatched.waitFor(QStringLiteral("GatewayRespond")));

    QStringList captions;
    for (int i = 0; i < 10; ++i) {
        QVERIFY(!w.cmdPing->isEnabled());
        // Ticks are made by calling the timer's handler directly, which saves waiting for real
        // ones. Starting from "10", nine calls count down to "1" and the tenth restores "Check",
        // enables the button and stops the timer.
        w.Timer1_Timer();
        captions << w.cmdPing->text();
    }
    QCOMPARE(captions, (QStringList{"9", "8", "7", "6", "5", "4", "3", "2", "1", "Check"}));
    QVERIFY(w.cmdPing->isEnabled());
    QVERIFY(!w.Timer1->isActive());
    QCOMPARE(w.txtStatus->text(), shown);
    QVERIFY(s.boxes.calls.isEmpty());
}

void TestCompose::gatewayCheckEmptyBox()
{
    Station s;
    frmPing& w = forms::get<frmPing>();
    // Leftover text, so that the empty status checked below proves it was cleared even though the
    // ping was refused.
    w.txtStatus->setText(QStringLiteral("old"));
    w.txtGateway->setText(QString());
    w.cmdPing->click();
    QCOMPARE(s.boxes.prompts(), QStringList{QStringLiteral("Call Sign/Gateway not set!")});
    QCOMPARE(s.boxes.calls[0].buttons, forms::vbCritical | forms::vbOKOnly);
    QCOMPARE(s.boxes.calls[0].title, QStringLiteral("Error"));
    QCOMPARE(w.txtStatus->text(), QString());
    QVERIFY(w.cmdPing->isEnabled());
    QCOMPARE(s.pty.read(200), QByteArray());
    // The refused name is not saved either; the setting is still empty.
    QCOMPARE(Setting(QStringLiteral("EmailGatewayCallsign")), QString());
}

void TestCompose::gatewayPingFailureIsShown()
{
    // A ping addressed here that cannot be answered is told in a message box.
    Station s("relay=1\r\n");
    // A full ping carries the gateway, ESC and the asking station. This one has no ESC and so no
    // second field, and the resulting index error ends in a message box instead of a reply on the
    // air.
    GatewayPing(QStringLiteral("Q0ABC"));
    QCOMPARE(s.pty.read(300), QByteArray());
    QCOMPARE(s.boxes.prompts(), QStringList{QStringLiteral("Subscript out of range")});
}

void TestCompose::gatewayAnswerAfterClose()
{
    // A gateway saved by an earlier check is filled in when the window loads.
    Station s("EmailGatewayCallsign=Q1GW\r\n");
    frmPing& w = forms::get<frmPing>();
    QCOMPARE(w.txtGateway->text(), QStringLiteral("Q1GW"));
    w.cmdPing->click();
    QCOMPARE(s.pty.read(1000), QByteArray("\x05" "1Q1GW\x1bQ0ABC\r"));
    // Closes the window in the middle of the countdown, which unloads it.
    w.cmdClose->click();
    QCOMPARE(forms::loaded<frmPing>(), nullptr);

    // The handler takes the text after \x05 and 2, without the final CR. With no window loaded it
    // loads one but does not show it, and as no countdown is running the status is set at once.
    GatewayRespond(QStringLiteral("y\x1bQ1GW\x1bQ0ABC\r"));
    frmPing* again = forms::loaded<frmPing>();
    QVERIFY(again);
    QVERIFY(!again->isVisible());
    QVERIFY(!again->Timer1->isActive());
    QCOMPARE(again->txtStatus->text(), QStringLiteral("Email Gateway On"));

    // The menu shows it modally, with the answer still in it.
    QString status;
    bool modal = false;
    // The menu shows the instance that the late answer loaded, so the pointer taken above is still
    // the right one.
    whenShown([&] {
        modal = again->isShowingModal();
        status = again->txtStatus->text();
        again->cmdClose->click();
    });
    s.f->mnuRemoteGateway->trigger();
    QVERIFY(modal);
    QCOMPARE(status, QStringLiteral("Email Gateway On"));
}

// ---------------------------------------------------------------------------------------------
// Address book

void TestCompose::addressBookAddRemove()
{
    Station s;
    Address& a = forms::get<Address>();
    // Add is enabled only while the three boxes all have text. A single space is enough, as the
    // callsign box shows below.
    QVERIFY(!a.cmdAddEntry->isEnabled());
    a.txtArtistName->setText(QStringLiteral("Zed"));
    a.txtAlbumTitle->setText(QStringLiteral("zed@x.example"));
    QVERIFY(!a.cmdAddEntry->isEnabled());
    a.txtTrackCount->setText(QStringLiteral(" "));
    QVERIFY(a.cmdAddEntry->isEnabled());
    a.txtTrackCount->setText(QStringLiteral("Q7ZED"));
    a.cmdAddEntry->click();
    QCOMPARE(a.txtArtistName->text(), QString());
    QCOMPARE(a.txtAlbumTitle->text(), QString());
    QCOMPARE(a.txtTrackCount->text(), QString());
    // Adding empties the boxes, which in turn disables the button again.
    QVERIFY(!a.cmdAddEntry->isEnabled());

    // Hostile text is stored as text.
    add(a, QStringLiteral("Amy'); drop table Address;--"), QStringLiteral("amy@x.example"), QStringLiteral("Q7AMY"));
    add(a, QStringLiteral("Bob"), QStringLiteral("bob@x.example"), QStringLiteral("Q7BOB"));
    // Zed was added first but is listed last: the grid is in name order, not in the order of
    // entry. The quote in Amy's name comes back unchanged, so the name was not taken as part of
    // the SQL statement.
    QCOMPARE(listed(a), (QStringList{"Amy'); drop table Address;--", "Bob", "Zed"}));
    QCOMPARE(a.MSHFlexGrid1->text(1, 1), QStringLiteral("bob@x.example"));
    QCOMPARE(a.MSHFlexGrid1->text(1, 2), QStringLiteral("Q7BOB"));

    // No row chosen: nothing removed.
    a.cmdRemoveEntry->click();
    QCOMPARE(book().size(), 3);

    // Row 1 is Bob, between Amy in row 0 and Zed in row 2. Grid and table are both compared
    // afterwards, since the row must go from each.
    a.MSHFlexGrid1->selectRow(1);
    a.cmdRemoveEntry->click();
    QCOMPARE(listed(a), (QStringList{"Amy'); drop table Address;--", "Zed"}));
    QCOMPARE(book(), (QStringList{"Amy'); drop table Address;--|amy@x.example|Q7AMY", "Zed|zed@x.example|Q7ZED"}));
    QVERIFY(s.boxes.calls.isEmpty());
}

void TestCompose::addressBookEmptyAndFailures()
{
    Station s;
    {
        Address& a = forms::get<Address>();
        // With no rows there is nothing to select, and Remove has to do nothing without raising an
        // error box.
        a.MSHFlexGrid1->selectRow(0);
        a.cmdRemoveEntry->click();
        QCOMPARE(listed(a), QStringList());
        QVERIFY(s.boxes.calls.isEmpty());
        forms::Unload(&a);
        // Runs any pending deferred deletion now, so the first window is gone before the database
        // is closed and made read-only.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A database that refuses the row: its reason and number, and the boxes keep their text.
    data::closeAll();
    testsupport::makeDatabaseReadOnly();
    // A new window, loaded after the change, so it works on the read-only database from the start.
    Address& a = forms::get<Address>();
    add(a, QStringLiteral("Amy"), QStringLiteral("amy@x.example"), QStringLiteral("Q7AMY"));
    QCOMPARE(s.boxes.calls.size(), 1);
    // The box ends with the error number, after the database's own reason, whose wording is not
    // fixed here.
    QVERIFY2(s.boxes.calls[0].prompt.endsWith(QString::number(data::errDatabase)), qPrintable(s.boxes.calls[0].prompt));
    QCOMPARE(s.boxes.calls[0].buttons, int(forms::vbOKOnly));
    QCOMPARE(a.txtArtistName->text(), QStringLiteral("Amy"));
    QVERIFY(a.cmdAddEntry->isEnabled());
}

void TestCompose::addressBookPicksIntoCompose()
{
    Station s;
    {
        Address& a = forms::get<Address>();
        add(a, QStringLiteral("Amy"), QStringLiteral("amy@x.example"), QStringLiteral("Q7AMY"));
        add(a, QStringLiteral("Bob"), QStringLiteral("bob@x.example"), QStringLiteral("Q7BOB"));
        forms::Unload(&a);
    }
    // From the main menu: the pick fills the compose window, which is loaded but not shown.
    bool modal = false;
    whenShown([&] {
        Address* a = forms::loaded<Address>();
        modal = a->isShowingModal();
        a->MSHFlexGrid1->selectRow(1);
        // visualRect is in viewport coordinates, so the double-click goes to the viewport and not
        // to the grid widget. Row 1 is Bob, as the grid is in name order.
        const QRect cell = a->MSHFlexGrid1->visualRect(a->MSHFlexGrid1->model()->index(1, 0));
        QTest::mouseDClick(a->MSHFlexGrid1->viewport(), Qt::LeftButton, {}, cell.center());
    });
    // Returns once the pick has hidden the address book.
    s.f->mnuAddressBook->trigger();
    QVERIFY(modal);
    QVERIFY(forms::loaded<Address>()); // hidden, not unloaded
    QVERIFY(!forms::loaded<Address>()->isVisible());
    QVERIFY(forms::loaded<email>());
    QVERIFY(!forms::loaded<email>()->isVisible());
    QCOMPARE(forms::loaded<email>()->rxrrecipient->text(), QStringLiteral("bob@x.example"));

    // From the compose window's button: the pick replaces the recipient and returns there.
    email& w = forms::get<email>();
    w.show();
    // Opened from the compose window, the book is modal again, so the check is queued before the
    // click. This time the double-click handler is called directly, as the real mouse event was
    // covered above, and row 0 (Amy) overwrites the address picked before.
    whenShown([&] {
        Address* a = forms::loaded<Address>();
        a->MSHFlexGrid1->selectRow(0);
        a->MSHFlexGrid1_DblClick();
    });
    w.cmdAddress->click();
    QCOMPARE(w.rxrrecipient->text(), QStringLiteral("amy@x.example"));
    QVERIFY(w.isVisible());
}

// ---------------------------------------------------------------------------------------------
// SMTP test mail

void TestCompose::smtpTestMail()
{
    SmtpTestServer server;
    QVERIFY(server.running());
    // Port 1 and the user nobody do not match the test server, so a delivery can only come from
    // the account source set below.
    Station s("smtp=127.0.0.1:1\r\nusername=nobody\r\nemailreply=saved@example.org\r\n");
    WriteSetting(QStringLiteral("password"), QStringLiteral("saved-password"));
    // Until a source is set, the account comes from the saved settings.
    QCOMPARE(smtpAccountForTest().password, QStringLiteral("saved-password"));

    // The options dialog's boxes as typed, not saved: another server and account.
    setSmtpAccountSource([&] {
        return SmtpAccount{server.host(), QString::fromLatin1(SmtpTestServer::User),
                           QString::fromLatin1(SmtpTestServer::Password), QStringLiteral("gateway@example.org")};
    });
    frmEmail& w = forms::get<frmEmail>();
    // The recipient box starts with the account's own address, taken from the source and not from
    // the saved reply path. It is then changed, so that sender and recipient can be told apart in
    // the delivery.
    QCOMPARE(w.Text1->text(), QStringLiteral("gateway@example.org"));
    w.Text1->setText(QStringLiteral("operator@example.net"));
    w.cmdSend->click();
    // The exchange runs beside the event loop: the window says so and waits for its end.
    QCOMPARE(w.StatusBar1->panelText(1), QStringLiteral("Sending mail"));
    // Send stays disabled while the exchange runs, which keeps a second one from starting.
    QVERIFY(!w.cmdSend->isEnabled());

    QTRY_COMPARE_WITH_TIMEOUT(w.StatusBar1->panelText(1), QStringLiteral("Ok..."), 10000);
    QVERIFY(w.cmdSend->isEnabled());
    QVERIFY(s.boxes.calls.isEmpty());
    const auto got = server.deliveries();
    QCOMPARE(got.size(), 1);
    // The envelope is checked first, then the message itself is parsed back to compare its headers
    // and body.
    QCOMPARE(got[0].from, QByteArray("gateway@example.org"));
    QCOMPARE(got[0].to, QList<QByteArray>{"operator@example.net"});
    const mail::Email back = mail::mime::read(got[0].message);
    QCOMPARE(back.Subject, QStringLiteral("Test Email From Kestrune"));
    QCOMPARE(back.FromAddress, QStringLiteral("gateway@example.org"));
    // Only the line breaks at the ends are trimmed; those inside the body must match exactly.
    QCOMPARE(back.Body.trimmed(), QStringLiteral("Test email from Kestrune!\r\n\r\n\r\n*** Email sent using Kestrune Version ")
                                      + app::version() + QStringLiteral("\r\n *** Get it here: ") + app::homePage());
}

void TestCompose::smtpTestMailRefused()
{
    SmtpTestServer server;
    QVERIFY(server.running());
    // The saved settings, with a wrong password.
    Station s(QStringLiteral("smtp=%1\r\nusername=gateway\r\nemailreply=gateway@example.org\r\n")
                  .arg(server.host())
                  .toUtf8());
    // A distinctive password, so that searching the message box and the error log for it is
    // conclusive.
    WriteSetting(QStringLiteral("password"), QStringLiteral("Wr0ng-Passw0rd"));
    frmEmail& w = forms::get<frmEmail>();
    w.cmdSend->click();

    QTRY_COMPARE_WITH_TIMEOUT(w.StatusBar1->panelText(1), QStringLiteral("Error"), 10000);
    QCOMPARE(s.boxes.calls.size(), 1);
    const QString shown = s.boxes.calls[0].prompt;
    // 535 is the SMTP reply code for failed authentication; the server's answer has to reach the
    // user while the password must not.
    QVERIFY2(shown.contains(QStringLiteral("535")), qPrintable(shown));
    QVERIFY(!shown.contains(QStringLiteral("Wr0ng-Passw0rd")));
    QCOMPARE(s.boxes.calls[0].buttons, int(forms::vbOKOnly));
    QVERIFY(!s.errorLog().contains("Wr0ng-Passw0rd"));
    QVERIFY(server.deliveries().isEmpty());
    // A failed exchange also ends the sending state, so the user can try again.
    QVERIFY(w.cmdSend->isEnabled());
}

void TestCompose::smtpTestWindowClosedDuringSend()
{
    // The test mail still goes out; the window that asked for it is gone and nothing is shown.
    SmtpTestServer server;
    QVERIFY(server.running());
    Station s(QStringLiteral("smtp=%1\r\nusername=%2\r\nemailreply=gateway@example.org\r\n")
                  .arg(server.host(), QString::fromLatin1(SmtpTestServer::User))
                  .toUtf8());
    WriteSetting(QStringLiteral("password"), QString::fromLatin1(SmtpTestServer::Password));
    frmEmail& w = forms::get<frmEmail>();
    w.cmdSend->click();
    // Unloaded directly after the click, with no event loop run in between, so the end of the
    // exchange cannot have been reported to the window yet.
    forms::unload<frmEmail>();
    QTRY_COMPARE_WITH_TIMEOUT(server.deliveries().size(), 1, 10000);
    // Gives a late completion time to arrive. It must neither load the window again, unlike a late
    // gateway answer, nor show a box.
    QTest::qWait(100);
    QVERIFY(!forms::loaded<frmEmail>());
    QVERIFY(s.boxes.calls.isEmpty());
}

// Supplies main() with a QApplication, which the windows need. The .moc include follows because
// the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestCompose)
#include "test_compose.moc"
