#pragma once
// The control characters of the frames on the air: ENQ starts a control frame, ESC separates its
// fields and starts a relay frame, CR ends a line.
#include <QChar>

namespace core {

inline constexpr QChar ENQ(5);
inline constexpr QChar ESC(27);
inline constexpr QChar CR(13);

} // namespace core
