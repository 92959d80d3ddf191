#include "Flash.h"

#include <QApplication>
#include <QWidget>

namespace forms {

namespace {
bool g_flashing = false;
} // namespace

void FlashWindow(QWidget* window, int count)
{
    if (!window || count <= 0)
        return;
    g_flashing = true;
    // The window system keeps the request until the window is activated.
    QApplication::alert(window, 0);
}

void StopFlash(QWidget* window)
{
    Q_UNUSED(window);
    g_flashing = false;
}

bool isFlashing()
{
    return g_flashing;
}

} // namespace forms
