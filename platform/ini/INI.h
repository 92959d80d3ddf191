#pragma once
// Sectioned text files: setup.ini through INIread and INIwrite, and the same parser for the other
// files of this kind (the control registry, saved property bags, the port names).
//
// Lines end with CR LF, CR or LF. A line that is exactly "[" + name + "]" (no blanks) starts a section
// of that name (names compared without regard to case); any other line containing "[" ends the
// section it stands in. A key line is key "=" value; the key is matched without regard to case and
// the value kept as it stands. A repeated header continues its section; the first matching line wins.
// A line is read as UTF-8 when its bytes are valid UTF-8, otherwise as Windows-1252 (the code page of
// files written by the Windows program); INIwrite writes its line as UTF-8 and every other line back
// with the bytes it had.
//
// Every read sees the file as it is on disk at that moment: a parse is kept per file and reused only
// while the file's device, inode, size, modification and change times are the same (and, for a file
// changed in the last moments, while its bytes are the same), so a hand edit is seen at the next read.
#include <QList>
#include <QPair>
#include <QString>

#include <memory>

#include "AxExport.h"

// The value of the first matching key line of the section, or empty text when the file, the section
// or the key is missing. Creates an empty file (mode 0600) when it is missing and makes it readable
// and writable by its owner. Throws vb::VbError on I/O failure.
AX_API QString INIread(const QString& path, const QString& section, const QString& key);

// Stores the value, replacing the key's line in place or adding it as the first line of its section
// (a missing section is appended at the end). The file is replaced whole through a new file renamed
// over it, keeping its mode (0600 when it is new). Throws vb::VbError on I/O failure.
AX_API void INIwrite(const QString& path, const QString& section, const QString& key, const QString& value);

namespace ini {

// One section of a file, its key lines in file order (key as written, value after the first "=").
struct Section {
    QString name;
    QList<QPair<QString, QString>> values;

    // The first value of the key (compared without regard to case); empty text when missing.
    AX_API QString value(const QString& key) const;
};
using Sections = QList<Section>;

// The value of a key as INIread finds it, without creating or changing the file; empty text when
// the file cannot be read.
AX_API QString lookup(const QString& path, const QString& section, const QString& key);

// Every section of the file in file order (a repeated header gives a second entry of that name);
// empty when the file is missing or cannot be read.
AX_API Sections readSections(const QString& path);

// The file's text for the sections: each header, its key lines, a blank line between sections.
AX_API QString formatSections(const Sections& sections, QStringView lineEnd);

// Replaces the file whole with the sections (formatSections, UTF-8), keeping an existing file's mode
// (new files take the umask's default). False with a reason in *error on failure.
AX_API bool writeSections(const QString& path, const Sections& sections, QStringView lineEnd, QString* error);

// A file changed less than this long ago (default one second) is compared byte for byte at each read
// even when stat shows no change. Tests shorten it to reach the stat-only path quickly.
AX_API void setSettleMargin(qint64 nanoseconds);

// While a batch lives on this thread, a file already looked at during the batch is taken as
// unchanged: its parse is reused without asking the file system again (a received line reads several
// settings; one look at setup.ini serves them all). Writes through this reader are seen at once;
// a change by another program is seen at the first read after the batch. Batches nest.
class AX_API ReadBatch {
public:
    ReadBatch();
    ~ReadBatch();
    ReadBatch(const ReadBatch&) = delete;
    ReadBatch& operator=(const ReadBatch&) = delete;
};

// A file's parse as INIread sees it at this moment. Its revision is the same number for as long as
// the file holds the same text, and another one after any change (a write through this reader, or
// by another program, seen as INIread sees it); a reader can keep what it resolved from the file
// for as long as the revision stays. Like INIread it creates a missing file and throws vb::VbError
// on I/O failure.
class AX_API View {
public:
    quint64 revision() const { return m_revision; }
    // The value of the first matching key line of the section, as INIread gives it.
    QString value(const QString& section, const QString& key) const;

private:
    friend View view(const QString& path);
    std::shared_ptr<const void> m_doc;
    quint64 m_revision = 0;
};
AX_API View view(const QString& path);

// How many times a file's text has been parsed since the program started (for measurements).
AX_API quint64 parseCount();

} // namespace ini
