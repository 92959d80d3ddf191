#pragma once
// A document layout for a long view that grows at its end and loses paragraphs at its top (the chat
// view, a log).
//
// Qt's own layout places each paragraph by the one above it, so removing the oldest lines of a view
// of 10,000 moves every line after them, one by one: milliseconds for a few lines. Here each
// paragraph is laid out on its own, when it changes, and its height is kept in the document's block
// tree (as the block's "line count", in 1/64 pixels), which keeps the heights summed: a paragraph's
// place is the sum of the heights above it, found in a step per level of the tree. Adding a line or
// removing the oldest lays out only the paragraphs that changed; the others keep their layout and
// their place follows by itself.
//
// Made for a flat document of paragraphs with character formats (colours, bold, italic, underline):
// no tables, frames, images or paragraph margins. Selection, the cursor, hit testing (clicks, drags,
// the pointer over a word) and the scroll range work as with Qt's layout.
#include <QAbstractTextDocumentLayout>

namespace forms {

class ParagraphStackLayout : public QAbstractTextDocumentLayout {
    Q_OBJECT

public:
    explicit ParagraphStackLayout(QTextDocument* document);

    void draw(QPainter* painter, const PaintContext& context) override;
    int hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const override;
    int pageCount() const override;
    QSizeF documentSize() const override;
    QRectF frameBoundingRect(QTextFrame* frame) const override;
    QRectF blockBoundingRect(const QTextBlock& block) const override;

    // Installs the layout on the document (which then owns it).
    static void install(QTextDocument* document);

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    qreal margin() const;
    qreal lineWidth() const;
    // Lays the paragraph out at the current width and stores its height; returns the height stored.
    int layOut(const QTextBlock& block) const;
    // The paragraph at height y of the document (the first or the last one beyond the ends).
    QTextBlock blockAt(qreal y) const;

    qreal m_width = -1;          // the page width the paragraphs are laid out at
    mutable qreal m_widest = 0;  // the widest line laid out (for a page without a width)
    QSizeF m_size;               // the document's size as last announced
};

} // namespace forms
