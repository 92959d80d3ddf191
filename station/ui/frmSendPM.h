#pragma once
// The "Send PM" window: a private message to one station, written straight to the radio.
#include "forms/Forms.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace station {

class frmSendPM : public forms::Form {
    Q_OBJECT
public:
    static constexpr const char* FormName = "frmSendPM";
    frmSendPM();

    void Form_Load() override;

    QLineEdit* txtpmcall;
    QPlainTextEdit* txtMessage;
    QPushButton* cmdSend;

    void cmdSend_Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Escape and the frame's close button unload the window: a message typed and not sent goes only
    // when the user says so.
    QString unsentQuestion() const override;
};

} // namespace station
