/*
 * Lays a text document out as a plain vertical stack of paragraphs. Each paragraph's height is
 * stored as its line count in the document's block tree, in 1/64 pixel, so the tree's running
 * totals give a paragraph's top and find the paragraph at a given y without a walk over the text.
 * A change lays out the touched paragraphs, stores their heights and then announces the new size
 * and the area to repaint. Painting, hit testing and geometry all read positions back from those
 * totals, so line numbers in this document are heights, not text lines.
 */
#include "ParagraphStackLayout.h"

#include <QPainter>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <climits>
#include <cmath>

namespace forms {

namespace {

// Heights are kept in the block tree as whole numbers of this part of a pixel.
constexpr qreal unitsPerPixel = 64;

// The longest line a page without a width lays out (no wrapping).
constexpr qreal unboundedWidth = qreal(INT_MAX / 256);

// An area far larger than any document: "from here down".
constexpr qreal endless = 1e9;

int toUnits(qreal pixels)
{
    // Rounding up keeps a paragraph from being stored shorter than its lines: 17.3 pixels is
    // 1107.2 units and becomes 1108. The minimum of 1 gives even an empty height a place in the
    // tree.
    return int(qBound<qreal>(1, std::ceil(pixels * unitsPerPixel), qreal(INT_MAX / 4)));
}

} // namespace

ParagraphStackLayout::ParagraphStackLayout(QTextDocument* document)
    : QAbstractTextDocumentLayout(document)
{
}

void ParagraphStackLayout::install(QTextDocument* document)
{
    // The document takes ownership of the layout.
    auto* layout = new ParagraphStackLayout(document);
    document->setDocumentLayout(layout);
    layout->documentChanged(0, 0, document->characterCount()); // everything there so far
}

qreal ParagraphStackLayout::margin() const
{
    return document()->documentMargin();
}

qreal ParagraphStackLayout::lineWidth() const
{
    // The margin is taken off both sides: a width of 200 with a margin of 4 leaves 192. A width of
    // zero or less means no wrapping.
    return m_width > 0 ? qMax<qreal>(1, m_width - 2 * margin()) : unboundedWidth;
}

int ParagraphStackLayout::layOut(const QTextBlock& block) const
{
    QTextLayout* layout = block.layout();
    QTextOption option = document()->defaultTextOption();
    const Qt::LayoutDirection direction = block.textDirection();
    option.setTextDirection(direction);
    // Without an alignment of its own the paragraph keeps the document's default; with one, left
    // and right are swapped for right-to-left text.
    if (block.blockFormat().hasProperty(QTextFormat::BlockAlignment))
        option.setAlignment(QStyle::visualAlignment(direction, block.blockFormat().alignment()));
    layout->setTextOption(option);
    const qreal width = lineWidth();
    qreal height = 0;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
        // Only grows until a width change resets it; it supplies the document's width when the
        // page has none.
        m_widest = qMax(m_widest, line.naturalTextWidth());
    }
    layout->endLayout();
    const int units = toUnits(height);
    // This stores the height: a 20-pixel paragraph counts as 1280 lines. The copy is a handle to
    // the same paragraph, needed because the parameter is const.
    QTextBlock(block).setLineCount(units);
    return units;
}

void ParagraphStackLayout::documentChanged(int from, int charsRemoved, int charsAdded)
{
    Q_UNUSED(charsRemoved);
    QTextDocument* doc = document();
    const qreal width = doc->pageSize().width();
    QTextBlock first = doc->findBlock(from);
    QTextBlock last = doc->findBlock(from + charsAdded); // the paragraph after a new line end too
    if (width != m_width) {
        // A new width lays every paragraph out again.
        m_width = width;
        m_widest = 0;
        first = doc->begin();
        last = doc->lastBlock();
    }
    // findBlock() gives an invalid block for a position past the end; the range then widens to the
    // document's start or end.
    if (!first.isValid())
        first = doc->begin();
    if (!last.isValid())
        last = doc->lastBlock();

    // Equal counts suggest a restyle, but the heights count as kept only if each paragraph laid
    // out below also returns its earlier number of units.
    bool heightsKept = charsRemoved == charsAdded;
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
        const int before = b.lineCount();
        if (layOut(b) != before)
            heightsKept = false;
        if (b == last)
            break;
    }

    const QSizeF size = documentSize();
    if (size != m_size) {
        m_size = size;
        emit documentSizeChanged(size);
    }
    // What moved is repainted from the first changed paragraph down; a restyle only where it was.
    const QRectF top = blockBoundingRect(first);
    if (heightsKept) {
        const QRectF bottom = blockBoundingRect(last);
        emit update(QRectF(0, top.top(), endless, bottom.bottom() - top.top()));
    } else {
        emit update(QRectF(0, top.top(), endless, endless));
    }
}

