/*
 * Answers a burst of slider changes with one posted event, then compares the look last recorded
 * with the present one and repaints nothing, the slider's strip or the whole bar.
 */
#include "QuietScrollBar.h"

#include <QCoreApplication>
#include <QStyle>
#include <QStyleOptionSlider>

namespace forms {

QuietScrollBar::QuietScrollBar(Qt::Orientation orientation)
    : QScrollBar(orientation)
{
}

void QuietScrollBar::sliderChange(SliderChange change)
{
    if (change == SliderOrientationChange) {
        m_shown = Look();
        QScrollBar::sliderChange(change);
        return;
    }
    // The base class is not called, since it would repaint the whole bar; the flag keeps one check
    // pending however many changes arrive.
    if (!m_checkPosted) {
        m_checkPosted = true;
        QCoreApplication::postEvent(this, new QEvent(checkEvent()));
    }
}

bool QuietScrollBar::event(QEvent* e)
{
    if (e->type() == checkEvent()) {
        // Cleared before the comparison, so a later change posts a new check.
        m_checkPosted = false;
        const Look now = look();
        // A null slider means there is no earlier look to compare with.
        if (m_shown.slider.isNull() || now.atStart != m_shown.atStart || now.atEnd != m_shown.atEnd)
            update(); // the arrows' look changes too
        else if (now.slider != m_shown.slider)
            update(m_shown.slider.united(now.slider).adjusted(-2, -2, 2, 2)); // with the slider's frame
        m_shown = now;
        return true;
    }
    if (e->type() == QEvent::Resize)
        m_shown = Look(); // a resize paints the whole bar
    return QScrollBar::event(e);
}

QEvent::Type QuietScrollBar::checkEvent()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

QuietScrollBar::Look QuietScrollBar::look() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
            value() == minimum(), value() == maximum()};
}

} // namespace forms
