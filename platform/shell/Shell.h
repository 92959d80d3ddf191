#pragma once
// Sounds and opening an address with the desktop. (The taskbar attention request is window work:
// forms/Flash.h.)
#include <QString>

namespace shell {

// Starts a wave file without waiting; a new sound stops the one still playing.
// A missing or unplayable file plays nothing and raises nothing.
void PlayWave(const QString& file);
QString lastPlayedWave(); // the file asked for last (tests)

// Opens an address (web page, mail link, file) with the desktop; true when the desktop took it.
bool OpenURL(const QString& address);

} // namespace shell
