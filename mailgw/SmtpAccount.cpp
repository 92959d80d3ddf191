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
    return {core::Setting(core::keys::smtp), core::Setting(core::keys::username),
            core::ReadPassword(core::keys::password), core::Setting(core::keys::emailreply)};
}

void setSmtpAccountSource(std::function<SmtpAccount()> source_)
{
    source() = std::move(source_);
}

} // namespace mailgw
