/*
 * Plays one wave file at a time through a single sound effect made on first need, and hands
 * addresses to the desktop.
 */
#include "Shell.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QPointer>
#include <QSoundEffect>
#include <QUrl>

namespace shell {

namespace {
QString g_lastWave;
// A QPointer turns null when qApp deletes the effect, so later calls never use a dangling pointer.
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

bool OpenURL(const QString& address)
{
    QUrl url = QUrl::fromUserInput(address);
    if (!url.isValid())
        return false;
    return QDesktopServices::openUrl(url);
}

} // namespace shell
