#pragma once
// The SMTP account the "Check SMTP Settings" window sends its test mail with.
//
// The options dialog hands its boxes over while it is open, so the test uses what is typed there,
// saved or not:
//   mailgw::setSmtpAccountSource([this] {
//       return mailgw::SmtpAccount{txtsmtpserver->text(), username->text(), txtPassword->text(),
//                                  txtemailreply->text()};
//   });
//   ...
//   mailgw::setSmtpAccountSource({}); // when the dialog goes away
// Without a source the saved settings are used (smtp, username, password, emailreply).
#include <QString>
#include <functional>

namespace mailgw {

struct SmtpAccount {
    QString server;
    QString user;
    QString password;
    QString replyAddress; // the gateway's own address: the test mail's sender
};

// The account as it stands now: from the source handed over, else from the saved settings.
SmtpAccount smtpAccountForTest();
// Hands over (or, with {}, takes back) the source of the account; it is asked at each use.
void setSmtpAccountSource(std::function<SmtpAccount()> source);
// Where the source is kept: with the program's services (services/Services.cpp).
std::function<SmtpAccount()>& smtpAccountSource();

} // namespace mailgw
