#pragma once
// The POP3-to-radio gateway window ("POP3 to RF Client Gateway"): serves the mail requests heard on
// the air from the POP3 server and works off the delivery queue, one message every three seconds,
// while it is loaded (shown or hidden).
#include <QStringList>

#include "data/Data.h"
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
    QTimer* Timer1;        // the delivery tick
    data::Adodc Adodc1;    // the delivery tick's view of the queue

    // The last delivery frame built, CR included.
    QString strDataToBeSent;

    // Serves one request: callsign ESC POP3 user ESC POP3 password ESC leave-copy flag. The fetch
    // runs beside the event loop (Pop3Service) and this returns at once; a request heard while
    // another is being served waits for it.
    void GetEmails(QString strEmailUser);
    // Sends the newest queued message; it leaves the queue once its frame's last byte was taken by
    // the open port. No frame starts while the last one is still going out.
    void Timer1_Timer();
    void Command2_Click();
    void Command3_Click();

    // Time allowed to reach the POP3 server, and for a whole fetch.
    int ConnectTimeoutMs = 30000;
    int ExchangeTimeoutMs = 120000;

private:
    void appendLog(const QString& text);

    bool m_serving = false;  // a request is being served (Pop3Service)
    QString m_lastTickError; // a failing tick is logged once, not every three seconds
};

} // namespace mailgw
