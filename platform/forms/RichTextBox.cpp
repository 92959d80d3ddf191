#include "RichTextBox.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextLayout>

#include "automation/Ax.h"

namespace {
const QChar CR(u'\r');
const QChar LF(u'\n');

// A paragraph's text as "Text" shows it: a line break inside a paragraph reads as LF.
QString paragraphText(const QTextBlock& block)
{
    QString t = block.text();
    // One character replaces one, so an offset in the result is also an offset in the block.
    t.replace(QChar::LineSeparator, LF);
    return t;
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}
} // namespace

RichTextBox::RichTextBox(QWidget* parent)
    : QTextEdit(parent)
{
    setAcceptRichText(false);
    // Without tracking, MouseMove would come only while a button is held.
    viewport()->setMouseTracking(true);
    watchDocument();
}

// Text, TextChanges and ClearTextChanges call this again, because a new document given to the edit
// is noticed only by comparing pointers. It then counts as changed from end to end.
void RichTextBox::watchDocument()
{
    if (m_watched == document())
        return;
    // Null at the first call, and also once the old document is deleted, since a QPointer clears
    // itself; then there is nothing to disconnect.
    if (m_watched)
        disconnect(m_watched, nullptr, this, nullptr);
    m_watched = document();
    connect(document(), &QTextDocument::contentsChange, this, &RichTextBox::onContentsChange);
    m_dirtyFrom = 0;
    // characterCount includes the last paragraph's separator, so an empty document gives the range
    // 0 to 0, which still reads as changed.
    m_dirtyTo = document()->characterCount() - 1;
    m_textCacheValid = false;
}

void RichTextBox::onContentsChange(int position, int removed, int added)
{
    m_textCacheValid = false;
    // Widen the journal's range so that it covers the old range (moved by this change) and the new text.
    if (m_dirtyFrom > m_dirtyTo) {
        m_dirtyFrom = position;
        m_dirtyTo = position + added;
    } else {
        // Carries an old end of the range across this change. With a range of 10 to 20 and a
        // change at 15 that removes 3 and adds 5, the start stays 10 and the end becomes 22. An
        // end that fell inside the removed text goes to the near or far side of the new text, so
        // the range never shrinks past it.
        const auto moved = [&](int p, bool isEnd) {
            if (p < position || (!isEnd && p == position))
                return p;
            if (p >= position + removed)
                return p + added - removed;
            return isEnd ? position + added : position;
        };
        m_dirtyFrom = qMin(moved(m_dirtyFrom, false), position);
        m_dirtyTo = qMax(moved(m_dirtyTo, true), position + added);
    }
    // A pure format change reports as many characters removed as added, which is how it is told
    // apart here; a change of length is announced even while m_ownFormat is set.
    if (!m_ownFormat || removed != added)
        emit Change();
}

void RichTextBox::putVisible(bool visible)
{
    // Hidden this way the box keeps its place and stops painting; its selection is held, and its
    // format changes are collected in one edit block (begun at the first of them) and laid out once
    // when it is shown again. Not taking the widget off the screen keeps the window's layout and the
    // document's layout as they are, so a restyle with nothing to style costs nothing.
    if (!visible && !m_batchHidden) {
        m_batchHidden = true;
        m_hiddenSelection = textCursor();
        if (!m_quietBatches)
            setUpdatesEnabled(false);
    } else if (visible && m_batchHidden) {
        m_batchHidden = false;
        if (!m_hiddenEdit.isNull()) {
            // The collected changes are announced now; formatting through the Sel* members is no Change.
            m_ownFormat = true;
            m_hiddenEdit.endEditBlock();
            m_ownFormat = false;
            // A null cursor marks that no edit block is open, so the next batch begins its own.
            m_hiddenEdit = QTextCursor();
        }
        const QTextCursor c = m_hiddenSelection;
        m_hiddenSelection = QTextCursor();
        // A document set during the batch keeps its own cursor, as the held one belongs to the old
        // document.
        if (c.document() == document()) {
            if (m_quietBatches) {
                // The view stays where it is: the scroll bars do not move the contents meanwhile.
                QScrollBar* bars[] = {horizontalScrollBar(), verticalScrollBar()};
                const int at[] = {bars[0]->value(), bars[1]->value()};
                // setTextCursor scrolls the caret into view by moving the bars. With their signals
                // blocked the viewport does not follow, and the old values are back before the
                // blockers end.
                const QSignalBlocker h(bars[0]);
                const QSignalBlocker v(bars[1]);
                setTextCursor(c);
                bars[0]->setValue(at[0]);
                bars[1]->setValue(at[1]);
            } else {
                setTextCursor(c);
            }
        }
        if (!m_quietBatches)
            setUpdatesEnabled(true);
    }
    // Showing also undoes a plain hide(), though hiding through putVisible never calls it.
    if (visible && isHidden())
        setVisible(true);
}

