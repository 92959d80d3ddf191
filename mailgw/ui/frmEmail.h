#pragma once
// The "Check SMTP Settings" window: mails a short test message through the SMTP account the
// options dialog holds, saved or not.
#include "forms/Forms.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace forms {
class PanelStatusBar;
}

namespace mailgw {

// The test mail's body (bare LF line ends).
QString TestMailBody();

class frmEmail : public forms::Form {
    Q_OBJECT
public:
    static constexpr const char* FormName = "frmEmail";
    frmEmail();

    void Form_Load() override;

    QLabel* Label1;
    QLineEdit* Text1; // the test mail's recipient
    QPushButton* cmdSend;
    forms::PanelStatusBar* StatusBar1;

    void cmdSend_Click();
};

} // namespace mailgw
