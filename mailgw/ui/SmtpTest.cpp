#include "SmtpTest.h"

#include "mailgw/SmtpAccount.h"
#include "frmEmail.h"

namespace mailgw {

void ShowSmtpTest(const QString& server, const QString& user, const QString& password, const QString& reply)
{
    // The test window sends with the account as typed, saved or not, while it is open.
    const SmtpAccount typed{server, user, password, reply};
    setSmtpAccountSource([typed] { return typed; });
    forms::get<frmEmail>().Show(true);
    setSmtpAccountSource({});
}

} // namespace mailgw
