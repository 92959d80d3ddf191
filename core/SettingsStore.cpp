#include "SettingsStore.h"

#include <QHash>

#include "INI.h"
#include "VbError.h"
#include "program/App.h"
#include "protect/Protect.h"

namespace core {

namespace {

// Colours are decimal colour numbers with red in the low byte.
constexpr int rgb(int r, int g, int b) { return r | (g << 8) | (b << 16); }

const QHash<QString, QString>& defaults()
{
    // Keys are matched in lower case, like the file's keys.
    static const QHash<QString, QString> d = {
        // Chat view and recall list: a dark-on-light view with readable line colours.
        {QStringLiteral("backcolour"), QString::number(rgb(255, 255, 255))},
        {QStringLiteral("recallcolour"), QString::number(rgb(255, 255, 255))},
        {QStringLiteral("recallfcolour"), QString::number(rgb(0, 0, 0))},
        {QStringLiteral("txcolour"), QString::number(rgb(0, 0, 160))},
        {QStringLiteral("rxcolour"), QString::number(rgb(0, 110, 0))},
        {QStringLiteral("pmcolour"), QString::number(rgb(160, 0, 0))},
        // Chat view font: fixed width.
        {QStringLiteral("font"), QStringLiteral("Monospace")},
        {QStringLiteral("bold"), QStringLiteral("False")},
        {QStringLiteral("italic"), QStringLiteral("False")},
        {QStringLiteral("size"), QStringLiteral("10")},
        // Flags the options dialog loads as numbers.
        {QStringLiteral("autoconnect"), QStringLiteral("0")},
        {QStringLiteral("queryrespond"), QStringLiteral("1")},
        {QStringLiteral("rxtime"), QStringLiteral("1")},
        {QStringLiteral("txtime"), QStringLiteral("1")},
        {QStringLiteral("mcstracker"), QStringLiteral("0")},
        {QStringLiteral("regennode"), QStringLiteral("0")},
        {QStringLiteral("gps"), QStringLiteral("0")},
        {QStringLiteral("errorlog"), QStringLiteral("0")},
        {QStringLiteral("logenable"), QStringLiteral("0")},
        {QStringLiteral("relay"), QStringLiteral("0")},
        {QStringLiteral("gatewaylog"), QStringLiteral("0")},
        {QStringLiteral("playnewmessage"), QStringLiteral("0")},
        {QStringLiteral("playnewpm"), QStringLiteral("0")},
        {QStringLiteral("playbeacon"), QStringLiteral("0")},
        {QStringLiteral("chkautoreply"), QStringLiteral("0")},
        {QStringLiteral("savepm"), QStringLiteral("1")},
        {QStringLiteral("mcstotx"), QStringLiteral("0")},
        {QStringLiteral("pop3enable"), QStringLiteral("0")},
    };
    return d;
}

QString lowerKey(const QString& key)
{
    return key.toLower();
}

} // namespace

QString iniPath()
{
    return app::path() + QStringLiteral("/setup.ini");
}

QString Setting(const QString& key, const QString& section)
{
    return INIread(iniPath(), section, key);
}

QString SettingDefault(const QString& key)
{
    return defaults().value(lowerKey(key));
}

QString SettingOrDefault(const QString& key, const QString& section)
{
    const QString v = Setting(key, section);
    return v.isEmpty() ? SettingDefault(key) : v;
}

void WriteSetting(const QString& key, const QString& value, const QString& section)
{
    // A password key never reaches the file in plain text, whoever writes it. A value already in the
    // protected form (a stored value written back) is kept as it is rather than protected twice.
    const bool protect = isPasswordKey(key) && !protect::isProtected(value);
    INIwrite(iniPath(), section, key, protect ? protect::Protect(value) : value);
}

bool SettingIs1(const QString& key, const QString& section)
{
    return Setting(key, section) == QLatin1String("1");
}

bool isPasswordKey(const QString& key)
{
    const QString k = lowerKey(key);
    return k == QLatin1String("password") || k == QLatin1String("pop3password") || k == QLatin1String("mcspassword");
}

QString ReadPassword(const QString& key, const QString& section)
{
    const QString stored = Setting(key, section);
    if (!stored.isEmpty() && !protect::isProtected(stored)) {
        // A password typed into the file by hand is used as it stands and stored protected from now on.
        // When that cannot be done (no key, a folder without write access) it still serves this read;
        // the next read tries again.
        try {
            WriteSetting(key, stored, section);
        } catch (const vb::VbError&) {
        }
    }
    return protect::Unprotect(stored);
}

void WritePassword(const QString& key, const QString& plain, const QString& section)
{
    WriteSetting(key, plain, section);
}

} // namespace core
