#pragma once
// Reading and writing setup.ini in the program folder, the one default of every key that a reader
// converts, and the protected password keys.
#include <QString>

namespace core {

QString iniPath(); // the program folder + "/setup.ini"

// The raw value (INIread), empty when missing.
QString Setting(const QString& key, const QString& section = QStringLiteral("Default"));
// The value, or the key's default when it is missing or empty (keys without a default give "").
QString SettingOrDefault(const QString& key, const QString& section = QStringLiteral("Default"));
// The default of a key ("" when it has none).
QString SettingDefault(const QString& key);
// Stores the value (INIwrite); the password keys are stored protected (see below).
void WriteSetting(const QString& key, const QString& value, const QString& section = QStringLiteral("Default"));

// True when the key's value is exactly "1".
bool SettingIs1(const QString& key, const QString& section = QStringLiteral("Default"));

// The password keys (password, pop3password, MCSPASSWORD): stored protected, read back plain. A plain
// value found in the file is read unchanged and rewritten protected at that read.
bool isPasswordKey(const QString& key);
QString ReadPassword(const QString& key, const QString& section = QStringLiteral("Default"));
void WritePassword(const QString& key, const QString& plain, const QString& section = QStringLiteral("Default"));

} // namespace core
