/*
 * Reads the stored e-mails back in ID order as plain rows, and builds the ESC-separated delivery
 * text that a test can feed in and compare with them.
 */
#pragma once
// The inbox as the tests read it, and a delivery as the gateway sends it.
#include <QList>
#include <QString>

#include "data/Data.h"

namespace inboxtest {

struct Row {
    QString from, subject, body, time;
};

inline QList<Row> stored()
{
    data::Adodc a;
    a.ConnectionString = data::ConnectionText();
    a.setRecordSource(QStringLiteral("select * from Email order by ID"));
    a.Refresh();
    QList<Row> rows;
    for (data::Recordset& rs = a.Recordset(); !rs.eof(); rs.MoveNext())
        rows.append({rs.text(QStringLiteral("EF")), rs.text(QStringLiteral("ES")), rs.text(QStringLiteral("EB")),
                     rs.text(QStringLiteral("ET"))});
    return rows;
}

inline QString delivery(const QString& to, const QString& subject, const QString& body = QStringLiteral("hello"))
{
    // The literal is split after \x1b because the next character, a or 1, would otherwise be read
    // as part of the hex escape.
    return to + QStringLiteral("\x1b" "a@example.org\x1b") + subject + u'\x1b' + body
           + QStringLiteral("\x1b" "1/12/2026 10:00:00\r");
}

} // namespace inboxtest
