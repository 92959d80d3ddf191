// The layout of the chat view (forms::ParagraphStackLayout) places every line where Qt's own layout
// of the same text edit does: paragraph by paragraph the same place and height, the same document
// size, and the same character under a point, after each edit the chat view makes (lines added in
// colours, wrapped lines, the oldest lines removed, addresses restyled, the view resized, cleared).
#include <QtTest>

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextEdit>

#include <functional>

#include "forms/ParagraphStackLayout.h"

namespace {

void addLines(QTextEdit& e, int first, int count)
{
    QTextCursor c(e.document());
    c.movePosition(QTextCursor::End);
    c.beginEditBlock();
    for (int i = first; i < first + count; ++i) {
        QTextCharFormat f;
        f.setForeground(QColor(i * 37 % 256, 0, 128));
        QString text = QStringLiteral("12:00:%1 Q1XYZ> line %2").arg(i % 60, 2, 10, QLatin1Char('0')).arg(i);
        if (i % 7 == 0)
            text += QStringLiteral(" that goes on").repeated(1 + i % 5); // wraps over several lines
        if (i % 9 == 0)
            text += QStringLiteral(" a\x2028""break inside");
        c.insertText(text + QStringLiteral("\n"), f);
    }
    c.endEditBlock();
}

void removeOldest(QTextEdit& e, int count)
{
    QTextCursor c(e.document());
    c.setPosition(e.document()->findBlockByNumber(count).position(), QTextCursor::KeepAnchor);
    c.removeSelectedText();
}

// Bold, underlined and coloured as the hyperlink control styles an address.
void restyle(QTextEdit& e, int block, int from, int length)
{
    QTextCursor c(e.document());
    const int start = e.document()->findBlockByNumber(block).position() + from;
    c.setPosition(start);
    c.setPosition(start + length, QTextCursor::KeepAnchor);
    QTextCharFormat f;
    f.setFontWeight(QFont::Bold);
    f.setFontUnderline(true);
    f.setForeground(Qt::blue);
    c.mergeCharFormat(f);
}

} // namespace

class TestParagraphLayout : public QObject {
    Q_OBJECT

private slots:
    void placesLinesAsQtsLayout()
    {
        QTextEdit qt;    // Qt's own layout
        QTextEdit stack; // the chat view's
        forms::ParagraphStackLayout::install(stack.document());
        for (QTextEdit* e : {&qt, &stack}) {
            e->setUndoRedoEnabled(false);
            e->resize(420, 300);
            e->show();
        }
        QVERIFY(QTest::qWaitForWindowExposed(&stack));

        struct Step {
            const char* what;
            std::function<void(QTextEdit&)> edit;
        };
        const Step steps[] = {
            {"lines added", [](QTextEdit& e) { addLines(e, 0, 60); }},
            {"more lines added", [](QTextEdit& e) { addLines(e, 60, 3); }},
            {"the oldest removed", [](QTextEdit& e) { removeOldest(e, 20); }},
            {"an address restyled", [](QTextEdit& e) { restyle(e, 5, 3, 12); }},
            {"a wrapped line restyled", [](QTextEdit& e) { restyle(e, 15, 0, 30); }},
            {"narrower", [](QTextEdit& e) { e.resize(260, 300); }},
            {"wider", [](QTextEdit& e) { e.resize(640, 300); }},
            {"the oldest removed again", [](QTextEdit& e) { removeOldest(e, 7); }},
            {"cleared and filled", [](QTextEdit& e) {
                 e.clear();
                 addLines(e, 100, 12);
             }},
        };
        for (const Step& step : steps) {
            step.edit(qt);
            step.edit(stack);
            QCoreApplication::processEvents();
            QCOMPARE(stack.toPlainText(), qt.toPlainText());
            const QAbstractTextDocumentLayout* ql = qt.document()->documentLayout();
            const QAbstractTextDocumentLayout* sl = stack.document()->documentLayout();
            QVERIFY2(qAbs(sl->documentSize().height() - ql->documentSize().height()) < 0.5, step.what);
            QCOMPARE(sl->documentSize().width(), ql->documentSize().width());
            for (QTextBlock q = qt.document()->begin(), s = stack.document()->begin(); q.isValid(); q = q.next(), s = s.next()) {
                const QRectF qr = ql->blockBoundingRect(q);
                const QRectF sr = sl->blockBoundingRect(s);
                const QString where = QStringLiteral("%1, paragraph %2").arg(QLatin1String(step.what)).arg(q.blockNumber());
                QVERIFY2(qAbs(sr.top() - qr.top()) < 0.5 && qAbs(sr.height() - qr.height()) < 0.5, qPrintable(where));
                // The character under points of the paragraph: its start, its middle, its last line's end.
                const QPointF points[] = {qr.topLeft() + QPointF(1, 1), qr.center(), qr.bottomRight() - QPointF(1, 1)};
                for (const QPointF& p : points)
                    QVERIFY2(sl->hitTest(p, Qt::FuzzyHit) == ql->hitTest(p, Qt::FuzzyHit), qPrintable(where));
            }
        }
    }
};

QTEST_MAIN(TestParagraphLayout)
#include "test_paragraph_layout.moc"
