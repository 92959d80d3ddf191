#pragma once
// The heard list: every received line that reaches the capture and starts with a callsign (the text
// before its first ">", at most seven characters) becomes one row of table HeardList.
#include <QString>
#include <QStringList>

namespace station {

// Called with every received line that reaches the capture, without its last character.
void HeardList(const QString& line);
// Stores the first part (the callsign) with the current date and time.
void SaveHeardList(const QStringList& strHeardList);
// The parts of the last line examined, split at ">".
QStringList& strHeardList();

} // namespace station
