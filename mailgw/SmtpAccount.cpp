/*
 * Asks the handed-over source when it holds a function, else builds the account from four
 * settings, so a change counts at the next call.
 */
#include "SmtpAccount.h"

#include "core/SettingsStore.h"

namespace mailgw {

SmtpAccount smtpAccountForTest()
{
    if (const auto& source = smtpAccountSource())
        return source();
    return {core::Setting(core::keys::smtp), core::Setting(core::keys::username),
            core::ReadPassword(core::keys::password), core::Setting(core::keys::emailreply)};
}

void setSmtpAccountSource(std::function<SmtpAccount()> source_)
{
    smtpAccountSource() = std::move(source_);
}

} // namespace mailgw
