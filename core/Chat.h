#pragma once
// The chat view's font and colours.
#include <QColor>
#include <QPalette>
#include <QString>

class QWidget;

// A colour number (red in the low byte) as a colour.
QColor ColourFromNumber(qint32 number);
qint32 NumberFromColour(const QColor& c);

// Sets a colour role of a widget to the colour number stored under key (or the key's default).
// Throws vb::VbError 13 when the stored text is no number.
void SetColour(QWidget* w, const QString& key, QPalette::ColorRole role);

// Applies the stored font (font, bold, italic, size) to the main window's chat view.
void Loadfont();
