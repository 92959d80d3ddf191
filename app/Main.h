#pragma once

namespace core {

// The start procedure: initialises the controls, shows the splash window and returns.
void Main();
bool InitControls();

} // namespace core
