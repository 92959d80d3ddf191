#pragma once
// Report-view lists over a record source that fetch only the rows on screen, so a list of a million
// rows opens and refreshes as fast as a list of ten, and holds no more memory.
//
//   data::ReportView* ListView1 = new data::ReportView(this);
//   ListView1->addColumn("ID", "ID", "");                  // an empty sample hides the column
//   ListView1->addColumn("From", "Callsign", "Q0ABC/MQ");  // as wide as the sample in the window's font
//   ListView1->setQuery(data::ConnectionText(), "select * from Messages order by ID desc");  // fills
//   ListView1->refresh();                                  // counts again and drops the cached rows
//   int row = ListView1->selectedRow();                    // -1 when nothing is selected
//   QString id = ListView1->text(row);                     // the row's own text (first column)
//
// Rows are numbered over the whole record source. The table view itself holds only the rows that fit
// on screen (a window that the list's scroll bar moves), so no per-row state grows with the table.
#include <QAbstractTableModel>
#include <QList>
#include <QStringList>
#include <QTableView>
#include <memory>
#include <vector>

#include "Data.h"

class QScrollBar;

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

    // Rows of the record source.
    int totalRows() const { return m_rows; }
    // The shown text of a cell, by row of the record source.
    QString text(int row, int column) const;

    // The window of rows the view shows: model row i is row top + i of the record source. fullRows of
    // them fit wholly on screen; the top goes no further down than shows the last row whole.
    void setWindow(int top, int size, int fullRows);
    int top() const { return m_top; }
    int windowSize() const { return m_window; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Rows held in memory now (never more than a few pages).
    int cachedRows() const;

signals:
    void totalChanged();

private:
    const std::vector<QSqlRecord>* page(int row) const;
    int clampTop(int top) const;

    QStringList m_headers;
    QStringList m_fields;
    std::unique_ptr<PagedQuery> m_query;
    const TableInfo* m_table = nullptr;
    int m_rows = 0;
    int m_top = 0;
    int m_window = 64;
    int m_full = 63;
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
    // Empties the list, points the data control at the program's database and the record source,
    // refreshes it, and fills the list from the same source (throws vb::VbError on failure).
    void fill(Adodc& control, const QString& sql);
    void refresh();
    void clear();
    // Rows of the record source, and the selection by row of the record source.
    int rowCount() const { return m_model->totalRows(); }
    int selectedRow() const { return m_selected; }
    void selectRow(int row);
    // Scrolls so that the row is on screen.
    void showRow(int row);
    // The row's own text (the first column) and its sub-items (1, 2, ...).
    QString text(int row, int subItem = 0) const { return m_model->text(row, subItem); }
    QScrollBar* rowScrollBar() const { return m_bar; }

signals:
    // A double-click anywhere in the list (the handler looks at the selection).
    void DblClick();

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool viewportEvent(QEvent* e) override;
    void updateGeometries() override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

private:
    void updateWindow();
    void placeBar();
    void scrollWindow(int top);
    void markSelection();
    bool isCut(const QModelIndex& index) const; // the cell's text is wider than its column shows
    int visibleRows() const; // rows on screen, the last perhaps only in part
    int fullRows() const;    // rows wholly on screen

    RecordModel* m_model;
    QScrollBar* m_bar;
    int m_selected = -1;
    bool m_marking = false;
};

} // namespace data
