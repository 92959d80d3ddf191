#pragma once
// The POP3-to-radio gateway window ("POP3 to RF Client Gateway"): the gateway's settings and its
// activity log. While it is loaded (shown or hidden) the gateway (mailgw::Pop3Gateway) works off
// its delivery queue, one message every three seconds, and fetches with the host in its box.
#include "forms/Forms.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace mailgw {

class frmEmailserver : public forms::Form {
    Q_OBJECT
public:
    static constexpr const char* FormName = "frmEmailserver";
    frmEmailserver();

    void Form_Load() override;

    QCheckBox* chkEnabled;
    QLineEdit* txtPop3Server;
    QPlainTextEdit* logwindow;
    QLabel* Label1;
    QPushButton* Command2; // Save
    QPushButton* Command3; // Clear Log
    QTimer* Timer1;        // the delivery tick: the gateway's, running while this window is loaded

    // The gateway's procedures, as the window offers them.
    void GetEmails(const QString& strEmailUser);
    void Timer1_Timer();
    void Command2_Click();
    void Command3_Click();

    // Appends a line to the activity log.
    void appendLog(const QString& text);
    // The POP3 server the fetches use: the text of txtPop3Server; pop3ServerChanged follows its edits.
    QString pop3Server() const;
    // A fetch brought n new messages ("Just sent n messages.").
    void showSent(int n);

signals:
    void pop3ServerChanged(const QString& server);
};

} // namespace mailgw
