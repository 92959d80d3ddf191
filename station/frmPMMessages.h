#pragma once
// The mailbox of received private messages ("PM Message Inbox") and its viewer ("View PM").
#include "data/Data.h"
#include "forms/Forms.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
namespace data {
class ReportView;
}

class frmPMMessages : public forms::Form {
    Q_OBJECT
public:
    static constexpr const char* FormName = "frmPMMessages";
    frmPMMessages();

    void Form_Load() override;
    void Form_Activate() override;

    data::ReportView* ListView1;
    QPushButton* cmdRefresh;
    QPushButton* cmdDelete;
    QPushButton* cmdClose;
    data::Adodc Adodc1; // the list, deleting, and PMSave
    data::Adodc Adodc2; // the viewer

    // Rebuilds the list from the table, newest first (throws vb::VbError on failure).
    void RefreshList();
    void cmdRefresh_Click();
    void cmdDelete_Click();
    void ListView1_DblClick();

private:
    void refreshShowingErrors();
    // Opens the data control on the message of a list row.
    data::Recordset& openSelected(data::Adodc& control, int row, const QString& sql);
    QString m_lastError; // the refresh failure already shown, so activation does not repeat it
};

class frmViewPM : public forms::Form {
    Q_OBJECT
public:
    static constexpr const char* FormName = "frmViewPM";
    frmViewPM();

    QLineEdit* txtFrom;
    QLineEdit* txtDate;
    QLineEdit* txtTime;
    QPlainTextEdit* txtMessage;
    QPushButton* cmdClose;
};
