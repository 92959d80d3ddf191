#pragma once
// The "Email Gateway Log" window: the mails this gateway relayed, newest first, with a purge.
#include "data/Data.h"
#include "data/ReportListForm.h"

class QPushButton;

namespace mailgw {

class frmGateWayLog : public data::ReportListForm {
    Q_OBJECT
public:
    static constexpr const char* FormName = "frmGateWayLog";
    frmGateWayLog();

    void Form_Load() override;

    // ListView1, cmdClose and Adodc1 come with the list window.
    QPushButton* cmdPurge;

    void cmdPurge_Click();
};

} // namespace mailgw
