#pragma once
// The heard list: every received line that reaches the capture and starts with a callsign (the text
// before its first ">", at most seven characters) becomes one row of table HeardList.
#include <QObject>
#include <QString>
#include <QStringList>

#include "data/Data.h"

namespace station {

// The store of heard stations: adds each row to table HeardList through an INSERT kept ready, with
// no record set opened or read per row.
class HeardListStore : public QObject {
    Q_OBJECT
public:
    HeardListStore();

    // Stores a heard callsign with the current date and time; returns why not, empty when stored.
    QString store(const QString& callsign);

signals:
    // A row is about to be stored: the heard-list window is loaded (hidden) when it is not, and its
    // load fills its list.
    void storing();

private:
    data::RowInserter m_table;
};

// The program's heard-list store, owned by the program's services (services::Services).
HeardListStore& heardListStore();

// Called with every received line that reaches the capture, without its last character.
void HeardList(const QString& line);
// Stores the first part (the callsign) with the current date and time.
void SaveHeardList(const QStringList& strHeardList);
// The parts of the last line examined, split at ">".
QStringList& strHeardList();

} // namespace station
