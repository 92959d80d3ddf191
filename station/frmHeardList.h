#pragma once
// The "Heard List" window: the stations heard, newest first, with an automatic refresh and a purge.
#include "data/Data.h"
#include "forms/Forms.h"

class QCheckBox;
class QPushButton;
class QTimer;
namespace data {
class ReportView;
}

class frmHeardList : public forms::Form {
    Q_OBJECT
public:
    static constexpr const char* FormName = "frmHeardList";
    frmHeardList();

    void Form_Load() override;
    void Form_Activate() override;

    data::ReportView* ListView1;
    QCheckBox* Check1;
    QTimer* Timer1;
    QPushButton* cmdPurge;
    QPushButton* cmdClose;
    data::Adodc Adodc1; // the list and SaveHeardList
    data::Adodc Adodc2; // the purge

    // Rebuilds the list from the table, newest first (throws vb::VbError on failure).
    void RefreshList();
    void Timer1_Timer();
    void cmdPurge_Click();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void refreshQuietly();
    QString m_loadError; // a failed fill at load, told when the user first sees the window
};
