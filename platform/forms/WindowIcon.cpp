/*
 * Builds one icon from several sizes, painting the picture over a filled square for each; a null
 * picture gives an icon without images.
 */
#include "WindowIcon.h"

#include <QPainter>
#include <QPixmap>

namespace forms {

QIcon SquareIcon(const QImage& picture)
{
    QIcon icon;
    if (picture.isNull())
        return icon;
    const QColor ground = picture.pixelColor(0, 0);
    for (const int size : kIconSizes) {
        QImage square(size, size, QImage::Format_ARGB32_Premultiplied);
        square.fill(ground);
        const QImage fitted = picture.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPainter p(&square);
        // At size 32 a 200 by 100 picture becomes 32 by 16 and is drawn at (0, 8).
        p.drawImage((size - fitted.width()) / 2, (size - fitted.height()) / 2, fitted);
        p.end();
        icon.addPixmap(QPixmap::fromImage(square));
    }
    return icon;
}

} // namespace forms
