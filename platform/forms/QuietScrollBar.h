#pragma once
// A vertical scroll bar for a view that lines are added to all the time (the chat view, the MCS
// receive view), repainted only where it looks different. Every line taken into the view changes the
// bar's range and then its value; with thousands of lines the slider moves by less than a pixel a
// line, and otherwise by a few pixels. Repainting the whole bar for each change painted far more than
// the new line itself, and a fill of the bar's height sets Qt's pool threads to work. The changes of
// one turn of the event loop are looked at together once they are done (before the window paints),
// and only the slider's old and new place are painted.
#include <QEvent>
#include <QScrollBar>

namespace forms {

class QuietScrollBar : public QScrollBar {
public:
    explicit QuietScrollBar(Qt::Orientation orientation);

protected:
    void sliderChange(SliderChange change) override;
    bool event(QEvent* e) override;

private:
    static QEvent::Type checkEvent();

    // What the bar shows: where the slider is, and whether either end is reached (the arrows).
    struct Look {
        QRect slider;
        bool atStart = false;
        bool atEnd = false;
    };
    Look look() const;

    Look m_shown; // as last painted or asked to be; null: the whole bar is painted next
    bool m_checkPosted = false;
};

} // namespace forms
