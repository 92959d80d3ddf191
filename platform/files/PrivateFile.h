#pragma once
// Files that hold the station's own data (settings, database, logs): created readable and writable by
// the user only, whatever the umask; a file that already exists keeps the mode its owner gave it.
#include <QByteArray>
#include <QString>

#include "AxExport.h"

namespace files {

// Opens the file with the open(2) flags given (O_CREAT implied), creating it with mode 0600 when it is
// missing. Returns the descriptor, or -1 with errno set.
AX_API int openPrivate(const QString& path, int flags);

// Creates the file empty with mode 0600 when it is missing; leaves an existing file as it is, without
// opening it (it is looked at by its path only).
// False (errno set) when it could not be created.
AX_API bool createPrivate(const QString& path);

// Appends the bytes, creating the file with mode 0600 when it is missing. False when it failed.
AX_API bool appendPrivate(const QString& path, const QByteArray& bytes);

// Replaces the file's contents at once: the bytes go to a new file beside it, which is synced and then
// renamed over the old one, so a failed write loses nothing. The new file takes the old file's mode;
// a file that did not exist gets 0600 when privateNew is true, else the umask's default.
// False with a reason in *error when anything failed (the old file is then untouched).
AX_API bool replaceContents(const QString& path, const QByteArray& bytes, bool privateNew, QString* error);

} // namespace files
