#pragma once
// The program's window icon, drawn from its logo: a desktop asks for square icons, and a logo of
// another shape squeezed into a square looks broken.
#include <QIcon>
#include <QImage>

namespace forms {

// The sizes in pixels drawn for the icon, the ones desktops and task bars ask for.
inline constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// Square images at each size: the picture scaled to fit inside with its proportions kept, centred,
// on the colour of its top-left pixel, so a logo on a plain ground fills the square without a seam.
QIcon SquareIcon(const QImage& picture);

} // namespace forms
