// The keyboard at first use: where the focus starts, where Tab leads, what a paste puts on the air,
// Escape closing a window, Return pressing a button and Enter opening a list row.
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include "HttpServer.h"
#include "StationFixture.h"
#include "core/SettingsStore.h"
#include "core/ui/Form1.h"
#include "core/ui/Settings.h"
#include "data/RecordList.h"
#include "program/App.h"
#include "forms/RichTextBox.h"
#include "station/ui/Beacons.h"
#include "station/ui/frmBeacon.h"
#include "station/ui/frmSendPM.h"
#include "mailgw/ui/Address.h"
#include "mailgw/ui/log.h"
#include <QSignalSpy>

using namespace core;
using namespace station;

namespace {

// Rows put straight into a table of Data.db, each a map of field to value.
void store(const QString& table, const QVariantList& rows)
{
    // Callers without rows pass an empty table name as well; returning here keeps a select without
    // a table from being built.
    if (rows.isEmpty())
        return;
    data::Adodc a;
    a.ConnectionString = data::ConnectionText();
    a.setRecordSource(QStringLiteral("select * from ") + table);
    // The connection text and the query have to be set before Refresh, and the record set is
    // fetched only after it.
    a.Refresh();
    data::Recordset& rs = a.Recordset();
    for (const QVariant& row : rows) {
        // AddNew opens a record, the fields are filled in, and Update closes it. One Update per
        // row keeps the rows in the order of the list.
        rs.AddNew();
        const QVariantMap fields = row.toMap();
        for (auto it = fields.cbegin(); it != fields.cend(); ++it)
            rs.setField(it.key(), it.value());
        rs.Update();
    }
}

// Types each text into the window's box of that name.
void type(forms::Form* f, const QVariantMap& texts)
{
    // The map runs in the order of its keys, not in the order the test wrote them. Plain-text
    // boxes and line edits are filled; another kind of widget with a matching name is left as it
    // is.
    for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
        QWidget* w = f->findChild<QWidget*>(it.key());
        QVERIFY2(w, qPrintable(it.key()));
        if (auto* box = qobject_cast<QPlainTextEdit*>(w))
            box->setPlainText(it.value().toString());
        else if (auto* line = qobject_cast<QLineEdit*>(w))
            line->setText(it.value().toString());
    }
}

// Shows the window and waits until the window system has made it the active one, as a user sees it.
void showActive(forms::Form* f)
{
    // Activation is asked for and then waited for, since the window system grants it later. Until
    // a window is active, QApplication::focusWidget() is null and key presses aimed at it have no
    // target.
    f->Show();
    f->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f));
}

// The text of the window's box of that name.
QString typedIn(const forms::Form* f, const QString& name)
{
    // Returns empty text both for an empty box and for a name that is no text box, so a comparison
    // with a non-empty text is what proves something.
    const QWidget* w = f->findChild<QWidget*>(name);
    if (auto* line = qobject_cast<const QLineEdit*>(w))
        return line->text();
    auto* box = qobject_cast<const QPlainTextEdit*>(w);
    return box ? box->toPlainText() : QString();
}

// Shows a window that works once started (a beacon, the emulator) with its texts typed in; the
// emulator is set to send fixed co-ordinates.
void readyToStart(forms::Form* f, const QVariantMap& typed)
{
    showActive(f);
    type(f, typed);
    // Only the window that has an Option1 button is affected; for the others the search gives null
    // and the step is skipped.
    if (auto* fixed = f->findChild<QAbstractButton*>(QStringLiteral("Option1")))
        fixed->setChecked(true);
}

QString focusName()
{
    // Gives an empty name when nothing has the focus, so a comparison fails with a readable text
    // instead of a null access.
    QWidget* w = QApplication::focusWidget();
    return w ? w->objectName() : QString();
}

} // namespace

class TestKeyboard : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this after each test and each data row, when the test's own Station is already
    // gone. Windows left loaded would otherwise carry their texts and focus into the next row.
    void cleanup() { testsupport::unloadAllForms(); }
    void focusStartsInTheSendBox();
    void tabLeavesTheSendBoxForSend();
    void pastedLineBreaksGoOutAsBlanks_data();
    void pastedLineBreaksGoOutAsBlanks();
    void recallListIsAList();
    void beaconTabOrderAndCtrlTab();
    void escapeClosesADialogNotTheMainWindow();
    void tabLeavesListsAndTransmittedBoxes_data();
    void tabLeavesListsAndTransmittedBoxes();
    void escapeClosesSecondaryWindows_data();
    void escapeClosesSecondaryWindows();
    void returnPressesTheFocusedButton_data();
    void returnPressesTheFocusedButton();
    void errorLogLeavesTheFocusInTheSendBox();
    void connectAndDisconnectHandTheFocusOver();
    void focusOnOpen_data();
    void focusOnOpen();
    void tabGoesThroughAListWindowInLayoutOrder_data();
    void tabGoesThroughAListWindowInLayoutOrder();
    void enterOnARowDoesWhatADoubleClickDoes_data();
    void enterOnARowDoesWhatADoubleClickDoes();
    void escapeLeavesAWorkingWindowOpen_data();
    void escapeLeavesAWorkingWindowOpen();
    void optionsEscapeInAnOpenListClosesOnlyTheList();
    void optionsAltLetterTypesNothing_data();
    void optionsAltLetterTypesNothing();
    void escapeKeepsWhatCloseKeeps_data();
    void escapeKeepsWhatCloseKeeps();
    void closingAsksBeforeADraftIsLost_data();
    void closingAsksBeforeADraftIsLost();
    void recallPickReturnsToTheSendBox();
    void startHandsTheFocusToStop_data();
    void startHandsTheFocusToStop();
    void addressBookFocusAtEveryOpening();
};

