#pragma once
// The program's rich-text box (chat view, send box, bridge view, donation note).
//
// Besides the QTextEdit interface it offers the members controls reach late, by name:
// "Text" (the whole text, each paragraph ended by CR LF except the last), "Visible", "SelStart",
// "SelLength", "selbold", "selitalic", "selunderline", "SelColor" (colour number, red in the low
// byte), "Find" and "hwnd". Text positions count from 0 in "Text", so a paragraph break counts as two
// characters. Its events: Change (the text changed; formatting through the Sel* members is no
// change), Click, and MouseMove with the pointer position in twips.
//
// The box also keeps a journal of the paragraphs changed since the journal was last cleared
// ("TextChanges", "ClearTextChanges"), so a control that restyles the text can work on the
// changed part only.
#include <QPointer>
#include <QTextEdit>
#include <QVariant>

#include "automation/AxWindow.h"

class RichTextBox : public QTextEdit, public ax::AxWindowProc {
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE setText)
    Q_PROPERTY(bool Visible READ Visible WRITE putVisible)
    Q_PROPERTY(int SelStart READ SelStart WRITE setSelStart)
    Q_PROPERTY(int SelLength READ SelLength WRITE setSelLength)
    Q_PROPERTY(bool selbold READ selbold WRITE setSelbold)
    Q_PROPERTY(bool selitalic READ selitalic WRITE setSelitalic)
    Q_PROPERTY(bool selunderline READ selunderline WRITE setSelunderline)
    Q_PROPERTY(int SelColor READ SelColor WRITE setSelColor)
    Q_PROPERTY(int hwnd READ hwnd)

public:
    // Options of Find.
    enum { rtfWholeWord = 2, rtfMatchCase = 4, rtfNoHighlight = 8 };

    explicit RichTextBox(QWidget* parent = nullptr);

    QString Text() const;
    void setText(const QString& text);
    bool Visible() const { return !isHidden() && !m_batchHidden; }
    // Hides or shows the box for a batch of changes: while hidden this way it stops painting and its
    // format changes are collected and laid out once when it is shown again.
    void putVisible(bool visible);
    // Quiet batches: showing the box again after a batch repaints only what the batch changed (not the
    // whole box) and restores the selection without scrolling it into view. For a box whose writer
    // puts the caret where it wants it right after each change (the chat view).
    void setQuietBatches(bool on) { m_quietBatches = on; }
    int SelStart() const;
    void setSelStart(int start);
    int SelLength() const;
    void setSelLength(int length);
    bool selbold() const;
    void setSelbold(bool on);
    bool selitalic() const;
    void setSelitalic(bool on);
    bool selunderline() const;
    void setSelunderline(bool on);
    int SelColor() const;
    void setSelColor(int colour);
    int hwnd();

    // Searches for text from start to end (text positions; end -1 for the end of the text) and
    // returns the position of the first match or -1. Without rtfNoHighlight the match is selected.
    // A match does not cross a paragraph break.
    Q_INVOKABLE int Find(const QString& text, const QVariant& start = QVariant(), const QVariant& end = QVariant(),
                         const QVariant& options = QVariant());

    // The journal: { start, text, total length }. start and text cover the whole paragraphs touched
    // by changes since the last ClearTextChanges (start -1 and empty text when nothing changed);
    // total length is the length of Text.
    Q_INVOKABLE QVariantList TextChanges() const;
    Q_INVOKABLE void ClearTextChanges();

    // Text positions and document positions.
    int textLength() const;
    int toTextPosition(int documentPosition) const;
    int toDocumentPosition(int textPosition) const;

    qintptr WindowProc(quint32 msg, quintptr wParam, qintptr lParam) override;

signals:
    void Change();
    void Click();
    void MouseMove(short Button, short Shift, float x, float y);

protected:
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    // A view that showed its newest line keeps showing it across a resize; one scrolled back stays put.
    void resizeEvent(QResizeEvent* e) override;

private:
    void watchDocument();
    void onContentsChange(int position, int removed, int added);
    void mergeSelectionFormat(const QTextCharFormat& format);
    int charFromPos(const QPoint& viewportPoint) const;

    QPointer<QTextDocument> m_watched;
    bool m_batchHidden = false; // hidden through putVisible
    bool m_quietBatches = false;
    QTextCursor m_hiddenEdit; // holds the edit block while hidden through putVisible
    QTextCursor m_hiddenSelection; // the selection while hidden that way, shown when visible again
    QTextCursor selection() const;
    void select(const QTextCursor& c);
    int m_dirtyFrom = 0;  // document positions of the changed range; from > to when nothing changed
    int m_dirtyTo = 0;
    bool m_ownFormat = false;
    mutable QString m_textCache;
    mutable bool m_textCacheValid = false;
};
