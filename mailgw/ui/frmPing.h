#pragma once
// The "Check Remote Email Gateway" window: asks a gateway over the air whether it relays mail and
// waits ten seconds for the answer.
#include "forms/Forms.h"

class QLineEdit;
class QPushButton;
class QTimer;

namespace mailgw {

class frmPing : public forms::Form {
    Q_OBJECT
public:
    static constexpr const char* FormName = "frmPing";
    frmPing();

    void Form_Load() override;

    QLineEdit* txtGateway;
    QPushButton* cmdPing;
    QLineEdit* txtStatus;
    QPushButton* cmdClose;
    QTimer* Timer1; // one tick a second while a check waits

    int n = 0; // seconds left in the countdown

    // The gateway's answer to a ping, in the status box.
    void showStatus(const QString& text);
    void cmdPing_Click();
    void Timer1_Timer();
    void cmdClose_Click();
};

} // namespace mailgw
