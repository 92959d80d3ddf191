// A window's MousePointer and MouseIcon.
#include "Forms.h"

namespace forms {

namespace {
// The standard pointers by number; 0 and 99 are handled by the window.
Qt::CursorShape standardShape(short pointer)
{
    // A number without a case of its own, 1 included, gives the arrow.
    switch (pointer) {
    case 2: return Qt::CrossCursor;
    case 3: return Qt::IBeamCursor;
    case 5: case 15: return Qt::SizeAllCursor;
    case 6: return Qt::SizeBDiagCursor;
    case 7: return Qt::SizeVerCursor;
    case 8: return Qt::SizeFDiagCursor;
    case 9: return Qt::SizeHorCursor;
    case 10: return Qt::UpArrowCursor;
    case 11: return Qt::WaitCursor;
    case 12: return Qt::ForbiddenCursor;
    case 13: return Qt::BusyCursor;
    case 14: return Qt::WhatsThisCursor;
    default: return Qt::ArrowCursor;
    }
}
} // namespace

void Form::setMouseIcon(const QCursor& icon)
{
    m_mouseIcon = icon;
    // Under any other pointer the icon is only stored; it shows once the pointer becomes 99.
    if (m_mousePointer == 99)
        applyMousePointer();
}

void Form::setMousePointer(short pointer)
{
    if (pointer == m_mousePointer)
        return;
    m_mousePointer = pointer;
    applyMousePointer();
}

void Form::applyMousePointer()
{
    // Put back every widget's own pointer first.
    for (const auto& [widget, own] : std::as_const(m_ownPointers)) {
        // The entry is a QPointer, null when the widget was destroyed while the pointer was
        // showing.
        if (!widget)
            continue;
        // No stored cursor means the widget had set none, so it must go back to inheriting its
        // parent's.
        if (own)
            widget->setCursor(*own);
        else
            widget->unsetCursor();
    }
    // Restoring and clearing come before recording: going from 11 straight to 3 would otherwise
    // save the hourglass as each widget's own pointer.
    m_ownPointers.clear();
    if (m_mousePointer == 0)
        return;

    const QCursor cursor = m_mousePointer == 99 ? m_mouseIcon : QCursor(standardShape(m_mousePointer));
    QList<QWidget*> widgets{this};
    widgets += findChildren<QWidget*>();
    for (QWidget* w : std::as_const(widgets)) {
        if (w != this && w->isWindow())
            continue; // other windows keep their pointers
        // WA_SetCursor tells a cursor set on the widget itself from an inherited one, which
        // cursor() would return as well.
        m_ownPointers.append({w, w->testAttribute(Qt::WA_SetCursor) ? std::optional<QCursor>(w->cursor()) : std::nullopt});
        w->setCursor(cursor);
    }
}

} // namespace forms
