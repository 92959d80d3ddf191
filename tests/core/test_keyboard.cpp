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
    QCOMPARE(b.Text1->toPlainText(), QStringLiteral("\t")); // the beacon text keeps its tabs
    QTest::keyClick(b.Text1, Qt::Key_Tab, Qt::ControlModifier);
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

QTEST_MAIN(TestKeyboard)
#include "test_keyboard.moc"