void TestKeyboard::focusStartsInTheSendBox()
{
    Station s(QByteArray(), false);
    s.f->Show();
    // Asks the window, not the application, which widget gets the focus, so the window need not be
    // active.
    QCOMPARE(s.f->focusWidget(), static_cast<QWidget*>(s.f->txtSend));
}

// Pressing Connect must move the focus to Disconnect and pressing that must move it back, so that
// Return can be used again without reaching for Tab or the mouse.
void TestKeyboard::connectAndDisconnectHandTheFocusOver()
{
    Station s(QByteArray(), false);
    s.f->Show();
    s.f->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(s.f));
    s.f->cmdConnect->setFocus();
    QTest::keyClick(s.f->cmdConnect, Qt::Key_Return);
    QVERIFY(s.f->MSComm1->PortOpen());
    // Asked of the application, since the next key press goes to the widget that really has the
    // focus. This is why the window was made active first.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(s.f->cmdDisconnect));
    QTest::keyClick(s.f->cmdDisconnect, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(s.f->cmdConnect));
    // Reading is left to the end: the text sent on connecting must be the first thing on the line.
    QVERIFY(s.pty.read().startsWith("Q0ABC> *** User connected"));
}

void TestKeyboard::tabLeavesTheSendBoxForSend()
{
    Station s;
    s.f->Show();
    s.f->txtSend->setFocus();
    s.f->txtSend->setPlainText(QStringLiteral("go"));
    // Tab must leave the box instead of being typed. The text is checked first, because a TAB
    // character in it would be sent with the line.
    QTest::keyClick(s.f->txtSend, Qt::Key_Tab);
    QCOMPARE(s.f->txtSend->toPlainText(), QStringLiteral("go"));
    QCOMPARE(s.f->focusWidget(), static_cast<QWidget*>(s.f->cmdSend));
    // On through the tools below the send line.
    QCOMPARE(s.f->cmdSend->nextInFocusChain(), static_cast<QWidget*>(s.f->cmbReplay));
}

void TestKeyboard::pastedLineBreaksGoOutAsBlanks_data()
{
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QByteArray>("onAir");
    QTest::newRow("LF") << "pasted A\npasted B" << QByteArray("Q0ABC> pasted A pasted B\r");
    QTest::newRow("CR LF is one break") << "pasted A\r\npasted B" << QByteArray("Q0ABC> pasted A pasted B\r");
    // Each break becomes a blank of its own and runs are not merged, so "A", two breaks and "B" go
    // out with two blanks between the letters.
    QTest::newRow("two breaks, two blanks") << "A\n\nB" << QByteArray("Q0ABC> A  B\r");
}

void TestKeyboard::pastedLineBreaksGoOutAsBlanks()
{
    QFETCH(QString, pasted);
    QFETCH(QByteArray, onAir);
    Station s;
    QApplication::clipboard()->setText(pasted);
    // The box is emptied first, since paste() inserts at the cursor and the whole content is
    // compared afterwards.
    s.f->txtSend->clear();
    s.f->txtSend->paste();
    // The box turns CR LF into LF. Note that replace() changes pasted itself, so the
    // private-message part below gets the text with LF, in the CR LF row too.
    QCOMPARE(s.f->txtSend->toPlainText(), pasted.replace(QLatin1String("\r\n"), QLatin1String("\n")));
    s.f->cmdSend->click();
    QCOMPARE(s.pty.read(), onAir);

    // The private-message window: one line too.
    frmSendPM& pm = forms::get<frmSendPM>();
    pm.txtpmcall->setText(QStringLiteral("Q9XYZ"));
    pm.txtMessage->setPlainText(pasted);
    pm.cmdSend->click();
    const QByteArray frame = s.pty.read();
    // The single CR is the one that ends the frame. A second one would cut the message in two for
    // the receiver.
    QVERIFY2(!frame.contains('\n') && frame.count('\r') == 1, frame.constData());
}

void TestKeyboard::recallListIsAList()
{
    Station s;
    // With an editable box the user could type into the recall list; it is only there to choose
    // from.
    QVERIFY(!s.f->cmbReplay->isEditable());
    s.f->txtSend->setPlainText(QStringLiteral("first"));
    s.f->cmdSend->click();
    QCOMPARE(s.f->cmbReplay->currentIndex(), -1); // adding an entry does not pick it
}

// Tabs through the beacon window starting from its text. The order text, header, interval is the
// point, together with the text staying empty.
void TestKeyboard::beaconTabOrderAndCtrlTab()
{
    Station s;
    frmBeacon& b = forms::get<frmBeacon>();
    b.Show();
    b.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&b));
    b.Text1->setFocus();
    QTest::keyClick(b.Text1, Qt::Key_Tab);
    QCOMPARE(b.Text1->toPlainText(), QString()); // no TAB goes on the air
    QCOMPARE(b.focusWidget(), static_cast<QWidget*>(b.txtBulletinHeader));
    QTest::keyClick(b.txtBulletinHeader, Qt::Key_Tab); // the header comes before the interval
    QCOMPARE(b.focusWidget(), static_cast<QWidget*>(b.txtInterval));
}

void TestKeyboard::escapeClosesADialogNotTheMainWindow()
{
    Station s;
    s.f->Show();
    frmSendPM& pm = forms::get<frmSendPM>();
    pm.Show();
    // The key goes to a box inside the window, so Escape has to work from where the user types and
    // not only when the window itself gets it.
    QTest::keyClick(pm.txtpmcall, Qt::Key_Escape);
    QVERIFY(!forms::loaded<frmSendPM>());
    // The same key in the main window must do nothing: it stays loaded and visible.
    QTest::keyClick(s.f->txtSend, Qt::Key_Escape);
    QVERIFY(forms::loaded<Form1>());
    QVERIFY(s.f->isVisible());
}