// The held selection counts only while its document is still the current one; otherwise the
// widget's cursor is used, and select() follows the same test.
QTextCursor RichTextBox::selection() const
{
    return m_hiddenSelection.isNull() || m_hiddenSelection.document() != document() ? textCursor() : m_hiddenSelection;
}

void RichTextBox::select(const QTextCursor& c)
{
    if (m_hiddenSelection.isNull() || m_hiddenSelection.document() != document())
        setTextCursor(c);
    else
        m_hiddenSelection = c;
}

QString RichTextBox::Text() const
{
    const_cast<RichTextBox*>(this)->watchDocument(); // a document set since is seen whole
    if (!m_textCacheValid) {
        QString text;
        // This is the exact size, as textLength already counts both characters of each break.
        text.reserve(textLength());
        for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) {
            if (b != document()->begin())
                text += QLatin1String("\r\n");
            text += paragraphText(b);
        }
        m_textCache = text;
        m_textCacheValid = true;
    }
    return m_textCache;
}

void RichTextBox::setText(const QString& text)
{
    setPlainText(text);
}

// For the paragraphs "ab" and "c" characterCount is 5 with both separators; less the last one,
// plus one more for the single break, gives 5, the length of "ab", CR, LF, "c".
int RichTextBox::textLength() const
{
    const QTextDocument* doc = document();
    return doc->characterCount() - 1 + doc->blockCount() - 1;
}

// Each break before a position adds one character, so the paragraph's number is the whole
// difference: with "ab" and "c", document position 3 is in paragraph 1 and becomes 4. A position
// past the end counts all the breaks.
int RichTextBox::toTextPosition(int documentPosition) const
{
    const QTextBlock b = document()->findBlock(documentPosition);
    return documentPosition + (b.isValid() ? b.blockNumber() : document()->blockCount() - 1);
}

int RichTextBox::toDocumentPosition(int textPosition) const
{
    const QTextDocument* doc = document();
    const int t = qBound(0, textPosition, textLength());
    // The last paragraph whose text start is at or before t.
    int lo = 0;
    int hi = doc->blockCount() - 1;
    while (lo < hi) {
        // Rounded up, so that lo = mid always moves forward and the search ends when two
        // paragraphs are left.
        const int mid = (lo + hi + 1) / 2;
        const QTextBlock b = doc->findBlockByNumber(mid);
        if (b.position() + mid <= t)
            lo = mid;
        else
            hi = mid - 1;
    }
    const QTextBlock b = doc->findBlockByNumber(lo);
    // The limit keeps a position between CR and LF at the end of its paragraph: with "ab" and "c",
    // text position 3 gives document position 2, not the start of "c".
    return b.position() + qMin(t - (b.position() + lo), b.length() - 1);
}

int RichTextBox::SelStart() const
{
    return toTextPosition(selection().selectionStart());
}

// Collapses the selection to a caret at start, so a length has to be set after the start, as Find
// does.
void RichTextBox::setSelStart(int start)
{
    QTextCursor c = selection();
    c.setPosition(toDocumentPosition(start));
    select(c);
}

int RichTextBox::SelLength() const
{
    const QTextCursor c = selection();
    return toTextPosition(c.selectionEnd()) - toTextPosition(c.selectionStart());
}

void RichTextBox::setSelLength(int length)
{
    QTextCursor c = selection();
    const int start = c.selectionStart();
    c.setPosition(start);
    c.setPosition(toDocumentPosition(toTextPosition(start) + qMax(0, length)), QTextCursor::KeepAnchor);
    select(c);
}

