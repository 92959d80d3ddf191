#pragma once
// The chat view's font and colours.
#include <QColor>
#include <QPalette>
#include <QString>

#include "core/Notices.h" // ShowStatus, ReportNotStored

class QWidget;

namespace core {

// A colour number (red in the low byte) as a colour.
QColor ColourFromNumber(qint32 number);
qint32 NumberFromColour(const QColor& c);

// Sets a colour role of a widget to the colour number stored under key (or the key's default).
// Throws vb::VbError 13 when the stored text is no number.
void SetColour(QWidget* w, const QString& key, QPalette::ColorRole role);

// Applies the stored font (font, bold, italic, size) to the main window's chat view.
void Loadfont();

class Form1;

// The one way anything adds a line to the chat view: the caret goes to the end, the insertion takes
// the colour number stored under colourKey ("TXcolour", "RXcolour", "PMcolour"), the text goes in
// as given (the writer supplies its time stamp and the closing CR LF) and the caret ends at the end.
// Throws vb::VbError 13 when the colour setting is no number; the line is then not shown.
void ChatAppend(const QString& text, const QString& colourKey);
// Text as a rich-text view shows it: CR LF, CR and LF each end a line, and a run of more than 1024
// characters without a blank is broken into pieces (a longer word makes the layout crawl).
QString viewText(const QString& text);
// Moves the chat view's caret to its end.
void ChatCaretToEnd();
// The chat view takes in added lines a few times a second at most, in one edit; this shows the lines
// waiting now (Save Chat, and anything else that reads the view's text).
void ChatFlush();
// The view keeps at least keepLines lines; once it holds trimBatch more, the oldest trimBatch go at once.
// Defaults 10,000 and 1,000. The chat log keeps every line.
void setChatViewLimit(int keepLines, int trimBatch);

// A chat line is one line on the air: each line break of the text (CR LF, CR or LF) becomes one blank.
QString OneLine(const QString& text);

void cmdSend_Click();       // Send button and Enter in the send box
void cmdClear_Click();      // "Clear Main Window?"
void cmdFont_Click();       // the font dialog
void mnuSaveChat_Click();   // File > Save Chat
void mnuClearRecall_Click(); // Tools > Clear Recall Dropdown

// Connects the chat window's controls (send box, recall list, buttons, menu entries) to the routines above.
void bindChatWindow(Form1* form);

// Creates the hyperlink control Hyperlink1 (by its ProgID) for the chat view and binds it: a change of
// the view restyles its addresses, a mouse move tracks the address under the pointer, a click stops the
// flashing and opens that address. Without the control (not registered) the view works unstyled and
// the reason goes to the error log.
void LoadHyperlink(Form1* form);

} // namespace core