// Names windows whose list or multi-line box could swallow Tab, the lists by moving between cells
// and the boxes by inserting the character.
void TestKeyboard::tabLeavesListsAndTransmittedBoxes_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("widget");
    for (const char* list : {"frmPMMessages", "frmHeardList", "frmInbox", "frmGateWayLog", "frmgps"})
        QTest::newRow(list) << list << "ListView1";
    QTest::newRow("address book") << "Address" << "MSHFlexGrid1";
    QTest::newRow("beacon 1") << "frmBeacon" << "Text1";
    QTest::newRow("beacon 2") << "frmBeacon2" << "Text1";
    QTest::newRow("send PM") << "frmSendPM" << "txtMessage";
    QTest::newRow("bulletin") << "frmBulletin" << "Text1";
}

void TestKeyboard::tabLeavesListsAndTransmittedBoxes()
{
    QFETCH(QString, window);
    QFETCH(QString, widget);
    Station s;
    forms::Form* f = forms::byName(window);
    QVERIFY(f);
    f->Show();
    auto* w = f->findChild<QWidget*>(widget);
    QVERIFY(w);
    w->setFocus();
    auto* box = qobject_cast<QPlainTextEdit*>(w);
    const QString before = box ? box->toPlainText() : QString();
    // A window whose one focusable control is this box keeps the focus there.
    QList<QWidget*> others;
    // Collects the other places Tab could go: visible, enabled widgets that accept focus by Tab.
    // Widgets inside the tested one are left out, as moving into its own parts is not leaving it.
    for (QWidget* c : f->findChildren<QWidget*>())
        if (c != w && !w->isAncestorOf(c) && c->isVisibleTo(f) && c->isEnabled() && (c->focusPolicy() & Qt::TabFocus))
            others << c;
    QTest::keyClick(w, Qt::Key_Tab);
    if (!others.isEmpty()) {
        QVERIFY(QApplication::focusWidget() != w);
        // The focus may not sit in a child of the list or box either, which would be the same trap
        // under another widget's name.
        QVERIFY(!w->isAncestorOf(QApplication::focusWidget()));
    }
    if (box)
        QCOMPARE(box->toPlainText(), before); // no TAB typed into a text that goes on the air
}

void TestKeyboard::escapeClosesSecondaryWindows_data()
{
    QTest::addColumn<QString>("window");
    // Every window the menus open, or that opens from one, except the main window; the working windows
    // (a running beacon or emulator, an enabled gateway, the bridge) are in escapeLeavesAWorkingWindowOpen.
    for (const char* name : {"frmPMMessages", "frmViewPM", "frmHeardList", "frmInbox", "frmEmailview", "frmGateWayLog",
                             "frmgps", "frmBulletin", "frmBeacon", "frmBeacon2", "frmEmailserver", "frmGPStx2",
                             "frmSendPM", "Address", "email", "frmPing", "log", "Settings", "frmEmail", "frmAbout1",
                             "frmUpdate", "frmdonate"})
        QTest::newRow(name) << name;
}

// Shows the window, presses Escape where the focus is and accepts either outcome, hidden or
// unloaded. Which of the two a window does is checked in other tests.
void TestKeyboard::escapeClosesSecondaryWindows()
{
    QFETCH(QString, window);
    Station s;
    // A guarded pointer, because Escape may delete the window; the last check would otherwise read
    // freed memory.
    QPointer<forms::Form> f = forms::byName(window);
    QVERIFY(f);
    f->Show();
    // If no control of the window has the focus, the key is sent to the window itself.
    QWidget* target = f->focusWidget() ? f->focusWidget() : f.data();
    QTest::keyClick(target, Qt::Key_Escape);
    QVERIFY(!f || !f->isVisible());
}

// The effect column selects which check follows the key press; a text other than "closes" or
// "sends" falls through to the update check.
void TestKeyboard::returnPressesTheFocusedButton_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QVariantMap>("typed"); // texts in the window's boxes before the press
    QTest::addColumn<QString>("effect");    // "closes", "sends" or "checks the server"
    QTest::newRow("heard list Close") << "frmHeardList" << "cmdClose" << QVariantMap() << "closes";
    QTest::newRow("PM inbox Close") << "frmPMMessages" << "cmdClose" << QVariantMap() << "closes";
    QTest::newRow("donate Close") << "frmdonate" << "Command1" << QVariantMap() << "closes";
    QTest::newRow("send PM Send") << "frmSendPM" << "cmdSend"
                                  << QVariantMap{{"txtpmcall", "Q9XYZ"}, {"txtMessage", "hello there"}} << "sends";
    QTest::newRow("update wizard Next") << "frmUpdate" << "Command1" << QVariantMap() << "checks the server";
}

void TestKeyboard::returnPressesTheFocusedButton()
{
    QFETCH(QString, window);
    QFETCH(QString, button);
    QFETCH(QVariantMap, typed);
    QFETCH(QString, effect);
    Station s;
    // The update check asks a server inside the test, which has this very version.
    testsupport::HttpServer server;
    // The first line of the file is the program's own version, so the wizard has to conclude that
    // nothing newer exists.
    server.setFile(QStringLiteral("version.txt"), (app::version() + QStringLiteral("\r\na\r\nb\r\nc\r\n")).toLatin1());
    // Written before the window is created, so that the host is in place whenever the window reads
    // it.
    WriteSetting(QStringLiteral("UpdateHost"), server.host());
    QPointer<forms::Form> f = forms::byName(window);
    QVERIFY(f);
    f->Show();
    type(f, typed);
    auto* b = f->findChild<QPushButton*>(button);
    QVERIFY(b);
    b->setFocus();
    // Counts the clicks, so that Return is shown to press the button once and not twice.
    QSignalSpy clicked(b, &QPushButton::clicked);
    QTest::keyClick(b, Qt::Key_Return);
    // Waits with a time limit, as the click may follow the key press only after further events
    // have run.
    QTRY_COMPARE(clicked.size(), 1);
    if (effect == QLatin1String("closes")) {
        QTRY_VERIFY(!forms::loadedByName(window));
    } else if (effect == QLatin1String("sends")) {
        QVERIFY(s.pty.read().contains("hello there"));
    } else {
        // Compares the whole list of requests: one request for the version file and nothing else.
        QCOMPARE(server.requests, QStringList{QStringLiteral("/files/latest/version.txt")});
        QCOMPARE(f->findChild<QLabel*>(QStringLiteral("Label1"))->text(), QStringLiteral("Application is the latest!"));
    }
    // No message box may have come up on the way, in whichever of the three cases.
    QVERIFY(s.boxes.calls.isEmpty());
}

