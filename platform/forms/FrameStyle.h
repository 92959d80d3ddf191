#pragma once
// Keeps the frames of boxes whole at a fractional display scale.
//
// The styles draw a box's frame (a multi-line text box, a list) as a one-pixel rectangle on the
// widget's outermost row and column. At a display scale of 1.5 that line starts half a device pixel
// outside the widget and its top and left sides are not drawn at all. This style, put over the
// application's own, fills the four sides inside the frame's rectangle there instead; at whole-number
// scales it leaves everything to the style under it.
#include <QProxyStyle>

namespace forms {

class FrameStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};

// Puts a FrameStyle over the application's style; call once the application object exists.
void keepFramesWhole();

} // namespace forms
