#pragma once
// Report-view lists over a record source that fetch only the rows on screen, so a list of a million
// rows opens and refreshes as fast as a list of ten.
//
//   data::ReportView* ListView1 = new data::ReportView(this);
//   ListView1->addColumn("ID", "ID", "");                  // an empty sample hides the column
//   ListView1->addColumn("From", "Callsign", "Q0ABC/MQ");  // as wide as the sample in the window's font
//   ListView1->setQuery(data::ConnectionText(), "select * from Messages order by ID desc");  // fills
//   ListView1->refresh();                                  // counts again and drops the cached rows
//   int row = ListView1->selectedRow();                    // -1 when nothing is selected
//   QString id = ListView1->text(row);                     // the row's own text (first column)
#include <QAbstractTableModel>
#include <QList>
#include <QStringList>
#include <QTableView>
#include <memory>
#include <vector>

#include "Data.h"

namespace data {

class RecordModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RecordModel(QObject* parent = nullptr);

    // The field shown in each column, and the column headers.
    void addColumn(const QString& header, const QString& field);
    // Points the list at a record source and fills it (throws vb::VbError when the source fails).
    void setQuery(const QString& connectionText, const QString& sql, const QVariantList& binds = {});
    // Counts the rows again and forgets every cached row.
    void refresh();
    // No rows (until the next setQuery/refresh).
    void clear();

    // The shown text of a cell.
    QString text(int row, int column) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Rows held in memory now (never more than a few pages).
    int cachedRows() const;

private:
    const std::vector<QSqlRecord>* page(int row) const;

    QStringList m_headers;
    QStringList m_fields;
    std::unique_ptr<PagedQuery> m_query;
    const TableInfo* m_table = nullptr;
    int m_rows = 0;
    struct Page {
        int number;
        std::vector<QSqlRecord> rows;
    };
    mutable QList<Page> m_pages; // most recently used first
};

// A list in report view: full-row selection, one row selectable, columns sized by sample texts.
class ReportView : public QTableView {
    Q_OBJECT
public:
    explicit ReportView(QWidget* parent = nullptr);

    RecordModel* records() const { return m_model; }
    void addColumn(const QString& header, const QString& field, const QString& sample);
    void setQuery(const QString& connectionText, const QString& sql, const QVariantList& binds = {});
    void refresh();
    void clear();
    int rowCount() const { return m_model->rowCount(); }
    int selectedRow() const;
    // The row's own text (the first column) and its sub-items (1, 2, ...).
    QString text(int row, int subItem = 0) const { return m_model->text(row, subItem); }

signals:
    // A double-click anywhere in the list (the handler looks at the selection).
    void DblClick();

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    RecordModel* m_model;
};

} // namespace data