// The log window opens by itself while the user may be typing. It has to become visible without
// taking the focus, or the next letters would land in the log.
void TestKeyboard::errorLogLeavesTheFocusInTheSendBox()
{
    Station s;
    s.f->Show();
    s.f->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(s.f));
    s.f->txtSend->setFocus();
    s.f->txtSend->clear();
    mailgw::ShowErrorLog(QStringLiteral("Relay for Q9XYZ failed"));
    QVERIFY(forms::loaded<mailgw::log>()->isVisible());
    // The keys go to whatever has the focus now and not to the send box by name; a stolen focus
    // would show as missing text.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("hello"));
    QCOMPARE(s.f->txtSend->toPlainText(), QStringLiteral("hello"));
    QCOMPARE(QApplication::activeWindow(), static_cast<QWidget*>(s.f));
}

void TestKeyboard::focusOnOpen_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("table"); // rows there before the window opens
    QTest::addColumn<QVariantList>("rows");
    QTest::addColumn<QString>("focus"); // the control where the user types or chooses first
    // Shortens the rows for windows that need no stored data: table and rows stay empty, which
    // store() answers by returning at once.
    const auto row = [](const char* name, const char* window, const char* focus) {
        QTest::newRow(name) << window << QString() << QVariantList() << focus;
    };
    row("send PM: the callsign", "frmSendPM", "txtpmcall");
    row("compose: the gateway, its first field", "email", "txtNode");
    row("options: the callsign", "Settings", "txtcallsign");
    row("empty address book: the Name box", "Address", "txtArtistName");
    // The address book differs by content: with entries the list gets the focus, without them the
    // Name box, where the first entry would be typed.
    QTest::newRow("address book with entries: the list")
        << "Address" << "Address"
        << QVariantList{QVariantMap{{"Name", "Amy"}, {"Email", "amy@x.example"}, {"Callsign", "Q7AMY"}}}
        << "MSHFlexGrid1";
    row("update wizard: Next", "frmUpdate", "Command1");
    row("donate: Close", "frmdonate", "Command1");
    row("PM inbox: the list", "frmPMMessages", "ListView1");
    row("PM viewer: the message", "frmViewPM", "txtMessage");
    row("heard list: the list", "frmHeardList", "ListView1");
    row("e-mail inbox: the list", "frmInbox", "ListView1");
    row("e-mail viewer: the body", "frmEmailview", "txtbody");
    row("gateway log: the list", "frmGateWayLog", "ListView1");
    row("tracker: the list", "frmgps", "ListView1");
    row("beacon 1: the text", "frmBeacon", "Text1");
    row("beacon 2: the text", "frmBeacon2", "Text1");
    row("bulletin: the text", "frmBulletin", "Text1");
    row("POP3 gateway: the server", "frmEmailserver", "txtPop3Server");
    row("emulator: the receiver's port", "frmGPStx2", "txtPort");
    row("gateway check: the gateway", "frmPing", "txtGateway");
    row("SMTP test: the recipient", "frmEmail", "Text1");
    row("bridge: the server", "frmMcs", "txtIP");
    row("error log: the log", "log", "txtlog");
}

void TestKeyboard::focusOnOpen()
{
    QFETCH(QString, window);
    QFETCH(QString, table);
    QFETCH(QVariantList, rows);
    QFETCH(QString, focus);
    Station s;
    // The rows go in before the window is created, since the focus depends on what it finds in the
    // table on opening.
    store(table, rows);
    forms::Form* f = forms::byName(window);
    QVERIFY(f);
    showActive(f);
    QCOMPARE(focusName(), focus);
}

// The order starts with the list and names the stops as Tab reaches them. It has to be complete,
// because the test expects the round to end at the list again.
void TestKeyboard::tabGoesThroughAListWindowInLayoutOrder_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("table"); // two rows there, so the list has cells to be trapped in
    QTest::addColumn<QVariantMap>("row");
    QTest::addColumn<QStringList>("order"); // from the list, Tab after Tab, as the window reads
    QTest::newRow("PM inbox") << "frmPMMessages" << "Messages" << QVariantMap{{"Callsign", "Q9XYZ"}, {"Message", "hi"}}
                              << QStringList{"ListView1", "cmdRefresh", "cmdDelete", "cmdClose"};
    QTest::newRow("heard list") << "frmHeardList" << "HeardList" << QVariantMap{{"Callsign", "Q9XYZ"}}
                                << QStringList{"ListView1", "Check1", "cmdPurge", "cmdClose"};
    QTest::newRow("e-mail inbox") << "frmInbox" << "Email" << QVariantMap{{"EF", "a@x.example"}, {"ES", "hi"}}
                                  << QStringList{"ListView1", "cmdGetEmail", "Check1", "cmdDelete", "cmdClose"};
    QTest::newRow("gateway log") << "frmGateWayLog" << "GateWayLog" << QVariantMap{{"From", "a@x.example"}}
                                 << QStringList{"ListView1", "cmdPurge", "cmdClose"};
    QTest::newRow("address book") << "Address" << "Address"
                                  << QVariantMap{{"Name", "Amy"}, {"Email", "amy@x.example"}, {"Callsign", "Q7AMY"}}
                                  << QStringList{"MSHFlexGrid1", "txtArtistName", "txtAlbumTitle", "txtTrackCount",
                                                 "cmdRemoveEntry", "cmdClose"};
}

