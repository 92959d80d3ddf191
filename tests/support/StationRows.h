#pragma once
// The station's tables as the tests read them.
#include <QDate>
#include <QStringList>

#include "BaseSupport.h"
#include "data/Data.h"

namespace testsupport {

// The heard list's callsigns, newest first; a row without today's date or a valid time adds
// "<bad date or time>" after its callsign.
inline QStringList heard()
{
    data::Adodc a;
    a.setRecordSource(QStringLiteral("select * from HeardList order by ID desc"));
    a.Refresh();
    QStringList rows;
    for (data::Recordset& rs = a.Recordset(); !rs.eof(); rs.MoveNext()) {
        rows << rs.text(QStringLiteral("Callsign"));
        if (rs.Fields(QStringLiteral("Date")).toDate() != QDate::currentDate()
            || !rs.Fields(QStringLiteral("Time")).toTime().isValid())
            rows << QStringLiteral("<bad date or time>");
    }
    return rows;
}

// The mailbox rows, newest first, as "callsign|message".
inline QStringList mailbox()
{
    return tableRows(QStringLiteral("select * from Messages order by ID desc"),
                     {QStringLiteral("Callsign"), QStringLiteral("Message")});
}

} // namespace testsupport
