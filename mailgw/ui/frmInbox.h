#pragma once
// The e-mail inbox ("Email Inbox"): asks a gateway in radio range for the user's mail, shows the
// gateway's notice and lists the mail delivered over the air, newest first.
#include <functional>

#include "data/Data.h"
#include "data/ReportListForm.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;

namespace mailgw {

// The sample account the user name holds until the user enters one, and the mail service whose
// accounts the gateways serve.
inline constexpr const char* PlaceholderAddress = "yourcall@example.net";
inline constexpr const char* MailServiceName = "Kestrune Mail";

class frmInbox : public data::ReportListForm {
    Q_OBJECT
public:
    static constexpr const char* FormName = "frmInbox";
    frmInbox();

    void Form_Load() override;
    void Form_Activate() override;

    // ListView1, cmdClose and Adodc1 (the list and deletes) come with the list window.
    QPushButton* cmdGetEmail;
    QCheckBox* Check1; // Leave copy on server
    QPushButton* cmdDelete;
    QLabel* Label1;    // the gateway's notice
    QTimer* Timer1;    // the Get Email lockout, one tick a second
    data::Adodc Adodc2; // the viewer

    int n = 0;               // seconds left in the lockout
    QString strDataToBeSent; // the last request, without its CR

    // Reloads the list (throws vb::VbError on failure).
    void Populate();
    // The gateway's notice ("There are no messages!", "You have new messages!") in Label1.
    void showNotice(const QString& text);

    void cmdGetEmail_Click();
    void Timer1_Timer();
    void cmdDelete_Click();
    void ListView1_DblClick();

private:
    // Runs a refresh of the list and selects again the message that was selected.
    void keepingSelection(const std::function<void()>& refresh);
};

} // namespace mailgw
