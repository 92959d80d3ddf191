#pragma once
// The taskbar attention request of a window.
class QWidget;

namespace forms {

// Asks for the user's attention on the window's taskbar button for count flashes; StopFlash ends it.
void FlashWindow(QWidget* window, int count);
void StopFlash(QWidget* window);
bool isFlashing(); // whether an attention request is outstanding (tests)

} // namespace forms
