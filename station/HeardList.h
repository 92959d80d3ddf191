#pragma once
// The heard list's capture of every received line.
#include <QString>

// Called with every received line that reaches the capture, without its last character.
void HeardList(const QString& line);
