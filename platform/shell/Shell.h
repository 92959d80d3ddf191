#pragma once
// Sounds, the taskbar attention request and opening an address with the desktop.
#include <QString>

class QWidget;

namespace shell {

// Starts a wave file without waiting; a new sound stops the one still playing.
// A missing or unplayable file plays nothing and raises nothing.
void PlayWave(const QString& file);
QString lastPlayedWave(); // the file asked for last (tests)

// Asks for the user's attention on the window's taskbar button for count flashes; StopFlash ends it.
void FlashWindow(QWidget* window, int count);
void StopFlash(QWidget* window);
bool isFlashing(); // whether an attention request is outstanding (tests)

// Opens an address (web page, mail link, file) with the desktop; true when the desktop took it.
bool OpenURL(const QString& address);

} // namespace shell
