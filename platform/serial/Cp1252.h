#pragma once
// Windows-1252, the code page of the text on the air (radio) and on the MCS link.
#include <QByteArray>
#include <QString>

// Each character as its single byte; a character the code page lacks becomes "?".
QByteArray toCp1252(QStringView text);
// Each byte as its character (the five unassigned bytes map to the control characters of the same value).
QString fromCp1252(const QByteArray& bytes);
