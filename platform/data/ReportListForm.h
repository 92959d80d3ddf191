#pragma once
// A window that lists the rows of one table newest first in a report view, with the usual buttons:
// delete the selected row, view it, purge the table, close. The list windows derive from it.
//
//   class frmX : public data::ReportListForm {
//       frmX() : ReportListForm(FormName, "Caption", "select * from X order by ID desc",
//                               {{"ID", "ID", ""}, {"From", "Callsign", "Q0ABC/MQ"}})
//       { cmdDelete = ...; placeControls({cmdDelete}, {}, QSize(620, 340)); }
//       void Form_Load() override { tellWhenShown(loadList()); }
//       void cmdDelete_Click() { deleteSelected("select * from X where [ID] = ?"); }
//   };
//
// The row's own text (the first column) is its ID; deletes and views select by it, bound as a value.
#include <QList>
#include <QSize>
#include <QString>
#include <functional>

#include "Data.h"
#include "forms/Forms.h"

class QPushButton;

namespace data {

class ReportView;

class ReportListForm : public forms::Form {
    Q_OBJECT
public:
    // A list column: its header, the field it shows, and the sample text whose width in the window's
    // font is the column's (an empty sample hides the column).
    struct Column {
        QString header;
        QString field;
        QString sample;
    };

    ReportView* ListView1;
    QPushButton* cmdClose = nullptr; // made by placeControls; unloads the window
    Adodc Adodc1;                    // the list and its deletes

    // Rebuilds the list from the record source (throws vb::VbError on failure).
    void RefreshList();

protected:
    ReportListForm(const char* formName, const QString& caption, QString listSource, QList<Column> columns);

    // Lays the list out above one row: the controls of `left` from the left edge, then those of `right`
    // and Close at the right edge. Close is made here, after the window's own controls, so that Tab
    // follows the row.
    void placeControls(const QList<QWidget*>& left, const QList<QWidget*>& right, const QSize& size);

    // Adds the columns and fills the list; returns the failure's description, empty when filled.
    QString loadList();
    // A failure to tell in a message box when the window is next shown (none when empty).
    void tellWhenShown(const QString& failure);
    // Refreshes the list; a failure leaves it as far as it got.
    void refreshQuietly();
    // Refreshes the list; a failure is told in a message box unless it is the one told last time
    // (repeat: tell it again anyway).
    void refreshShowingErrors(bool repeat = false);

    // Delete Selected, no confirmation: "No Records.." without a selection; else the row selected by
    // `select` (its "?" is the row's ID) is deleted and the list rebuilt; a failure shows its description.
    void deleteSelected(const QString& select);
    // View: "No records.." without a selection; else `control` is opened on the selected row and show()
    // fills the viewer from it; a failure shows its description.
    void viewSelected(Adodc& control, const QString& select, const std::function<void(Recordset&)>& show);
    // Purge, no confirmation: empties the list, then deletes every row `select` gives through `control`.
    // A control that cannot open its record set shows "No Records.." and the error's description; any
    // other failure ends the purge silently. The list stays empty.
    void purge(Adodc& control, const QString& select);

    void showEvent(QShowEvent* e) override;

private:
    QString m_listSource;
    QList<Column> m_columns;
    QString m_toTell;    // told when the window is next shown
    QString m_lastError; // the refresh failure told last, so an activation does not repeat it
};

} // namespace data
