/*
 * Shows a record source of any length by keeping a small window of it in the Qt view. The model
 * counts the rows once per refresh, maps view row i to source row top + i, and reads cells through
 * a small cache of pages. The view replaces Qt's vertical scrolling with its own bar: bar, wheel
 * and keys all move the model's top, and the selection is held as a source row and painted again
 * after each move. A new count travels from the model through totalChanged, which drops the
 * selection and fits window and bar to the new total. Count and cached pages stay as they are
 * until the next refresh or clear, even if the table changes meanwhile.
 */
#include "RecordList.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QToolTip>
#include <QWheelEvent>

namespace data {

namespace {
// Source rows are cached in blocks of 128 and at most 8 blocks are kept, so no more than 1024
// records are held however long the source is.
constexpr int kPageRows = 128;
constexpr int kMaxPages = 8;
} // namespace

RecordModel::RecordModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

// Headers and fields are parallel lists, so both grow inside the same insert notification.
void RecordModel::addColumn(const QString& header, const QString& field)
{
    beginInsertColumns(QModelIndex(), int(m_headers.size()), int(m_headers.size()));
    m_headers << header;
    m_fields << field;
    endInsertColumns();
}

void RecordModel::setQuery(const QString& connectionText, const QString& sql, const QVariantList& binds)
{
    // Opening comes first: if it throws, the previous query and its rows stay as they were.
    auto conn = open(connectionText);
    m_query = std::make_unique<PagedQuery>(conn, sql, binds);
    m_table = tableOfSelect(sql);
    refresh();
}

// With 100 rows of which 20 fit whole, the top stops at 80. When everything fits, the difference
// is zero or negative and the top is 0.
int RecordModel::clampTop(int top) const
{
    // The window's last rows may lie past the end (the row only partly on screen), so that the
    // table's last row can be shown whole.
    return std::max(0, std::min(top, m_rows - m_full));
}

// Keeps the top where it was, as far as the new count allows, so a refresh does not jump back to
// the first row.
void RecordModel::refresh()
{
    beginResetModel();
    m_pages.clear();
    m_rows = 0;
    try {
        if (m_query)
            m_rows = m_query->count();
    } catch (...) {
        // The reset must be closed before the error goes on, or attached views would stay in the
        // middle of a reset. The list is then empty, with m_rows still 0.
        m_top = 0;
        endResetModel();
        emit totalChanged();
        throw;
    }
    m_top = clampTop(m_top);
    endResetModel();
    // Sent after the reset has ended, because the view answers by calling setWindow, which may
    // start a reset of its own.
    emit totalChanged();
}

// The query is kept, so a later refresh fills the list again from the same source.
void RecordModel::clear()
{
    beginResetModel();
    m_pages.clear();
    m_rows = 0;
    m_top = 0;
    endResetModel();
    emit totalChanged();
}

void RecordModel::setWindow(int top, int size, int fullRows)
{
    size = std::max(1, size);
    m_full = std::clamp(fullRows, 1, size);
    // A new window size can change rowCount, so it needs a full reset; a move at the same size
    // only changes what the cells show, and dataChanged is enough.
    if (size != m_window) {
        beginResetModel();
        m_window = size;
        m_top = clampTop(top);
        endResetModel();
        return;
    }
    top = clampTop(top);
    if (top == m_top)
        return;
    m_top = top;
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

int RecordModel::cachedRows() const
{
    int n = 0;
    for (const Page& p : m_pages)
        n += int(p.rows.size());
    return n;
}

// The pointer is good only until the cache next changes. Row 300 lies in page 2, which starts at
// source row 256, and the caller finds it at index 300 % 128 = 44.
const std::vector<QSqlRecord>* RecordModel::page(int row) const
{
    const int number = row / kPageRows;
    for (int i = 0; i < m_pages.size(); ++i) {
        if (m_pages[i].number == number) {
            // Moving a hit to the front keeps the least recently used page last, where the
            // trimming below removes it.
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
    // A page can be shorter than the count promised when rows were deleted since the last refresh;
    // such cells are blank.
    if (!rows || i >= rows->size())
        return QString();
    const QSqlRecord& r = (*rows)[i];
    // The field is looked up by name, not position, so columns may be shown in another order than
    // the select gives them. A name the select does not give shows as blank.
    for (int k = 0; k < r.count(); ++k)
        if (r.fieldName(k).compare(m_fields[column], Qt::CaseInsensitive) == 0)
            return displayText(typedValue(m_table, m_fields[column], r.value(k)));
    return QString();
}

int RecordModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : std::min(m_rows, m_window);
}

int RecordModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_headers.size());
}

QVariant RecordModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return QVariant();
    // At the very end the window can reach one row too far: with 100 rows, 20 whole and 21 in the
    // window, top is 80 and view row 20 asks for source row 100, which text() answers with an
    // empty string.
    return text(m_top + index.row(), index.column());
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
    , m_bar(new QScrollBar(Qt::Vertical, this))
{
    setModel(m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    // Qt's own bar would cover only the rows of the window; m_bar covers the whole source.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    // The last column takes the room to the right, so its cells are not cut while space is unused.
    horizontalHeader()->setStretchLastSection(true);
    // Tab leaves the list for the window's buttons; the arrow keys move within it.
    setTabKeyNavigation(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setMinimumSectionSize(0);

    m_bar->setObjectName(QStringLiteral("rowScrollBar"));
    m_bar->setRange(0, 0);
    m_bar->hide();
    connect(m_bar, &QScrollBar::valueChanged, this, [this](int v) { scrollWindow(v); });
    connect(m_model, &RecordModel::totalChanged, this, [this] {
        m_selected = -1;
        updateWindow();
    });
    // Turns a selection made by the user into a source row. Changes made by markSelection itself
    // are skipped through m_marking.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (m_marking)
            return;
        const QModelIndexList rows = selectionModel()->selectedRows();
        const int row = rows.isEmpty() ? -1 : m_model->top() + rows.front().row();
        if (row < m_model->totalRows())
            m_selected = row;
        else
            markSelection(); // the blank row past the end cannot be selected
    });
    updateWindow();
}

// Rounds up so a partly shown row is counted: a viewport 205 high with rows of 20 gives 11 here
// and 10 in fullRows().
int ReportView::visibleRows() const
{
    const int h = std::max(1, verticalHeader()->defaultSectionSize());
    return std::max(1, (viewport()->height() + h - 1) / h);
}

int ReportView::fullRows() const
{
    const int h = std::max(1, verticalHeader()->defaultSectionSize());
    return std::max(1, viewport()->height() / h);
}

void ReportView::updateWindow()
{
    const int size = visibleRows();
    const int full = fullRows();
    m_model->setWindow(m_bar->value(), size, full);
    {
        // Without the block, setRange and setValue would call scrollWindow while the window is
        // still being fitted.
        const QSignalBlocker block(m_bar);
        // The last row fits wholly on screen when the window's top is as far down as it goes.
        m_bar->setRange(0, std::max(0, m_model->totalRows() - full));
        m_bar->setPageStep(full);
        m_bar->setValue(m_model->top());
    }
    const bool show = m_bar->maximum() > 0;
    // True just when the bar's state has to change. isHidden() is used because isVisible() is also
    // false while the parent window is not yet shown.
    if (show == m_bar->isHidden()) {
        m_bar->setVisible(show);
        updateGeometries();
    }
    placeBar();
    markSelection();
}

void ReportView::updateGeometries()
{
    // The base class sets margins for its headers alone, so it must run before the margins below
    // replace them.
    QTableView::updateGeometries();
    // Room for the row scroll bar at the right of the rows (the table sets its margins for its headers).
    const int barWidth = m_bar->isHidden() ? 0 : m_bar->sizeHint().width();
    const int top = horizontalHeader()->isHidden()
        ? 0
        : std::max(horizontalHeader()->minimumHeight(), horizontalHeader()->sizeHint().height());
    setViewportMargins(0, top, barWidth, 0);
    // Read after the margins are set, since they move the viewport that header and bar are placed
    // against.
    const QRect vg = viewport()->geometry();
    if (!horizontalHeader()->isHidden())
        horizontalHeader()->setGeometry(vg.left(), vg.top() - top, vg.width(), top);
    placeBar();
}

void ReportView::placeBar()
{
    const QRect r = viewport()->geometry();
    // QRect::right() is the last column inside the rectangle, hence the + 1.
    m_bar->setGeometry(r.right() + 1, r.top(), m_bar->sizeHint().width(), r.height());
}

bool ReportView::viewportEvent(QEvent* e)
{
    if (e->type() == QEvent::ToolTip) {
        // A cell whose text its column cuts short shows the whole text; over any other cell the list's
        // own tooltip shows, if it has one (the event goes on to the list).
        auto* help = static_cast<QHelpEvent*>(e);
        const QModelIndex i = indexAt(help->pos());
        if (i.isValid() && isCut(i)) {
            QToolTip::showText(help->globalPos(), m_model->data(i).toString(), viewport(), visualRect(i));
            e->accept();
        } else {
            QToolTip::hideText();
            e->ignore();
        }
        return true;
    }
    const bool r = QTableView::viewportEvent(e);
    if (e->type() == QEvent::Resize)
        updateWindow();
    return r;
}

bool ReportView::isCut(const QModelIndex& index) const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    const QAbstractItemDelegate* d = itemDelegateForIndex(index);
    return d && d->sizeHint(option, index).width() > option.rect.width();
}