void TestKeyboard::tabGoesThroughAListWindowInLayoutOrder()
{
    QFETCH(QString, window);
    QFETCH(QString, table);
    QFETCH(QVariantMap, row);
    QFETCH(QStringList, order);
    Station s;
    // The same row is stored twice. Its content does not matter here; two rows are needed so that
    // there is a next cell or row to be caught in.
    store(table, {row, row});
    forms::Form* f = forms::byName(window);
    QVERIFY(f);
    showActive(f);
    auto* list = f->findChild<data::ReportView*>(order.front());
    QVERIFY(list);
    QCOMPARE(list->rowCount(), 2);
    // Focus and a selected row give the list the state in which cell-by-cell movement would be
    // most likely to take the Tab.
    list->setFocus();
    list->selectRow(0);
    // Tab goes round once and comes back to the list, never stopping in its cells.
    QStringList visited{focusName()};
    // One press more than there are other stops. With the four names of the PM inbox, four presses
    // give five visited names, the last being ListView1 again; a stop inside the list would shift
    // the rest.
    for (qsizetype i = 1; i <= order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << focusName();
    }
    QCOMPARE(visited, order + QStringList{order.front()});
    // Ctrl+Tab leaves the list as well, and Shift+Tab goes back round from it.
    QTest::keyClick(list, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(focusName(), order.at(1));
    list->setFocus();
    // Backwards from the list, the stop is the last one of the order, cmdClose in the rows above.
    QTest::keyClick(list, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(focusName(), order.back());
}

// The second list row is opened, not the first, so a window that just takes the first entry fails.
// In the three tables the record stored first is expected in the second row.
void TestKeyboard::enterOnARowDoesWhatADoubleClickDoes_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QVariantList>("rows"); // stored oldest first
    QTest::addColumn<QString>("target");    // the window the row's text goes to, and its box
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("shown"); // the text of the list's second row there
    QTest::newRow("PM inbox opens the message")
        << "frmPMMessages" << "ListView1" << "Messages"
        << QVariantList{QVariantMap{{"Callsign", "Q9OLD"}, {"Message", "older"}},
                        QVariantMap{{"Callsign", "Q8NEW"}, {"Message", "newest"}}}
        << "frmViewPM" << "txtFrom" << "Q9OLD";
    QTest::newRow("e-mail inbox opens the message")
        << "frmInbox" << "ListView1" << "Email"
        << QVariantList{QVariantMap{{"EF", "old@x.example"}, {"ES", "first"}, {"EB", "body"}},
                        QVariantMap{{"EF", "new@x.example"}, {"ES", "second"}, {"EB", "body"}}}
        << "frmEmailview" << "txtFrom" << "old@x.example";
    QTest::newRow("address book picks the address into compose")
        << "Address" << "MSHFlexGrid1" << "Address"
        << QVariantList{QVariantMap{{"Name", "Bob"}, {"Email", "bob@x.example"}, {"Callsign", "Q7BOB"}},
                        QVariantMap{{"Name", "Amy"}, {"Email", "amy@x.example"}, {"Callsign", "Q7AMY"}}}
        << "email" << "rxrrecipient" << "bob@x.example";
}

void TestKeyboard::enterOnARowDoesWhatADoubleClickDoes()
{
    QFETCH(QString, window);
    QFETCH(QString, list);
    QFETCH(QString, table);
    QFETCH(QVariantList, rows);
    QFETCH(QString, target);
    QFETCH(QString, box);
    QFETCH(QString, shown);
    Station s;
    store(table, rows);
    forms::Form* f = forms::byName(window);
    QVERIFY(f);
    showActive(f);
    auto* view = f->findChild<data::ReportView*>(list);
    QVERIFY(view);
    QCOMPARE(view->rowCount(), 2);
    view->setFocus();
    // Nothing is selected when the list opens, so the first Down picks row 0 and the second row 1.
    QTest::keyClick(view, Qt::Key_Down); // the first row
    QTest::keyClick(view, Qt::Key_Down); // the second
    QCOMPARE(view->selectedRow(), 1);

    // A viewer opens modal: it is read and closed from inside its own event loop.
    QString got;
    QTimer poll;
    poll.setInterval(10);
    // Looks every 10 ms for the target window and its box. The window may exist before its text is
    // filled in, so an empty box means waiting for the next tick.
    connect(&poll, &QTimer::timeout, [&] {
        forms::Form* t = forms::loadedByName(target);
        auto* line = t ? t->findChild<QLineEdit*>(box) : nullptr;
        if (!line || line->text().isEmpty())
            return;
        // The text is copied and the timer stopped before the window is unloaded, as the box goes
        // with the window and a further tick must not find it half closed.
        got = line->text();
        poll.stop();
        // Unloading a modal window ends its event loop and lets the key press return. A target
        // that is not modal stays for cleanup().
        if (t->isShowingModal())
            forms::Unload(t);
    });
    // Started before the key press: with a modal viewer, keyClick does not return until the viewer
    // is closed, and only this timer closes it.
    poll.start();
    QTest::keyClick(view, Qt::Key_Return);
    // For a target that is not modal, keyClick may return before the timer has run, so the result
    // is waited for here.
    QTRY_COMPARE(got, shown);
    QVERIFY(s.boxes.calls.isEmpty());
}

void TestKeyboard::escapeLeavesAWorkingWindowOpen_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QVariantMap>("typed");
    QTest::addColumn<QString>("start"); // the button that starts the work (a check box is ticked)
    QTest::addColumn<QString>("stop");  // the one that ends it, after which Escape closes; empty: none
    const QVariantMap beacon{{"Text1", "beacon text"}, {"txtInterval", "5"}};
    QTest::newRow("beacon 1 running") << "frmBeacon" << beacon << "cmdStart" << "cmdStop";
    QTest::newRow("beacon 2 running") << "frmBeacon2" << beacon << "cmdStart" << "cmdStop";
    QTest::newRow("emulator running")
        << "frmGPStx2"
        << QVariantMap{{"txtLat", "35:12.34:56:S"}, {"txtLong", "138:45.67:89:E"}, {"txtMessage", "Hello"}}
        << "cmdStart" << "cmdStop";
    // The same check box starts and stops the work; press() ticks it the first time and clears it
    // the second.
    QTest::newRow("POP3 gateway enabled") << "frmEmailserver" << QVariantMap{{"txtPop3Server", "127.0.0.1:1"}}
                                          << "chkEnabled" << "chkEnabled";
    // The bridge has no start or stop button here: merely being open counts as working, so Escape
    // must leave it alone.
    QTest::newRow("MCS bridge") << "frmMcs" << QVariantMap() << QString() << QString();
}

