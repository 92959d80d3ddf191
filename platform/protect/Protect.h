#pragma once
// Per-user protection of secrets stored in setup.ini: a secretbox whose key lives in a file that
// only this user can read (mode 0600, created on first use, under the user's configuration folder).
#include <QString>

namespace protect {

// The protected form of a password, as text ("" stays "").
QString Protect(const QString& plain);
// The password back from its protected form; a value that is not in the protected form is
// returned unchanged (a plain-text password typed into the file by hand).
// Throws vb::VbError when the key file cannot be read or the value was not protected with it.
QString Unprotect(const QString& stored);
bool isProtected(const QString& stored);

// The key file: <user config folder>/kestrune/secret.key.
QString keyFilePath();

} // namespace protect
