#pragma once
// The settings file: INIread and INIwrite are the only way anything touches setup.ini.
// No cache: every read scans the file, every write rewrites it whole.
#include <QString>

// The value of the first matching key line of the section, or empty text when the file, the section
// or the key is missing. Creates an empty file when it is missing. Throws vb::VbError on I/O failure.
QString INIread(const QString& path, const QString& section, const QString& key);

// Stores the value, replacing the key's line in place or adding it as the first line of its section
// (a missing section is appended at the end). Throws vb::VbError on I/O failure.
void INIwrite(const QString& path, const QString& section, const QString& key, const QString& value);