// Starts the work, presses Escape and expects the window to stay; then stops the work and expects
// the same key to close it. The second half shows that the running work alone held the window.
void TestKeyboard::escapeLeavesAWorkingWindowOpen()
{
    QFETCH(QString, window);
    QFETCH(QVariantMap, typed);
    QFETCH(QString, start);
    QFETCH(QString, stop);
    Station s;
    QPointer<forms::Form> f = forms::byName(window);
    QVERIFY(f);
    readyToStart(f, typed);
    // A button that can be checked is set to the state passed; a plain one is clicked, and then
    // the state passed has no meaning.
    const auto press = [&](const QString& name, bool on) {
        auto* b = f->findChild<QAbstractButton*>(name);
        QVERIFY2(b, qPrintable(name));
        if (b->isCheckable())
            b->setChecked(on);
        else
            b->click();
    };
    if (!start.isEmpty())
        press(start, true);
    // A message box at this point would mean that the typed values were refused and nothing is
    // running, so the Escape check would prove nothing.
    QVERIFY(s.boxes.calls.isEmpty());
    // Looks up the focus anew at each call, because starting and stopping may move it to another
    // button.
    const auto escape = [&] { QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : f.data(), Qt::Key_Escape); };
    escape();
    QVERIFY(f && f->isVisible());
    if (stop.isEmpty())
        return;
    press(stop, false);
    escape();
    QVERIFY(!f || !f->isVisible());
}

// Escape has two possible receivers while a list is open. The list must take it, and the options
// window with its unsaved edits must stay.
void TestKeyboard::optionsEscapeInAnOpenListClosesOnlyTheList()
{
    Station s;
    s.folder.copyResource(QStringLiteral("KestruneLogo.bmp")); // Save loads the logo
    Settings& o = forms::get<Settings>();
    showActive(&o);
    o.txtcallsign->setText(QStringLiteral("Q0XYZ"));
    // The last entry is chosen by position, so the test does not depend on which models are
    // offered.
    const QString model = o.Combo1->itemText(o.Combo1->count() - 1);
    o.Combo1->setCurrentText(model);
    o.Combo1->setFocus();
    o.Combo1->showPopup();
    // The open list is a top-level window of its own. It is kept here to see it open and close
    // apart from the options window.
    QWidget* popup = o.Combo1->view()->window();
    QTRY_VERIFY(popup->isVisible());
    // Sent to the list inside the popup, which is where the key goes while the popup is open.
    QTest::keyClick(o.Combo1->view(), Qt::Key_Escape);
    QTRY_VERIFY(!popup->isVisible());
    QVERIFY(forms::loaded<Settings>());
    QVERIFY(o.isVisible());
    QCOMPARE(o.txtcallsign->text(), QStringLiteral("Q0XYZ"));
    QCOMPARE(o.Combo1->currentText(), model);
    // Saving at the end proves more than the visible texts: both edits must reach setup.ini.
    o.Command1->click(); // Save: the edits made before the list opened
    QVERIFY(!forms::loaded<Settings>());
    QCOMPARE(Setting(QStringLiteral("callsign")), QStringLiteral("Q0XYZ"));
    QCOMPARE(Setting(QStringLiteral("model")), model);
    QVERIFY2(s.boxes.calls.isEmpty(), qPrintable(s.boxes.prompts().join('|')));
}

// One row has a letter that belongs to a button, the others have keys that belong to none. Letters
// and a digit are both tried, as either could be typed as text.
void TestKeyboard::optionsAltLetterTypesNothing_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("saves"); // the letter is Save's mnemonic
    QTest::newRow("Alt+S is Save") << int(Qt::Key_S) << true;
    QTest::newRow("Alt+Q, no mnemonic") << int(Qt::Key_Q) << false;
    QTest::newRow("Alt+Z, no mnemonic") << int(Qt::Key_Z) << false;
    QTest::newRow("Alt+7, no mnemonic") << int(Qt::Key_7) << false;
}

void TestKeyboard::optionsAltLetterTypesNothing()
{
    QFETCH(int, key);
    QFETCH(bool, saves);
    Station s;
    s.folder.copyResource(QStringLiteral("KestruneLogo.bmp")); // Save loads the logo
    // Guarded because saving unloads the window while the test still holds the pointer.
    QPointer<Settings> o = &forms::get<Settings>();
    showActive(o);
    o->txtcallsign->setText(QStringLiteral("Q0XYZ"));
    o->txtcallsign->setFocus();
    QTest::keyClick(o->txtcallsign, Qt::Key(key), Qt::AltModifier);
    // Without a mnemonic the window must be open and the callsign unchanged. Save is then clicked
    // here, so that both kinds of row end at the same check of the stored value.
    if (!saves) {
        QVERIFY(forms::loaded<Settings>());
        QCOMPARE(o->txtcallsign->text(), QStringLiteral("Q0XYZ"));
        o->Command1->click();
    }
    QTRY_VERIFY(!forms::loaded<Settings>()); // a mnemonic presses its button as a click shown
    // In the mnemonic row a stray letter typed before the save would show here, as the callsign
    // would be stored with it.
    QCOMPARE(Setting(QStringLiteral("callsign")), QStringLiteral("Q0XYZ"));
    QVERIFY2(s.boxes.calls.isEmpty(), qPrintable(s.boxes.prompts().join('|')));
}