void ReportView::scrollWindow(int top)
{
    m_model->setWindow(top, visibleRows(), fullRows());
    // The model may have clamped the top, or the move may have come from showRow; the bar follows
    // with signals blocked so it does not call back here.
    if (m_bar->value() != m_model->top()) {
        const QSignalBlocker block(m_bar);
        m_bar->setValue(m_model->top());
    }
    markSelection();
    viewport()->update();
}

// m_selected is the true selection and the view's highlight only its image. Source row 150 with
// top 140 is highlighted at view row 10; with top 200 nothing is highlighted, yet 150 stays
// selected. Without m_marking, clearing the highlight would reset m_selected to -1.
void ReportView::markSelection()
{
    m_marking = true;
    selectionModel()->clearSelection();
    const int row = m_selected - m_model->top();
    if (m_selected >= 0 && row >= 0 && row < m_model->rowCount()) {
        const QModelIndex i = m_model->index(row, 0);
        selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    m_marking = false;
}

void ReportView::selectRow(int row)
{
    if (row < 0 || row >= m_model->totalRows())
        return;
    // Set before showRow, whose scrolling already paints the selection; the call after it covers
    // the case where no scrolling was needed.
    m_selected = row;
    showRow(row);
    markSelection();
}

// Moves as little as possible: with top 20 and 20 whole rows, row 50 gives top 31, so rows 31 to
// 50 show and 50 is the last.
void ReportView::showRow(int row)
{
    const int top = m_model->top();
    const int fits = fullRows();
    if (row < top)
        scrollWindow(row);
    else if (row >= top + fits)
        scrollWindow(row - fits + 1);
}

void ReportView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    // The table never scrolls itself: the window moves instead, so model row 0 stays at the top.
    Q_UNUSED(hint);
    if (index.isValid())
        showRow(m_model->top() + index.row());
    if (verticalScrollBar()->value() != 0)
        verticalScrollBar()->setValue(0);
}

