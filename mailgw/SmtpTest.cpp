#include "SmtpTest.h"

#include "forms/Forms.h"

namespace mailgw {

void ShowSmtpTest(const QString& server, const QString& user, const QString& password, const QString& reply)
{
    Q_UNUSED(server)
    Q_UNUSED(user)
    Q_UNUSED(password)
    Q_UNUSED(reply)
    // The window itself is built elsewhere; until it takes the boxes it is opened by name.
    if (forms::Form* f = forms::byName(QStringLiteral("frmEmail")))
        f->Show(true);
}

} // namespace mailgw