// The written column maps a key in setup.ini to its value; the bulletin row leaves it empty
// because no setting is expected from it.
void TestKeyboard::escapeKeepsWhatCloseKeeps_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QVariantMap>("typed");
    QTest::addColumn<QVariantMap>("written"); // settings Close writes, and Escape with it
    QTest::newRow("beacon 1") << "frmBeacon" << QVariantMap{{"Text1", "beacon draft"}, {"txtInterval", "5"}}
                              << QVariantMap{{"bInterval", "5"}};
    QTest::newRow("beacon 2") << "frmBeacon2" << QVariantMap{{"Text1", "beacon draft"}, {"txtInterval", "7"}}
                              << QVariantMap{{"bInterval2", "7"}};
    QTest::newRow("bulletin") << "frmBulletin" << QVariantMap{{"Text1", "bulletin draft"}} << QVariantMap();
}

// These windows hold a draft, so Escape may only hide them. The test looks at the loaded window,
// at the stored settings and, after showing it again, at the typed texts.
void TestKeyboard::escapeKeepsWhatCloseKeeps()
{
    QFETCH(QString, window);
    QFETCH(QVariantMap, typed);
    QFETCH(QVariantMap, written);
    Station s;
    QPointer<forms::Form> f = forms::byName(window);
    QVERIFY(f);
    showActive(f);
    type(f, typed);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // Hidden, as its Close does, not unloaded: shown again, the draft is there.
    QVERIFY(f);
    // It must be the same object, not a new window under the same name, since a new one would have
    // lost the draft.
    QVERIFY(forms::loadedByName(window) == f);
    QVERIFY(!f->isVisible());
    for (auto it = written.cbegin(); it != written.cend(); ++it)
        QCOMPARE(Setting(it.key()), it.value().toString());
    showActive(f);
    for (auto it = typed.cbegin(); it != typed.cend(); ++it)
        QCOMPARE(typedIn(f, it.key()), it.value().toString());
    QVERIFY2(s.boxes.calls.isEmpty(), qPrintable(s.boxes.prompts().join('|')));
}

// In the rows without a question the answer is still No. If a question did come up, the window
// would stay open and the row would fail twice over.
void TestKeyboard::closingAsksBeforeADraftIsLost_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QVariantMap>("typed");
    QTest::addColumn<QString>("how");    // "Escape", "Cancel" (the window's button) or "frame" (its close button)
    QTest::addColumn<int>("answer");     // to the question, when one is asked
    QTest::addColumn<QString>("asked");  // the question; empty: none
    QTest::addColumn<bool>("closes");
    const QVariantMap mail{{"txtNode", "Q1GW"}, {"rxrrecipient", "amy@x.example"}, {"txtSubject", "hi"}, {"txtMessage", "a long mail"}};
    const QString mailAsked = QStringLiteral("This email has not been sent. Close the window and discard it?");
    const QString pmAsked = QStringLiteral("This message has not been sent. Close the window and discard it?");
    const QString bulletinAsked = QStringLiteral("The bulletin has not been sent or saved. Close the editor and discard it?");
    const int no = forms::vbNo;
    const int yes = forms::vbYes;
    QTest::newRow("compose, Escape, kept") << "email" << mail << "Escape" << no << mailAsked << false;
    QTest::newRow("compose, Escape, discarded") << "email" << mail << "Escape" << yes << mailAsked << true;
    QTest::newRow("compose, Cancel, kept") << "email" << mail << "Cancel" << no << mailAsked << false;
    QTest::newRow("compose, frame, kept") << "email" << mail << "frame" << no << mailAsked << false;
    QTest::newRow("compose, nothing written") << "email" << QVariantMap() << "Escape" << no << QString() << true;
    // A gateway alone is no draft, just as a callsign alone is none in the private-message window:
    // closing asks nothing until there is something written to lose.
    QTest::newRow("compose, the gateway only") << "email" << QVariantMap{{"txtNode", "Q1GW"}} << "Escape" << no << QString()
                                               << true;
    QTest::newRow("send PM, Escape, kept") << "frmSendPM" << QVariantMap{{"txtpmcall", "Q9XYZ"}, {"txtMessage", "see you"}}
                                           << "Escape" << no << pmAsked << false;
    QTest::newRow("send PM, Escape, discarded")
        << "frmSendPM" << QVariantMap{{"txtMessage", "see you"}} << "Escape" << yes << pmAsked << true;
    QTest::newRow("send PM, frame, kept") << "frmSendPM" << QVariantMap{{"txtMessage", "see you"}} << "frame" << no
                                          << pmAsked << false;
    QTest::newRow("send PM, the callsign only") << "frmSendPM" << QVariantMap{{"txtpmcall", "Q9XYZ"}} << "Escape" << no
                                                << QString() << true;
    // The bulletin editor's Escape hides it (escapeKeepsWhatCloseKeeps); its frame unloads it.
    QTest::newRow("bulletin, frame, kept") << "frmBulletin" << QVariantMap{{"Text1", "bulletin draft"}} << "frame" << no
                                           << bulletinAsked << false;
    QTest::newRow("bulletin, frame, discarded") << "frmBulletin" << QVariantMap{{"Text1", "bulletin draft"}} << "frame"
                                                << yes << bulletinAsked << true;
    QTest::newRow("bulletin, frame, empty") << "frmBulletin" << QVariantMap() << "frame" << no << QString() << true;
}