void ReportView::addColumn(const QString& header, const QString& field, const QString& sample)
{
    m_model->addColumn(header, field);
    const int col = m_model->columnCount() - 1;
    const int width = fontMetrics().horizontalAdvance(sample);
    // A hidden column still counts as a column, so text() can read its value, such as a row's ID.
    if (width == 0)
        setColumnHidden(col, true);
    else
        setColumnWidth(col, width);
}

void ReportView::setQuery(const QString& connectionText, const QString& sql, const QVariantList& binds)
{
    m_model->setQuery(connectionText, sql, binds);
}

void ReportView::fill(Adodc& control, const QString& sql)
{
    // Emptied first, so a failure further down leaves an empty list and not the rows of an earlier
    // source.
    clear();
    control.ConnectionString = ConnectionText();
    control.setRecordSource(sql);
    control.Refresh();
    // The list runs its own query, so scrolling it does not move the control's current row.
    setQuery(control.ConnectionString, sql);
}

void ReportView::refresh()
{
    m_model->refresh();
}

void ReportView::clear()
{
    m_model->clear();
}

void ReportView::mouseDoubleClickEvent(QMouseEvent* e)
{
    QTableView::mouseDoubleClickEvent(e);
    emit DblClick();
}

// Movement keys are worked out on source rows, because the base class knows only those in the
// window. With nothing selected, the arrow and page keys start at row 0.
void ReportView::keyPressEvent(QKeyEvent* e)
{
    const int total = m_model->totalRows();
    // One row less than a screenful, so a row of the old page stays in view.
    const int page = std::max(1, fullRows() - 1);
    int row = m_selected;
    switch (e->key()) {
    case Qt::Key_Down: row = row < 0 ? 0 : row + 1; break;
    case Qt::Key_Up: row = row < 0 ? 0 : row - 1; break;
    case Qt::Key_PageDown: row = row < 0 ? 0 : row + page; break;
    case Qt::Key_PageUp: row = row < 0 ? 0 : row - page; break;
    case Qt::Key_Home: row = 0; break;
    case Qt::Key_End: row = total - 1; break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Ctrl+Tab leaves the list as Tab does: the list never takes Tab for itself, not even with its
        // item view's tab navigation turned on (the widget's own focus chain, not the cells').
        e->accept();
        QWidget::focusNextPrevChild(e->key() == Qt::Key_Tab && !(e->modifiers() & Qt::ShiftModifier));
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter on a row does what a double-click does.
        e->accept();
        if (m_selected >= 0)
            emit DblClick();
        return;
    default:
        QTableView::keyPressEvent(e);
        return;
    }
    // Clamping stops the keys at the first and last row; an empty list is left alone, as End would
    // give row -1 there.
    if (total > 0)
        selectRow(std::clamp(row, 0, total - 1));
    e->accept();
}

void ReportView::wheelEvent(QWheelEvent* e)
{
    // The bar turns the wheel into a value change, which moves the window through scrollWindow.
    QApplication::sendEvent(m_bar, e);
}

void ReportView::resizeEvent(QResizeEvent* e)
{
    QTableView::resizeEvent(e);
    updateWindow();
}

} // namespace data
