#pragma once
// The mailbox of received private messages ("PM Message Inbox") and its viewer ("View PM").
#include "data/Data.h"
#include "data/ReportListForm.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace station {

class frmPMMessages : public data::ReportListForm {
    Q_OBJECT
public:
    static constexpr const char* FormName = "frmPMMessages";
    frmPMMessages();

    void Form_Load() override;
    void Form_Activate() override;

    // ListView1, cmdClose and Adodc1 (the list, deleting, and PMSave) come with the list window.
    QPushButton* cmdRefresh;
    QPushButton* cmdDelete;
    data::Adodc Adodc2; // the viewer

    void cmdRefresh_Click();
    void cmdDelete_Click();
    void ListView1_DblClick();
};

class frmViewPM : public forms::Form {
    Q_OBJECT
public:
    static constexpr const char* FormName = "frmViewPM";
    frmViewPM();

    // Fills the boxes with one stored message.
    void showMessage(const QString& from, const QString& message, const QString& time, const QString& date);

    QLineEdit* txtFrom;
    QLineEdit* txtDate;
    QLineEdit* txtTime;
    QPlainTextEdit* txtMessage;
    QPushButton* cmdClose;
};

} // namespace station
