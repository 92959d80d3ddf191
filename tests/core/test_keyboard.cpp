// The keyboard at first use: where the focus starts, where Tab leads, what a paste puts on the air,
// and Escape closing a window.
#include <QComboBox>
#include <QLineEdit>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include "StationFixture.h"
#include "core/ui/Form1.h"
#include "forms/RichTextBox.h"
#include "station/ui/Beacons.h"
#include "station/ui/frmBeacon.h"
#include "station/ui/frmSendPM.h"
#include "mailgw/ui/log.h"
#include <QSignalSpy>

using namespace core;
using namespace station;

class TestKeyboard : public QObject {
    Q_OBJECT
private slots:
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
};

void TestKeyboard::focusStartsInTheSendBox()
{
    Station s(QByteArray(), false);
    s.f->Show();
    QCOMPARE(s.f->focusWidget(), static_cast<QWidget*>(s.f->txtSend));
}

void TestKeyboard::tabLeavesTheSendBoxForSend()
{
    Station s;
    s.f->Show();
    s.f->txtSend->setFocus();
    s.f->txtSend->setPlainText(QStringLiteral("go"));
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
    QTest::newRow("two breaks, two blanks") << "A\n\nB" << QByteArray("Q0ABC> A  B\r");
}

void TestKeyboard::pastedLineBreaksGoOutAsBlanks()
{
    QFETCH(QString, pasted);
    QFETCH(QByteArray, onAir);
    Station s;
    QApplication::clipboard()->setText(pasted);
    s.f->txtSend->clear();
    s.f->txtSend->paste();
    QCOMPARE(s.f->txtSend->toPlainText(), pasted.replace(QLatin1String("\r\n"), QLatin1String("\n")));
    s.f->cmdSend->click();
    QCOMPARE(s.pty.read(), onAir);

    // The private-message window: one line too.
    frmSendPM& pm = forms::get<frmSendPM>();
    pm.txtpmcall->setText(QStringLiteral("Q9XYZ"));
    pm.txtMessage->setPlainText(pasted);
    pm.cmdSend->click();
    const QByteArray frame = s.pty.read();
    QVERIFY2(!frame.contains('\n') && frame.count('\r') == 1, frame.constData());
}

void TestKeyboard::recallListIsAList()
{
    Station s;
    QVERIFY(!s.f->cmbReplay->isEditable());
    s.f->txtSend->setPlainText(QStringLiteral("first"));
    s.f->cmdSend->click();
    QCOMPARE(s.f->cmbReplay->currentIndex(), -1); // adding an entry does not pick it
}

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
    QTest::keyClick(pm.txtpmcall, Qt::Key_Escape);
    QVERIFY(!forms::loaded<frmSendPM>());
    QTest::keyClick(s.f->txtSend, Qt::Key_Escape);
    QVERIFY(forms::loaded<Form1>());
    QVERIFY(s.f->isVisible());
}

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
    for (QWidget* c : f->findChildren<QWidget*>())
        if (c != w && !w->isAncestorOf(c) && c->isVisibleTo(f) && c->isEnabled() && (c->focusPolicy() & Qt::TabFocus))
            others << c;
    QTest::keyClick(w, Qt::Key_Tab);
    if (!others.isEmpty()) {
        QVERIFY(QApplication::focusWidget() != w);
        QVERIFY(!w->isAncestorOf(QApplication::focusWidget()));
    }
    if (box)
        QCOMPARE(box->toPlainText(), before); // no TAB typed into a text that goes on the air
}

void TestKeyboard::escapeClosesSecondaryWindows_data()
{
    QTest::addColumn<QString>("window");
    for (const char* name : {"frmPMMessages", "frmHeardList", "frmInbox", "frmGateWayLog", "frmgps",
                             "frmBulletin", "frmBeacon", "frmBeacon2", "frmEmailserver", "frmGPStx2", "frmSendPM", "Address"})
        QTest::newRow(name) << name;
}

void TestKeyboard::escapeClosesSecondaryWindows()
{
    QFETCH(QString, window);
    Station s;
    forms::Form* f = forms::byName(window);
    QVERIFY(f);
    f->Show();
    QWidget* target = f->focusWidget() ? f->focusWidget() : f;
    QTest::keyClick(target, Qt::Key_Escape);
    QVERIFY(!f->isVisible());
}

void TestKeyboard::returnPressesTheFocusedButton_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("button");
    QTest::newRow("heard list Close") << "frmHeardList" << "cmdClose";
    QTest::newRow("PM inbox Close") << "frmPMMessages" << "cmdClose";
    QTest::newRow("donate Close") << "frmdonate" << "Command1";
}

void TestKeyboard::returnPressesTheFocusedButton()
{
    QFETCH(QString, window);
    QFETCH(QString, button);
    Station s;
    forms::Form* f = forms::byName(window);
    QVERIFY(f);
    f->Show();
    auto* b = f->findChild<QPushButton*>(button);
    QVERIFY(b);
    b->setFocus();
    QSignalSpy clicked(b, &QPushButton::clicked);
    QTest::keyClick(b, Qt::Key_Return);
    QTRY_COMPARE(clicked.size(), 1);
}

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
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("hello"));
    QCOMPARE(s.f->txtSend->toPlainText(), QStringLiteral("hello"));
    QCOMPARE(QApplication::activeWindow(), static_cast<QWidget*>(s.f));
}

QTEST_MAIN(TestKeyboard)
#include "test_keyboard.moc"
