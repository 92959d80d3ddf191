#pragma once
// The "MCS Bridge" window: the server, login and channel of the bridge (gps::McsBridge), Log in and
// Log out, the bridge's status lines and what the server sends.
#include <QString>

#include "forms/Forms.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class RichTextBox;

namespace gps {

class frmMcs : public forms::Form {
    Q_OBJECT
public:
    static constexpr const char* FormName = "frmMcs";

    frmMcs();

    void Form_Load() override;
    void Form_Unload() override;

    QGroupBox* fraConnection;
    QLineEdit* txtIP;
    QLineEdit* txtPort;
    QLineEdit* txtUserName;
    QLineEdit* txtPassword;
    QLineEdit* txtChannel;
    QCheckBox* chkResponse;
    QCheckBox* chkMCStoTX;
    QPushButton* cmdConnect;
    QPushButton* cmdDisconnect;
    QPlainTextEdit* txtTX;
    RichTextBox* txtRX;
    // The socket and the keep-alive belong to the bridge (gps::mcs()).

    void cmdConnect_Click();
    void cmdDisconnect_Click();

    // What the bridge reports.
    void clearStatus();
    void status(const QString& line);
    void showButtons(bool connected);
    void showReceived(const QString& text);

private:
    bool m_receivedCaretDue = false; // the receive view's caret goes to the end once this turn's messages are in
};

} // namespace gps