void RichTextBox::mergeSelectionFormat(const QTextCharFormat& format)
{
    QTextCursor c = selection();
    if (!c.hasSelection()) {
        mergeCurrentCharFormat(format); // applies to what is typed or inserted next
        return;
    }
    // Opened at the first format change of a batch and closed by putVisible, so a batch that
    // formats nothing has no edit block to lay out.
    if (m_batchHidden && m_hiddenEdit.isNull()) {
        m_hiddenEdit = QTextCursor(document());
        m_hiddenEdit.beginEditBlock();
    }
    // Covers a change signalled at once. Inside the batch's edit block the signal waits for
    // endEditBlock, so putVisible sets the flag again there.
    m_ownFormat = true;
    c.mergeCharFormat(format);
    m_ownFormat = false;
}

bool RichTextBox::selbold() const
{
    // Weights heavier than Bold read as bold too.
    return currentCharFormat().fontWeight() >= QFont::Bold;
}

void RichTextBox::setSelbold(bool on)
{
    QTextCharFormat f;
    f.setFontWeight(on ? QFont::Bold : QFont::Normal);
    mergeSelectionFormat(f);
}

bool RichTextBox::selitalic() const
{
    return currentCharFormat().fontItalic();
}

void RichTextBox::setSelitalic(bool on)
{
    QTextCharFormat f;
    f.setFontItalic(on);
    mergeSelectionFormat(f);
}

bool RichTextBox::selunderline() const
{
    return currentCharFormat().fontUnderline();
}

void RichTextBox::setSelunderline(bool on)
{
    QTextCharFormat f;
    f.setFontUnderline(on);
    mergeSelectionFormat(f);
}

int RichTextBox::SelColor() const
{
    const QTextCharFormat f = currentCharFormat();
    // Text without a colour of its own is drawn in the palette's text colour, so that one is
    // reported.
    const QColor c = f.hasProperty(QTextFormat::ForegroundBrush) ? f.foreground().color() : palette().text().color();
    // Red 255, green 128 and blue 0 give 255 + 128 * 256 = 33023; setSelColor takes the number
    // apart the same way.
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

void RichTextBox::setSelColor(int colour)
{
    QTextCharFormat f;
    f.setForeground(QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF));
    mergeSelectionFormat(f);
}

int RichTextBox::hwnd()
{
    return ax::hwndOf(this);
}

int RichTextBox::Find(const QString& text, const QVariant& start, const QVariant& end, const QVariant& options)
{
    const int opts = options.isValid() && !options.isNull() ? options.toInt() : 0;
    const Qt::CaseSensitivity cs = (opts & rtfMatchCase) ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const int length = textLength();
    const int from = start.isValid() && !start.isNull() ? qMax(0, start.toInt()) : 0;
    int to = end.isValid() && !end.isNull() ? end.toInt() : -1;
    if (to < 0 || to > length)
        to = length;
    if (text.isEmpty() || from >= to)
        return -1;

    const QTextDocument* doc = document();
    QTextBlock b = doc->findBlock(toDocumentPosition(from));
    for (; b.isValid(); b = b.next()) {
        const int blockStart = b.position() + b.blockNumber(); // text position of the paragraph
        if (blockStart >= to)
            break;
        const QString t = paragraphText(b);
        // Only the paragraph that holds the start is entered part way; for later ones the
        // difference is negative and the search begins at 0.
        qsizetype i = qMax(0, from - blockStart);
        while ((i = t.indexOf(text, i, cs)) >= 0) {
            const int hit = blockStart + static_cast<int>(i);
            // Later matches end further on still, so the first one to pass the limit ends the
            // whole search.
            if (hit + text.size() > to)
                return -1;
            const bool whole = !(opts & rtfWholeWord)
                || ((i == 0 || !isWordChar(t[i - 1])) && (i + text.size() >= t.size() || !isWordChar(t[i + text.size()])));
            if (whole) {
                if (!(opts & rtfNoHighlight)) {
                    setSelStart(hit);
                    setSelLength(static_cast<int>(text.size()));
                }
                return hit;
            }
            // Steps one character and not the match's length, so that an overlapping match can
            // still pass the whole-word test.
            ++i;
        }
    }
    return -1;
}

