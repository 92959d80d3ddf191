#pragma once
// Reading and writing setup.ini in the program folder. Keys are named by their declarations in
// SettingKeys.h, which also give each key's section, its default and whether it is a password key.
#include <QString>

#include "SettingKeys.h"

namespace core {

QString iniPath(); // the program folder + "/setup.ini"

// The raw value (INIread), empty when missing.
QString Setting(const SettingKey& key);
// The value, or the key's default when it is missing or empty (keys without a default give "").
QString SettingOrDefault(const SettingKey& key);
// True when the key's value is exactly "1".
bool SettingIs1(const SettingKey& key);
// Stores the value (INIwrite); a password key is stored protected (see below).
void WriteSetting(const SettingKey& key, const QString& value);

// The password keys: stored protected, read back plain. A plain value found in the file is read
// unchanged and rewritten protected at that read.
QString ReadPassword(const SettingKey& key);

// The same by the key's name, for keys whose name is built at run time (the Ports section's com<n>)
// and for the callers not yet using the declarations. A declared key keeps its default and its
// password protection when it is named this way.
QString Setting(const QString& key, const QString& section = QStringLiteral("Default"));
QString SettingOrDefault(const QString& key, const QString& section = QStringLiteral("Default"));
// The default of a key ("" when it has none).
QString SettingDefault(const QString& key);
void WriteSetting(const QString& key, const QString& value, const QString& section = QStringLiteral("Default"));
bool SettingIs1(const QString& key, const QString& section = QStringLiteral("Default"));
bool isPasswordKey(const QString& key);
QString ReadPassword(const QString& key, const QString& section = QStringLiteral("Default"));
void WritePassword(const QString& key, const QString& plain, const QString& section = QStringLiteral("Default"));

} // namespace core
