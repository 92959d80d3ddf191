#pragma once
// The "Email Compose" window: asks a gateway station over the air to relay one e-mail.
#include "forms/Forms.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace mailgw {

// The relay request, one radio line: ESC gateway ESC recipients ESC body ESC sender ESC subject ESC
// reply address CR. The fields go out as given.
QString EmailRelayFrame(const QString& gateway, const QString& recipients, const QString& body,
                        const QString& sender, const QString& subject, const QString& replyAddress);

class email : public forms::Form {
    Q_OBJECT
public:
    static constexpr const char* FormName = "email";
    email();

    QLineEdit* txtNode;
    QLineEdit* rxrrecipient;
    QPushButton* cmdAddress;
    QLineEdit* txtSubject;
    QPlainTextEdit* txtMessage; // Enter is swallowed; pasted line breaks become blanks
    QPushButton* cmdSend;
    QPushButton* cmdCancel;

    // The address book's choice: the recipient box takes it.
    void setRecipient(const QString& address);
    void cmdSend_Click();
    void cmdCancel_Click();
    void cmdAddress_Click();
};

} // namespace mailgw
