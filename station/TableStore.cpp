#include "TableStore.h"

#include <utility>

#include "core/SettingsStore.h"

namespace station {

TableStore::TableStore(QString listSource)
    : m_listSource(std::move(listSource))
{
}

QString TableStore::store(const data::RowFields& fields)
{
    const QString failure = data::storeRow(
        [this]() -> data::Adodc& {
            m_control.ConnectionString = data::ConnectionText();
            m_control.setRecordSource(m_listSource);
            m_control.Refresh();
            return m_control;
        },
        fields);
    // The record set is let go at once: the service holds no database open between rows.
    m_control.Close();
    return failure;
}

} // namespace station
