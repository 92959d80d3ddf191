/*
 * Fills a report view from one SQL source and runs the row buttons by the row's ID. A derived
 * window gives the source and columns to the constructor, calls placeControls, then loadList.
 * Database failures arrive as vb::VbError; RefreshList lets them through, and its callers here
 * return, show or drop them. Adodc1 serves both the list and deleteSelected, so a delete points it
 * at one row and the RefreshList after it hands it the list source again.
 */
#include "ReportListForm.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "RecordList.h"
#include "VbError.h"
#include "forms/MsgBox.h"

namespace data {

ReportListForm::ReportListForm(const char* formName, const QString& caption, QString listSource,
                               QList<Column> columns)
    : forms::Form(QString::fromLatin1(formName))
    , m_listSource(std::move(listSource))
    , m_columns(std::move(columns))
{
    setWindowTitle(caption);
    ListView1 = new ReportView(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setAccessibleName(caption);
    // Closing a list stops nothing: Escape closes it.
    setEscapeCloses(true);
    Adodc1.setObjectName(QStringLiteral("Adodc1"));
}

void ReportListForm::placeControls(const QList<QWidget*>& left, const QList<QWidget*>& right, const QSize& size)
{
    cmdClose = new QPushButton(QStringLiteral("Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    // Close goes straight to Unload and not through closeEvent, so the question about unsent text
    // is not asked here; Form_QueryUnload can still refuse.
    connect(cmdClose, &QPushButton::clicked, this, [this] { forms::Unload(this); });

    auto* buttons = new QHBoxLayout;
    for (QWidget* w : left)
        buttons->addWidget(w);
    buttons->addStretch();
    for (QWidget* w : right)
        buttons->addWidget(w);
    buttons->addWidget(cmdClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ListView1);
    layout->addLayout(buttons);
    resize(size);
}

void ReportListForm::RefreshList()
{
    ListView1->fill(Adodc1, m_listSource);
}

QString ReportListForm::loadList()
{
    // Columns are added on each call, so this runs once per window; later refreshes go through
    // RefreshList.
    for (const Column& c : m_columns)
        ListView1->addColumn(c.header, c.field, c.sample);
    try {
        RefreshList();
        return QString();
    } catch (const vb::VbError& e) {
        return e.description();
    }
}

void ReportListForm::tellWhenShown(const QString& failure)
{
    m_toTell = failure;
}

void ReportListForm::showEvent(QShowEvent* e)
{
    forms::Form::showEvent(e);
    if (!m_toTell.isEmpty()) {
        const QString text = m_toTell;
        m_toTell.clear();
        // The zero timer opens the box from the event loop, after the show event has finished.
        // With this as context, the box is dropped if the window is deleted first.
        QTimer::singleShot(0, this, [text] { forms::MsgBox(text); });
    }
}

void ReportListForm::refreshQuietly()
{
    try {
        RefreshList();
    } catch (const vb::VbError&) {
    }
}

void ReportListForm::refreshShowingErrors(bool repeat)
{
    if (repeat)
        m_lastError.clear();
    try {
        RefreshList();
        m_lastError.clear();
    } catch (const vb::VbError& e) {
        if (e.description() != m_lastError) {
            // Stored before the box opens, so a refresh that runs while it is up finds the same
            // text and stays quiet. A success in between clears the text, and the same failure is
            // then told again.
            m_lastError = e.description();
            forms::MsgBox(e.description());
        }
    }
}

namespace {
// Opens the data control on the record of a list row, whose own text is its ID.
Recordset& openRow(Adodc& control, const ReportView* list, int row, const QString& select)
{
    control.ConnectionString = ConnectionText();
    // A row text that is not a number converts to 0.
    control.setRecordSource(select, {list->text(row).toLongLong()});
    control.Refresh();
    return control.Recordset();
}
} // namespace

void ReportListForm::deleteSelected(const QString& select)
{
    const int row = ListView1->selectedRow();
    if (row < 0) {
        forms::MsgBox(QStringLiteral("No Records.."));
        return;
    }
    try {
        // When the delete throws, RefreshList is skipped and the list keeps its rows.
        openRow(Adodc1, ListView1, row, select).Delete();
        RefreshList();
    } catch (const vb::VbError& e) {
        forms::MsgBox(e.description());
    }
}

void ReportListForm::viewSelected(Adodc& control, const QString& select,
                                  const std::function<void(Recordset&)>& show)
{
    const int row = ListView1->selectedRow();
    if (row < 0) {
        forms::MsgBox(QStringLiteral("No records.."));
        return;
    }
    try {
        show(openRow(control, ListView1, row, select));
    } catch (const vb::VbError& e) {
        forms::MsgBox(e.description());
    }
}

void ReportListForm::purge(Adodc& control, const QString& select)
{
    ListView1->clear();
    try {
        control.ConnectionString = ConnectionText();
        control.setRecordSource(select);
        control.Refresh();
    } catch (const vb::VbError& e) {
        forms::MsgBox(QStringLiteral("No Records..") + e.description());
        return;
    }
    try {
        Recordset& rs = control.Recordset();
        // An empty record set has nothing to delete and counts as a finished purge.
        if (!rs.eof())
            rs.DeleteAll();
    } catch (const vb::VbError&) {
    }
}

} // namespace data
