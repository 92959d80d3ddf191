#pragma once
// What assistive technology (a screen reader, a braille display) is told about the windows' controls:
// the name of each field and the tab strips that are built of buttons.
#include <QList>
#include <QString>

class QAbstractButton;
class QLabel;
class QWidget;

namespace forms {

// The name a field is read by, made of the caption beside it: the caption without its mnemonic marks
// ("&", "&&" staying one "&") and without a ":" that ends a word ("To: (Callsign)" -> "To (Callsign)").
QString fieldName(const QString& caption);

// Names the field after its caption.
void nameAfter(QWidget* field, const QString& caption);

// A caption beside a field: names the field after it and makes the field its buddy, so that a
// mnemonic in the caption (Alt+letter) takes the focus to the field.
QLabel* caption(const QString& text, QWidget* field, QWidget* parent);

// A strip of checkable buttons that switches pages, as a tab strip: the strip is a list of page tabs,
// each button a page tab, selected while it is checked, that a press selects.
void announceTabStrip(QWidget* strip, const QList<QAbstractButton*>& tabs);

} // namespace forms