QTextBlock ParagraphStackLayout::blockAt(qreal y) const
{
    const QTextDocument* doc = document();
    // Inverse of the top computed in blockBoundingRect(): with a margin of 4, y = 24 is unit 1280,
    // which belongs to the second paragraph when the first holds units 0 to 1279.
    const qreal units = std::floor((y - margin()) * unitsPerPixel);
    if (units <= 0)
        return doc->firstBlock();
    if (units >= doc->lineCount())
        return doc->lastBlock();
    return doc->findBlockByLineNumber(int(units));
}

QRectF ParagraphStackLayout::blockBoundingRect(const QTextBlock& block) const
{
    if (!block.isValid() || block.document() != document())
        return QRectF();
    const QTextLayout* layout = block.layout();
    if (layout->lineCount() == 0)
        layOut(block); // not laid out since it changed: it is, at its stored height's place
    // Total units of the paragraphs above, turned back into pixels.
    const qreal y = margin() + block.firstLineNumber() / unitsPerPixel;
    return QRectF(margin(), y, layout->boundingRect().width(), block.lineCount() / unitsPerPixel);
}

QSizeF ParagraphStackLayout::documentSize() const
{
    const qreal width = m_width > 0 ? m_width : m_widest + 2 * margin();
    return QSizeF(width, document()->lineCount() / unitsPerPixel + 2 * margin());
}

QRectF ParagraphStackLayout::frameBoundingRect(QTextFrame* frame) const
{
    if (frame != document()->rootFrame())
        return QRectF();
    return QRectF(QPointF(0, 0), documentSize());
}

int ParagraphStackLayout::pageCount() const
{
    return 1;
}

int ParagraphStackLayout::hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const
{
    const QTextBlock block = blockAt(point.y());
    if (!block.isValid())
        return -1;
    const QRectF r = blockBoundingRect(block);
    const QTextLayout* layout = block.layout();
    const QPointF p = point - r.topLeft();
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        // The last line also takes points below it, so a fuzzy hit there still finds a position.
        if (p.y() >= line.y() + line.height() && i + 1 < layout->lineCount())
            continue;
        if (accuracy == Qt::ExactHit
            && (p.y() < line.y() || p.y() >= line.y() + line.height() || p.x() < line.x()
                || p.x() > line.x() + line.naturalTextWidth()))
            return -1;
        return block.position() + line.xToCursor(p.x());
    }
    return accuracy == Qt::ExactHit ? -1 : block.position();
}

void ParagraphStackLayout::draw(QPainter* painter, const PaintContext& context)
{
    const QRectF clip = context.clip.isValid() ? context.clip : QRectF(QPointF(0, 0), documentSize());
    const int cursorWidth = property("cursorWidth").isValid() ? property("cursorWidth").toInt() : 1;
    painter->save();
    painter->setPen(context.palette.color(QPalette::Text)); // the colour of text without one of its own
    for (QTextBlock block = blockAt(clip.top()); block.isValid(); block = block.next()) {
        const QRectF r = blockBoundingRect(block);
        // Paragraphs are stacked in order, so nothing after this one can reach the clip.
        if (r.top() > clip.bottom())
            break;
        if (r.bottom() < clip.top())
            continue;
        QTextLayout* layout = block.layout();
        const int start = block.position();
        const int length = block.length();
        const QTextBlockFormat format = block.blockFormat();
        if (format.hasProperty(QTextFormat::BackgroundBrush))
            painter->fillRect(QRectF(0, r.top(), documentSize().width(), r.height()), format.background());

        QList<QTextLayout::FormatRange> selections;
        for (const Selection& s : context.selections) {
            const int from = s.cursor.selectionStart() - start;
            const int to = s.cursor.selectionEnd() - start;
            // Offsets are relative to the paragraph and may run past either end: a selection from
            // 95 to 105 in a paragraph starting at 100 gives -5 and 5, which overlaps and is
            // passed on unclipped.
            if (from < length && to > 0 && to > from) {
                selections.append({from, to - from, s.format});
            } else if (!s.cursor.hasSelection() && s.format.hasProperty(QTextFormat::FullWidthSelection)
                       && block.contains(s.cursor.position())) {
                // A full-width selection marks the line of its position.
                const QTextLine line = layout->lineForTextPosition(s.cursor.position() - start);
                int lineLength = line.textLength();
                // A block's length includes its separator: "abc" has length 4, so its only line
                // ends at 3 and the mark is widened to 4.
                if (line.textStart() + lineLength == length - 1)
                    ++lineLength; // with the paragraph's end
                selections.append({line.textStart(), lineLength, s.format});
            }
        }
        layout->draw(painter, r.topLeft(), selections, clip);
        // A negative cursor position matches no paragraph, so no cursor is drawn.
        if (context.cursorPosition >= start && context.cursorPosition < start + length)
            layout->drawCursor(painter, r.topLeft(), context.cursorPosition - start, cursorWidth);
    }
    painter->restore();
}

} // namespace forms
