#pragma once
// A service's own data access to one table: for each row, a record set opened on the table's list
// (newest first) in the program's database, let go once the row is stored.
#include <QString>

#include "data/Data.h"

namespace station {

class TableStore {
public:
    explicit TableStore(QString listSource);

    // Stores one row on the open record set: add new, the fields, update, requery. Returns why the row
    // was not stored (the error's description), empty when it was.
    QString store(const data::RowFields& fields);

private:
    QString m_listSource;
    data::Adodc m_control;
};

} // namespace station