QVariantList RichTextBox::TextChanges() const
{
    const_cast<RichTextBox*>(this)->watchDocument();
    if (m_dirtyFrom > m_dirtyTo)
        return {-1, QString(), textLength()};
    const QTextDocument* doc = document();
    const int last = doc->characterCount() - 1;
    // Whole paragraphs are returned even if the range is empty: after a pure deletion it is the
    // paragraph where the text was removed. The bounds keep both lookups inside the document.
    const QTextBlock first = doc->findBlock(qBound(0, m_dirtyFrom, last));
    const QTextBlock final = doc->findBlock(qBound(0, m_dirtyTo, last));
    QString text;
    for (QTextBlock b = first; b.isValid(); b = b.next()) {
        if (b != first)
            text += QLatin1String("\r\n");
        text += paragraphText(b);
        if (b == final)
            break;
    }
    return {first.position() + first.blockNumber(), text, textLength()};
}

void RichTextBox::ClearTextChanges()
{
    // Has to come first: a document set since would otherwise be noticed after the clearing and
    // mark everything changed again.
    watchDocument();
    m_dirtyFrom = 1;
    m_dirtyTo = 0;
}

int RichTextBox::charFromPos(const QPoint& p) const
{
    const QTextDocument* doc = document();
    const QPointF docPoint(p.x() + horizontalScrollBar()->value(), p.y() + verticalScrollBar()->value());
    int pos = doc->documentLayout()->hitTest(docPoint, Qt::FuzzyHit);
    if (pos < 0)
        return 0;
    const QTextBlock block = doc->findBlock(pos);
    if (const QTextLayout* layout = block.layout()) {
        // The lines of a layout are placed from the top of their paragraph, so the point is moved
        // into the same coordinates.
        const QPointF inBlock = docPoint - doc->documentLayout()->blockBoundingRect(block).topLeft();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            // A point below the last line is taken to be on that line.
            if (inBlock.y() < line.y() + line.height() || i == layout->lineCount() - 1) {
                // The character whose cell holds the point, not the nearest gap between characters.
                int inLine = line.xToCursor(inBlock.x(), QTextLine::CursorOnCharacter);
                inLine = qBound(line.textStart(), inLine, line.textStart() + qMax(0, line.textLength()));
                pos = block.position() + inLine;
                break;
            }
        }
    }
    return toTextPosition(pos);
}

// Answers only the query for the character at a point. lParam is then the address of a POINTL in
// viewport pixels, and the result is a text position; other messages give 0.
qintptr RichTextBox::WindowProc(quint32 msg, quintptr, qintptr lParam)
{
    if (msg == ax::EM_CHARFROMPOS && lParam) {
        const auto* pt = reinterpret_cast<const ax::POINTL*>(lParam);
        return charFromPos(QPoint(pt->x, pt->y));
    }
    return 0;
}

namespace {
short buttonsOf(Qt::MouseButtons b)
{
    return static_cast<short>(((b & Qt::LeftButton) ? 1 : 0) | ((b & Qt::RightButton) ? 2 : 0)
                              | ((b & Qt::MiddleButton) ? 4 : 0));
}
// One bit for each key, so Shift with Alt gives 5; buttonsOf packs the buttons likewise.
short shiftOf(Qt::KeyboardModifiers m)
{
    return static_cast<short>(((m & Qt::ShiftModifier) ? 1 : 0) | ((m & Qt::ControlModifier) ? 2 : 0)
                              | ((m & Qt::AltModifier) ? 4 : 0));
}
} // namespace

void RichTextBox::resizeEvent(QResizeEvent* e)
{
    QScrollBar* bar = verticalScrollBar();
    // Read before the base class lays the text out again, which can change both the maximum and
    // the value.
    const bool atNewest = bar->value() == bar->maximum();
    QTextEdit::resizeEvent(e);
    if (atNewest)
        bar->setValue(bar->maximum());
}

void RichTextBox::mouseMoveEvent(QMouseEvent* e)
{
    QTextEdit::mouseMoveEvent(e);
    const QPointF p = e->position();
    emit MouseMove(buttonsOf(e->buttons()), shiftOf(e->modifiers()), static_cast<float>(p.x() * ax::TwipsPerPixelX()),
                   static_cast<float>(p.y() * ax::TwipsPerPixelY()));
}

void RichTextBox::mouseReleaseEvent(QMouseEvent* e)
{
    QTextEdit::mouseReleaseEvent(e);
    // The button that was released is tested here, not those still held; letting go outside the
    // viewport is no click.
    if (e->button() == Qt::LeftButton && viewport()->rect().contains(e->position().toPoint()))
        emit Click();
}
