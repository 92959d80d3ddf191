#pragma once
// The control characters of the frames on the air: ENQ starts a control frame, ESC separates its
// fields and starts a relay frame, CR ends a line.
#include <QChar>
#include <QString>

namespace core {

inline constexpr QChar ENQ(5);
inline constexpr QChar ESC(27);
inline constexpr QChar CR(13);

// A field taken from a received frame (or a server's text) on its way into a frame this station
// transmits: without CR, LF, ENQ and ESC, which would end the line early or start a frame of its own
// on the air in this station's name. A field without them comes back unchanged.
inline QString FieldForAir(QString field)
{
    field.removeIf([](QChar c) { return c == CR || c == QLatin1Char('\n') || c == ENQ || c == ESC; });
    return field;
}

} // namespace core
