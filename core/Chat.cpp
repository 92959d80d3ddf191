/*
 * Turns stored colour numbers and font settings into Qt palettes and fonts, and applies them to
 * widgets.
 */
#include "Chat.h"

#include <QFont>
#include <QWidget>

#include "Convert.h"
#include "Form1.h"
#include "Settings.h"
#include "forms/RichTextBox.h"

QColor ColourFromNumber(qint32 number)
{
    // Unsigned, so a negative number shifts without sign bits; the top byte is ignored. 16711680
    // (0xFF0000) gives pure blue, 255 pure red.
    const quint32 n = static_cast<quint32>(number);
    return QColor(static_cast<int>(n & 0xff), static_cast<int>((n >> 8) & 0xff), static_cast<int>((n >> 16) & 0xff));
}

qint32 NumberFromColour(const QColor& c)
{
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

void SetColour(QWidget* w, const QString& key, QPalette::ColorRole role)
{
    // Converted before the palette is touched: text that is no number throws and leaves the widget
    // as it was.
    const qint32 n = vb::CLng(SettingOrDefault(key));
    QPalette p = w->palette();
    p.setColor(role, ColourFromNumber(n));
    w->setPalette(p);
}

void Loadfont()
{
    RichTextBox* view = forms::get<Form1>().Text1;
    QFont f = view->font();
    f.setFamily(SettingOrDefault(QStringLiteral("font")));
    f.setBold(vb::CBool(SettingOrDefault(QStringLiteral("bold"))));
    f.setItalic(vb::CBool(SettingOrDefault(QStringLiteral("italic"))));
    const double size = vb::CDbl(SettingOrDefault(QStringLiteral("size")));
    // Qt accepts only point sizes above zero; otherwise the view keeps its present size.
    if (size > 0)
        f.setPointSizeF(size);
    if (f.family() == QLatin1String("Monospace"))
        f.setStyleHint(QFont::TypeWriter);
    view->setFont(f);
}