void TestKeyboard::closingAsksBeforeADraftIsLost()
{
    QFETCH(QString, window);
    QFETCH(QVariantMap, typed);
    QFETCH(QString, how);
    QFETCH(int, answer);
    QFETCH(QString, asked);
    QFETCH(bool, closes);
    Station s;
    // Set before the window is closed, because the question is answered from this value while the
    // closing is under way.
    s.boxes.defaultAnswer = answer;
    QPointer<forms::Form> f = forms::byName(window);
    QVERIFY(f);
    showActive(f);
    type(f, typed);
    // Three ways lead to closing: the key, the window's Cancel button and, for "frame", close(),
    // which takes the path of the frame's close button.
    if (how == QLatin1String("Escape"))
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    else if (how == QLatin1String("Cancel"))
        f->findChild<QPushButton*>(QStringLiteral("cmdCancel"))->click();
    else
        f->close();
    // The prompts are joined, so a question asked twice fails as surely as a wrong one. With no
    // question the joined text is empty, as the column is.
    QCOMPARE(s.boxes.prompts().join(QStringLiteral(" | ")), asked);
    if (!asked.isEmpty()) {
        QCOMPARE(s.boxes.calls[0].buttons, int(forms::vbYesNo | forms::vbQuestion));
        QCOMPARE(s.boxes.calls[0].title, f->windowTitle());
    }
    // A window counts as closed when its object is deleted or when it is no longer among the
    // loaded ones; being merely hidden does not count.
    QCOMPARE(f.isNull() || !forms::loadedByName(window), closes);
    if (closes)
        return;
    QVERIFY(f->isVisible());
    // After a No the texts must be the ones typed: asking must not have emptied the boxes.
    for (auto it = typed.cbegin(); it != typed.cend(); ++it)
        QCOMPARE(typedIn(f, it.key()), it.value().toString());
}

// Sends two lines, picks one from the recall list and expects it in the send box with the focus
// there, ready to be edited or sent again.
void TestKeyboard::recallPickReturnsToTheSendBox()
{
    Station s;
    // Sending is what fills the recall list, so the lines are really sent and not put into the
    // list by hand.
    for (const char* line : {"first line", "second line"}) {
        s.f->txtSend->setPlainText(QString::fromLatin1(line));
        s.f->cmdSend->click();
    }
    showActive(s.f);
    s.f->cmbReplay->setFocus();
    // Sending leaves the list without a selection, so Down goes from no entry to the first, "first
    // line", not to the second.
    QTest::keyClick(s.f->cmbReplay, Qt::Key_Down); // picks the first entry
    QCOMPARE(focusName(), QStringLiteral("txtSend"));
    QCOMPARE(s.f->txtSend->toPlainText(), QStringLiteral("first line"));
    // Typing goes on at the end of the recalled line.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" again"));
    QCOMPARE(s.f->txtSend->toPlainText(), QStringLiteral("first line again"));
}

// Windows with a Start and a Stop button, each with the texts it needs to start without complaint.
void TestKeyboard::startHandsTheFocusToStop_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QVariantMap>("typed");
    const QVariantMap beacon{{"Text1", "beacon text"}, {"txtInterval", "5"}};
    QTest::newRow("beacon 1") << "frmBeacon" << beacon;
    QTest::newRow("beacon 2") << "frmBeacon2" << beacon;
    QTest::newRow("emulator")
        << "frmGPStx2" << QVariantMap{{"txtLat", "35:12.34:56:S"}, {"txtLong", "138:45.67:89:E"}, {"txtMessage", "Hello"}};
}

// Start is disabled once pressed, and a disabled button cannot keep the focus. It has to go to
// Stop, and back again after stopping, so that the same key works both ways.
void TestKeyboard::startHandsTheFocusToStop()
{
    QFETCH(QString, window);
    QFETCH(QVariantMap, typed);
    Station s;
    QPointer<forms::Form> f = forms::byName(window);
    QVERIFY(f);
    readyToStart(f, typed);
    auto* start = f->findChild<QPushButton*>(QStringLiteral("cmdStart"));
    auto* stop = f->findChild<QPushButton*>(QStringLiteral("cmdStop"));
    start->setFocus();
    // Space is used here, the key that Qt's buttons react to by themselves; Return on a button has
    // its own test.
    QTest::keyClick(start, Qt::Key_Space);
    QVERIFY(!start->isEnabled());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(stop));
    QTest::keyClick(stop, Qt::Key_Space);
    QVERIFY(start->isEnabled());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(start));
    // Checked last, so a box from the start or from the stop would be noticed.
    QVERIFY2(s.boxes.calls.isEmpty(), qPrintable(s.boxes.prompts().join('|')));
}

// The book is hidden and not unloaded between uses, so its focus from last time would still be
// there. Showing it has to set the focus to the list anew.
void TestKeyboard::addressBookFocusAtEveryOpening()
{
    Station s;
    store(QStringLiteral("Address"),
          {QVariantMap{{"Name", "Amy"}, {"Email", "amy@x.example"}, {"Callsign", "Q7AMY"}}});
    mailgw::Address& book = forms::get<mailgw::Address>();
    // The first round tests the freshly created window, the second the same window after a hide
    // with the focus left in the Name box.
    for (int opening = 0; opening < 2; ++opening) {
        book.Show();
        // The control that has the focus whenever the window is active (a window shown again after a
        // hide is not always made active at once by the test platform).
        QCOMPARE(book.focusWidget(), static_cast<QWidget*>(book.MSHFlexGrid1));
        book.txtArtistName->setFocus(); // the user went on to the boxes, then the book was hidden by a pick
        book.Hide();
    }
}

QTEST_MAIN(TestKeyboard)
#include "test_keyboard.moc"
