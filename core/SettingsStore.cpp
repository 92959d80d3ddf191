#include "SettingsStore.h"

#include <QHash>
#include <QMutex>

#include "ini/INI.h"
#include "VbError.h"
#include "program/App.h"
#include "protect/Protect.h"

namespace core {

namespace {

void write(const QString& name, const QString& section, bool passwordKey, const QString& value)
{
    // A password key never reaches the file in plain text, whoever writes it. A value already in the
    // protected form (a stored value written back) is kept as it is rather than protected twice.
    const bool protect = passwordKey && !protect::isProtected(value);
    INIwrite(iniPath(), section, name, protect ? protect::Protect(value) : value);
}

QString readPassword(const QString& name, const QString& section)
{
    const QString stored = Setting(name, section);
    if (!stored.isEmpty() && !protect::isProtected(stored)) {
        // A password typed into the file by hand is used as it stands and stored protected from now on.
        // When that cannot be done (no key, a folder without write access) it still serves this read;
        // the next read tries again.
        try {
            write(name, section, true, stored);
        } catch (const vb::VbError&) {
        }
    }
    return protect::Unprotect(stored);
}

} // namespace

const SettingKey* findSettingKey(QStringView name)
{
    for (const SettingKey* k : keys::all)
        if (name.compare(QLatin1String(k->name), Qt::CaseInsensitive) == 0)
            return k;
    return nullptr;
}

QString iniPath()
{
    thread_local QString folder;
    thread_local QString path;
    const QString now = app::path();
    if (now != folder || path.isEmpty()) {
        folder = now;
        path = now + QStringLiteral("/setup.ini");
    }
    return path;
}

// ---- by declaration ------------------------------------------------------------------------------

namespace {

// A declared key's value as stored and as its readers take it, resolved once per revision of
// setup.ini (see ini::View): a received line reads a dozen settings, and each was a look-up by
// name.
struct Resolved {
    QString raw;
    QString orDefault;
    bool is1 = false;
};

Resolved resolved(const SettingKey& key)
{
    static QMutex lock; // the values serve every thread
    static quint64 revision = 0;
    static QHash<const SettingKey*, Resolved> values;
    const ini::View file = ini::view(iniPath());
    const QMutexLocker locked(&lock);
    if (file.revision() != revision) {
        values.clear();
        revision = file.revision();
    }
    auto it = values.find(&key);
    if (it == values.end()) {
        Resolved r;
        r.raw = file.value(key.sectionName(), key.key());
        r.orDefault = r.raw.isEmpty() ? key.defaultValue() : r.raw;
        r.is1 = r.raw == QLatin1String("1");
        it = values.insert(&key, std::move(r));
    }
    return *it;
}

} // namespace

QString Setting(const SettingKey& key)
{
    return resolved(key).raw;
}

QString SettingOrDefault(const SettingKey& key)
{
    return resolved(key).orDefault;
}

bool SettingIs1(const SettingKey& key)
{
    return resolved(key).is1;
}

void WriteSetting(const SettingKey& key, const QString& value)
{
    write(key.key(), key.sectionName(), key.kind == SettingKind::Password, value);
}

QString ReadPassword(const SettingKey& key)
{
    return readPassword(key.key(), key.sectionName());
}

// ---- by name -------------------------------------------------------------------------------------

QString Setting(const QString& key, const QString& section)
{
    return INIread(iniPath(), section, key);
}

QString SettingDefault(const QString& key)
{
    const SettingKey* k = findSettingKey(key);
    return k ? k->defaultValue() : QString();
}

QString SettingOrDefault(const QString& key, const QString& section)
{
    const QString v = Setting(key, section);
    return v.isEmpty() ? SettingDefault(key) : v;
}

void WriteSetting(const QString& key, const QString& value, const QString& section)
{
    write(key, section, isPasswordKey(key), value);
}

bool SettingIs1(const QString& key, const QString& section)
{
    return Setting(key, section) == QLatin1String("1");
}

bool isPasswordKey(const QString& key)
{
    const SettingKey* k = findSettingKey(key);
    return k && k->kind == SettingKind::Password;
}

QString ReadPassword(const QString& key, const QString& section)
{
    return readPassword(key, section);
}

void WritePassword(const QString& key, const QString& plain, const QString& section)
{
    WriteSetting(key, plain, section);
}

} // namespace core
