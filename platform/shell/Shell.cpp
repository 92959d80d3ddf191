#include "Shell.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QPointer>
#include <QSoundEffect>
#include <QUrl>
#include <QWidget>

namespace shell {

namespace {
QString g_lastWave;
bool g_flashing = false;
QPointer<QSoundEffect> g_effect;
} // namespace

void PlayWave(const QString& file)
{
    g_lastWave = file;
    if (g_effect)
        g_effect->stop();
    if (!QFileInfo(file).isFile())
        return;
    if (!g_effect)
        g_effect = new QSoundEffect(qApp);
    g_effect->setSource(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()));
    g_effect->play();
}

QString lastPlayedWave()
{
    return g_lastWave;
}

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

bool OpenURL(const QString& address)
{
    QUrl url = QUrl::fromUserInput(address);
    if (!url.isValid())
        return false;
    return QDesktopServices::openUrl(url);
}

} // namespace shell
