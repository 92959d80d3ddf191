#pragma once
// The "Heard List" window: the stations heard, newest first, with an automatic refresh and a purge.
#include "data/Data.h"
#include "data/ReportListForm.h"

class QCheckBox;
class QPushButton;
class QTimer;

namespace station {

class frmHeardList : public data::ReportListForm {
    Q_OBJECT
public:
    static constexpr const char* FormName = "frmHeardList";
    frmHeardList();

    void Form_Load() override;
    void Form_Activate() override;

    // ListView1, cmdClose and Adodc1 (the list and SaveHeardList) come with the list window.
    QCheckBox* Check1;
    QTimer* Timer1;
    QPushButton* cmdPurge;
    data::Adodc Adodc2; // the purge

    void Timer1_Timer();
    void cmdPurge_Click();
};

} // namespace station
