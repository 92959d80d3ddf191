/*
 * Paints the small clock face the timer controls share, with each control's mark over its lower
 * right part, on a widget locked to one size.
 */
#include "TimerControl.h"

#include <QPainter>

namespace Brisquel_Timers {

TimerControl::TimerControl(const QString& mark, QWidget* parent)
    : ax::AxControl(parent)
    , m_mark(mark)
{
    // Every resize ends at 420 x 420 twips: the size is fixed.
    setFixedSize(FacePixels, FacePixels);
}

void TimerControl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), palette().window());

    // The half-pixel inset puts the dial at 2.5 to 25.5 with its centre at (14, 14), leaving room
    // for the 1.5 pixel outline inside the widget.
    const QRectF dial(2.5, 2.5, FacePixels - 5, FacePixels - 5);
    p.setPen(QPen(QColor(40, 40, 40), 1.5));
    p.setBrush(QColor(250, 250, 235));
    p.drawEllipse(dial);

    const QPointF centre = dial.center();
    p.setPen(QPen(QColor(40, 40, 40), 1.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(centre, centre + QPointF(0, -8));  // minute hand at twelve
    p.drawLine(centre, centre + QPointF(5, -3));  // hour hand near two

    QFont f = font();
    f.setPixelSize(8);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(160, 20, 20));
    // The box ends at 25 both across and down, so the mark sits at the dial's foot.
    p.drawText(QRectF(0, FacePixels / 2.0, FacePixels - 3, FacePixels / 2.0 - 3),
               Qt::AlignHCenter | Qt::AlignBottom, m_mark);
}

} // namespace Brisquel_Timers
