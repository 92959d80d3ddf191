// The hyperlink control bound to the main window's chat view: lines added to the view get their
// addresses styled, the pointer over an address becomes the hand and a click opens it.
#include <QDesktopServices>
#include <QtTest>

#include "Ax.h"
#include "TestSupport.h"
#include "core/ui/Chat.h"
#include "core/ui/Form1.h"
#include "forms/RichTextBox.h"
#include "LinkTestSupport.h"

using namespace core;

using testsupport::TempProgramFolder;

namespace {
QPoint centreOf(RichTextBox* view, int position)
{
    return charCentre(*view, position).toPoint();
}
} // namespace

class TestChatLink : public QObject {
    Q_OBJECT
private slots:
    void chatViewUsesTheHyperlink()
    {
        TempProgramFolder folder;
        Form1& f = forms::get<Form1>();
        QVERIFY(f.Hyperlink1);
        QCOMPARE(f.Hyperlink1->objectName(), QStringLiteral("Hyperlink1"));
        f.Show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));

        ChatAppend(QStringLiteral("G4ABC> pictures at www.example.org/p1, 73\r\n"), QStringLiteral("RXcolour"));
        ChatAppend(QStringLiteral("DL1XYZ> thanks\r\n"), QStringLiteral("RXcolour"));
        ChatFlush(); // the view takes the waiting lines in
        RichTextBox* view = f.Text1;
        // Styled with the control's initial style: underlined, blue; the caret is back at the end.
        QTextCursor c(view->document());
        c.setPosition(20); // inside "www.example.org/p1,"
        QVERIFY(c.charFormat().fontUnderline());
        QCOMPARE(c.charFormat().foreground().color(), QColor(0, 0, 255));
        c.setPosition(5);
        QVERIFY(!c.charFormat().fontUnderline());
        QCOMPARE(view->textCursor().position(), view->document()->characterCount() - 1);
        QVERIFY(view->isVisible());

        // The pointer over the address: the hand, and URL with http:// in front.
        QTest::mouseMove(view->viewport(), centreOf(view, 25));
        QCOMPARE(ax::Get(f.Hyperlink1, QStringLiteral("URL")).toString(), QStringLiteral("http://www.example.org/p1,"));
        QCOMPARE(f.MousePointer(), short(99));
        QTest::mouseMove(view->viewport(), centreOf(view, 3));
        QCOMPARE(ax::Get(f.Hyperlink1, QStringLiteral("URL")).toString(), QString());
        QCOMPARE(f.MousePointer(), short(0));

        // A click opens the address under the pointer.
        UrlOpener opener;
        QTest::mouseMove(view->viewport(), centreOf(view, 25));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, centreOf(view, 25));
        QCOMPARE(opener.opened, QList<QUrl>{QUrl(QStringLiteral("http://www.example.org/p1,"))});
    }
};

QTEST_MAIN(TestChatLink)
#include "test_chatlink.moc"
