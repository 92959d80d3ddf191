#pragma once
// The common face of the five timer controls: a fixed 28 x 28 pixel square (420 x 420 twips at
// 15 twips per pixel) that shows a small clock picture with the control's mark.
#include <QString>

#include "Ax.h"

namespace Brisquel_Timers {

class TimerControl : public ax::AxControl {
    Q_OBJECT
public:
    static constexpr int FacePixels = 28; // 420 twips

protected:
    TimerControl(const QString& mark, QWidget* parent);
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_mark; // "S", "M", "H", "W" or "SW"
};

} // namespace Brisquel_Timers
