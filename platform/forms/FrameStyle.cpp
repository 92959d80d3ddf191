/*
 * Overrides how one style element is painted: a plain frame on a device with a fractional pixel
 * ratio becomes four filled strips, and everything else passes to the base style.
 */
#include "FrameStyle.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOption>
#include <cmath>

namespace forms {

namespace {

bool fractionalScale(const QPainter* painter)
{
    const QPaintDevice* device = painter->device();
    if (!device)
        return false;
    const qreal ratio = device->devicePixelRatioF();
    // The small tolerance absorbs floating-point noise: 1.5 lies 0.5 from its nearest whole number
    // and counts as fractional, 2.0 does not.
    return std::abs(ratio - std::round(ratio)) > 0.01;
}

} // namespace

void FrameStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const
{
    if (element != PE_Frame || !fractionalScale(painter)) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // Filled, not stroked: a fill of one logical pixel at the edge covers the device pixels inside it.
    const QRect r = option->rect;
    const QColor colour = option->palette.color(QPalette::Mid);
    painter->fillRect(QRect(r.left(), r.top(), r.width(), 1), colour);
    painter->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), colour);
    painter->fillRect(QRect(r.left(), r.top(), 1, r.height()), colour);
    painter->fillRect(QRect(r.right(), r.top(), 1, r.height()), colour);
}

void keepFramesWhole()
{
    // The base is given by name, so the proxy builds its own instance of it and does not depend on
    // the style object being replaced.
    QApplication::setStyle(new FrameStyle(QApplication::style()->name()));
}

} // namespace forms
