// A multi-line box's frame drawn whole on all four sides at a display scale of one and a half, where
// the style's own one-pixel lines fall half outside the box and vanish on the sides that start at a
// half device pixel.
#include <QApplication>
#include <QImage>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QtTest>

#include "forms/FrameStyle.h"

namespace {

// Whether a side of the box has its frame: looking inward from just outside the box's edge at a
// quarter, half and three quarters of its length, the first pixel that is not the window's background
// is frame, not the white of the text area (with the side's line lost, the text area meets the window).
bool sideDrawn(const QImage& image, const QRect& box, char side, const QColor& window)
{
    for (int quarter = 1; quarter <= 3; ++quarter) {
        const int x = box.left() + box.width() * quarter / 4, y = box.top() + box.height() * quarter / 4;
        QColor first = window;
        for (int depth = -2; depth < 4 && first == window; ++depth) {
            const QPoint p = side == 't' ? QPoint(x, box.top() + depth)
                           : side == 'b' ? QPoint(x, box.bottom() - depth)
                           : side == 'l' ? QPoint(box.left() + depth, y)
                                         : QPoint(box.right() - depth, y);
            first = image.pixelColor(p);
        }
        if (first == window || first == QColor(Qt::white))
            return false;
    }
    return true;
}

} // namespace

class TestFrameStyle : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { forms::keepFramesWhole(); }

    // Boxes at offsets that put their edges on whole and on half device pixels.
    void framesWhole_data()
    {
        QTest::addColumn<int>("margin");
        QTest::newRow("even") << 10;
        QTest::newRow("odd") << 11;
    }

    void framesWhole()
    {
        QFETCH(int, margin);
        QWidget window;
        auto* box = new QPlainTextEdit(&window);
        box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(margin, margin, margin + 1, margin + 1);
        layout->addWidget(box);
        window.resize(160, 90);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const qreal scale = window.devicePixelRatioF();
        QCOMPARE(scale, 1.5);
        const QImage image = window.grab().toImage();
        const QRectF logical(box->mapTo(&window, QPoint()), box->size());
        const QRect device = QRectF(logical.topLeft() * scale, logical.size() * scale).toAlignedRect();
        const QColor background = image.pixelColor(1, 1);
        for (char side : {'t', 'l', 'b', 'r'})
            QVERIFY2(sideDrawn(image, device, side, background),
                     qPrintable(QStringLiteral("side %1 not drawn").arg(QLatin1Char(side))));
    }
};

int main(int argc, char** argv)
{
    qputenv("QT_SCALE_FACTOR", "1.5");
    QApplication app(argc, argv);
    TestFrameStyle test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_frame_style.moc"
