#include "SmtpAccount.h"

#include "core/SettingsStore.h"

namespace mailgw {

namespace {

std::function<SmtpAccount()>& source()
{
    static std::function<SmtpAccount()> s;
    return s;
}

} // namespace

SmtpAccount smtpAccountForTest()
{
    if (source())
        return source()();
    return {core::Setting(QStringLiteral("smtp")), core::Setting(QStringLiteral("username")),
            core::ReadPassword(QStringLiteral("password")), core::Setting(QStringLiteral("emailreply"))};
}

void setSmtpAccountSource(std::function<SmtpAccount()> source_)
{
    source() = std::move(source_);
}

} // namespace mailgw
