#include "RecordList.h"

#include <QHeaderView>

namespace data {

namespace {
constexpr int kPageRows = 128;
constexpr int kMaxPages = 8;
} // namespace

RecordModel::RecordModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void RecordModel::addColumn(const QString& header, const QString& field)
{
    beginInsertColumns(QModelIndex(), m_headers.size(), m_headers.size());
    m_headers << header;
    m_fields << field;
    endInsertColumns();
}

void RecordModel::setQuery(const QString& connectionText, const QString& sql, const QVariantList& binds)
{
    auto conn = open(connectionText);
    m_query = std::make_unique<PagedQuery>(conn, sql, binds);
    m_table = tableOfSelect(sql);
    refresh();
}

void RecordModel::refresh()
{
    beginResetModel();
    m_pages.clear();
    m_rows = 0;
    try {
        if (m_query)
            m_rows = m_query->count();
    } catch (...) {
        endResetModel();
        throw;
    }
    endResetModel();
}

void RecordModel::clear()
{
    beginResetModel();
    m_pages.clear();
    m_rows = 0;
    endResetModel();
}

int RecordModel::cachedRows() const
{
    int n = 0;
    for (const Page& p : m_pages)
        n += int(p.rows.size());
    return n;
}

const std::vector<QSqlRecord>* RecordModel::page(int row) const
{
    const int number = row / kPageRows;
    for (int i = 0; i < m_pages.size(); ++i) {
        if (m_pages[i].number == number) {
            if (i > 0)
                m_pages.move(i, 0);
            return &m_pages.front().rows;
        }
    }
    if (!m_query)
        return nullptr;
    try {
        m_pages.prepend(Page{number, m_query->rows(number * kPageRows, kPageRows)});
    } catch (const std::exception&) {
        return nullptr; // a failing read shows empty cells; the next refresh reports it
    }
    while (m_pages.size() > kMaxPages)
        m_pages.removeLast();
    return &m_pages.front().rows;
}

QString RecordModel::text(int row, int column) const
{
    if (row < 0 || row >= m_rows || column < 0 || column >= m_fields.size())
        return QString();
    const auto* rows = page(row);
    const size_t i = size_t(row % kPageRows);
    if (!rows || i >= rows->size())
        return QString();
    const QSqlRecord& r = (*rows)[i];
    const int idx = r.indexOf(m_fields[column]);
    if (idx < 0) {
        for (int k = 0; k < r.count(); ++k)
            if (r.fieldName(k).compare(m_fields[column], Qt::CaseInsensitive) == 0)
                return displayText(typedValue(m_table, m_fields[column], r.value(k)));
        return QString();
    }
    return displayText(typedValue(m_table, m_fields[column], r.value(idx)));
}

int RecordModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int RecordModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_headers.size());
}

QVariant RecordModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return QVariant();
    if (role == Qt::ToolTipRole)
        return QVariant();
    return text(index.row(), index.column());
}

QVariant RecordModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_headers.size())
        return m_headers[section];
    return QVariant();
}

ReportView::ReportView(QWidget* parent)
    : QTableView(parent)
    , m_model(new RecordModel(this))
{
    setModel(m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setMinimumSectionSize(0);
}

void ReportView::mouseDoubleClickEvent(QMouseEvent* e)
{
    QTableView::mouseDoubleClickEvent(e);
    emit DblClick();
}

void ReportView::addColumn(const QString& header, const QString& field, const QString& sample)
{
    m_model->addColumn(header, field);
    const int col = m_model->columnCount() - 1;
    const int width = fontMetrics().horizontalAdvance(sample);
    if (width == 0)
        setColumnHidden(col, true);
    else
        setColumnWidth(col, width);
}

void ReportView::setQuery(const QString& connectionText, const QString& sql, const QVariantList& binds)
{
    m_model->setQuery(connectionText, sql, binds);
}

void ReportView::refresh()
{
    m_model->refresh();
}

void ReportView::clear()
{
    m_model->clear();
}

int ReportView::selectedRow() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

} // namespace data
