#include "INI.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QStringDecoder>
#include <QSet>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "VbError.h"
#include "files/PrivateFile.h"

namespace {

// Lower case that keeps every character in its place, so positions in the copy match the original.
QString lowerSameLength(QStringView s)
{
    QString out = s.toString();
    for (QChar& c : out)
        c = c.toLower();
    return out;
}

[[noreturn]] void raiseErrno(const QString& path, int number)
{
    int vbNumber = vb::errPathFileAccess;
    switch (number) {
    case EACCES:
    case EPERM:
    case EROFS: vbNumber = vb::errPermissionDenied; break;
    case ENOENT:
    case ENOTDIR: vbNumber = vb::errPathNotFound; break;
    case EIO: vbNumber = vb::errDeviceIO; break;
    case ENOSPC:
    case EDQUOT: vbNumber = vb::errDiskFull; break;
    default: break;
    }
    throw vb::VbError(vbNumber, QString(), path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(number)));
}

QByteArray readBytes(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        raiseErrno(path, errno);
    QByteArray bytes;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int number = errno;
            ::close(fd);
            raiseErrno(path, number);
        }
        break;
    }
    ::close(fd);
    return bytes;
}

// ---------------------------------------------------------------------------------------------
// Text of the file's bytes. A line is read as UTF-8 when its bytes are valid UTF-8 (every value this
// program writes), otherwise as Windows-1252, the code page the Windows program wrote its settings in.

// Windows-1252's characters for the bytes 0x80..0x9F; the rest of the code page is Latin-1. The five
// bytes the code page leaves unassigned stand for the control characters of the same number.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The text of bytes when they are valid UTF-8 (a byte-order mark kept as a character); null otherwise.
std::optional<QString> validUtf8(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = utf8(bytes);
    if (utf8.hasError())
        return std::nullopt;
    return text;
}

QString decodeLine(QByteArrayView bytes)
{
    if (auto text = validUtf8(bytes))
        return *text;
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        text[i] = b >= 0x80 && b < 0xA0 ? QChar(kCp1252High[b - 0x80]) : QChar(b);
    }
    return text;
}

// The whole file's text, each line decoded on its own and the line ends kept.
QString decodeFile(const QByteArray& bytes)
{
    if (auto text = validUtf8(bytes))
        return *text;
    QString text;
    text.reserve(bytes.size());
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = start;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        text += decodeLine(QByteArrayView(bytes).sliced(start, end - start));
        for (start = end; start < bytes.size() && (bytes[start] == '\r' || bytes[start] == '\n'); ++start)
            text += QLatin1Char(bytes[start]);
    }
    return text;
}

// ---------------------------------------------------------------------------------------------
// The parse of one file's text.

struct Document {
    quint64 revision = 0; // the parse's number: each parse has its own
    QByteArray bytes;
    ini::Sections sections;
    // First value of each key: lower-case section name + LF + lower-case key -> value.
    QHash<QString, QString> first;
};

std::atomic<quint64> g_parses{0};

QString lookupKey(QStringView section, QStringView key)
{
    return lowerSameLength(section) + QLatin1Char('\n') + lowerSameLength(key);
}

std::shared_ptr<const Document> parse(const QByteArray& bytes)
{
    auto doc = std::make_shared<Document>();
    doc->revision = ++g_parses;
    doc->bytes = bytes;
    const QString text = decodeFile(bytes);
    qsizetype current = -1;
    QString currentLower;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != QLatin1Char('\r') && text[end] != QLatin1Char('\n'))
            ++end;
        const QStringView line = QStringView(text).mid(start, end - start);
        // Next line: CR LF, CR or LF ends a line.
        start = end;
        if (start < text.size() && text[start] == QLatin1Char('\r'))
            ++start;
        if (start < text.size() && text[start] == QLatin1Char('\n'))
            ++start;

        if (line.contains(QLatin1Char('['))) {
            // Only a line that is exactly "[name]" is a header; any other line with "[" ends the section.
            current = -1;
            if (line.size() >= 2 && line.front() == QLatin1Char('[') && line.back() == QLatin1Char(']')) {
                doc->sections.append(ini::Section{line.mid(1, line.size() - 2).toString(), {}});
                current = doc->sections.size() - 1;
                currentLower = lowerSameLength(doc->sections.last().name);
            }
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (current < 0 || eq < 0)
            continue;
        const QString key = line.left(eq).toString();
        const QString value = line.mid(eq + 1).toString();
        doc->sections[current].values.append({key, value});
        const QString lookup = currentLower + QLatin1Char('\n') + lowerSameLength(key);
        if (!doc->first.contains(lookup))
            doc->first.insert(lookup, value);
    }
    return doc;
}

// ---------------------------------------------------------------------------------------------
// The parse cache. An entry is reused while stat shows the same file unchanged. A file changed so
// recently that a further change could carry the same times (timestamps have a coarse tick, and a
// network file system stamps with its own clock) is read again at every use and its parse reused only
// while its bytes are the same.

struct FileKey {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    timespec mtime{};
    timespec ctime{};

    bool operator==(const FileKey& o) const
    {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec
            && mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

FileKey keyOf(const struct stat& st)
{
    return FileKey{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

struct CacheEntry {
    FileKey key;
    bool settled = false;
    std::shared_ptr<const Document> doc;
};

QMutex g_cacheLock;
QHash<QString, CacheEntry>& cache()
{
    static QHash<QString, CacheEntry> c;
    return c;
}

timespec coarseNow()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now;
}

std::atomic<qint64> g_settleMarginNs{1000000000};

qint64 nanoseconds(const timespec& t)
{
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// True when the file's last change lies safely before `before` (taken before the file was stat'ed).
bool settledBefore(const struct stat& st, const timespec& before)
{
    return nanoseconds(st.st_ctim) + g_settleMarginNs.load() < nanoseconds(before);
}

void remember(const QString& path, const struct stat& st, const timespec& before, std::shared_ptr<const Document> doc)
{
    CacheEntry& e = cache()[path];
    e.key = keyOf(st);
    e.settled = settledBefore(st, before);
    e.doc = std::move(doc);
}

// The parse of the file as it is now; st is its stat, taken after `before`.
std::shared_ptr<const Document> document(const QString& path, const struct stat& st, const timespec& before)
{
    QMutexLocker lock(&g_cacheLock);
    const auto it = cache().constFind(path);
    if (it != cache().constEnd() && it->settled && it->key == keyOf(st))
        return it->doc;
    const QByteArray bytes = readBytes(path);
    std::shared_ptr<const Document> doc =
        it != cache().constEnd() && it->doc && it->doc->bytes == bytes ? it->doc : parse(bytes);
    remember(path, st, before, doc);
    return doc;
}

// Creates the file when it is missing and makes it a file its owner can read and write, as both
// routines do at every call. Returns its stat.
struct stat ensureFile(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::stat(native.constData(), &st) != 0) {
        if (errno != ENOENT || !files::createPrivate(path) || ::stat(native.constData(), &st) != 0)
            raiseErrno(path, errno);
    }
    if ((st.st_mode & (S_IRUSR | S_IWUSR)) != (S_IRUSR | S_IWUSR)) {
        ::chmod(native.constData(), (st.st_mode & 07777) | S_IRUSR | S_IWUSR);
        ::stat(native.constData(), &st);
    }
    return st;
}

// The parse for a reader that neither creates nor changes the file; null when it cannot be read.
std::shared_ptr<const Document> readOnlyDocument(const QString& path)
{
    const timespec before = coarseNow();
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return nullptr;
    try {
        return document(path, st, before);
    } catch (const vb::VbError&) {
        return nullptr;
    }
}

// Replaces the file and keeps the parse of what was written.
void replaceFile(const QString& path, const QByteArray& bytes, bool privateNew, QString* error, bool* ok)
{
    const timespec before = coarseNow();
    *ok = files::replaceContents(path, bytes, privateNew, error);
    QMutexLocker lock(&g_cacheLock);
    struct stat st;
    if (*ok && ::stat(QFile::encodeName(path).constData(), &st) == 0)
        remember(path, st, before, parse(bytes));
    else
        cache().remove(path);
}

// CR LF for every line end the reader knows (a lone CR or LF, as a hand edit may leave) and after a
// last line that has none, so the writer finds the same headers and keys as the reader. The lines
// themselves keep their bytes.
QByteArray withCrLf(const QByteArray& bytes)
{
    QByteArray out;
    out.reserve(bytes.size() + bytes.size() / 16 + 2);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    if (!out.isEmpty() && !out.endsWith('\n'))
        out += "\r\n";
    return out;
}

// Where a write goes in T (the file's bytes with CR LF line ends and CR LF in front), found line by
// line on each line's text as the reader decodes it: the CR in front of the section's header line
// (-1 when the section is missing), the LF that ends that line, and the LF in front of the key's line
// when it comes before the next line containing "[" or is that line (-1 otherwise).
struct WritePlace {
    qsizetype header = -1;
    qsizetype headerEnd = -1;
    qsizetype keyLine = -1;
};

WritePlace findWritePlace(const QByteArray& t, const QString& section, const QString& key)
{
    const QString header = QLatin1Char('[') + lowerSameLength(section) + QLatin1Char(']');
    const QString keyStart = lowerSameLength(key) + QLatin1Char('=');
    WritePlace place;
    for (qsizetype start = 2; start < t.size();) {
        const qsizetype end = t.indexOf('\r', start);
        const QByteArrayView line = QByteArrayView(t).sliced(start, end - start);
        if (place.header < 0) {
            if (line.startsWith('[') && line.endsWith(']') && lowerSameLength(decodeLine(line)) == header) {
                place.header = start - 2;
                place.headerEnd = end + 1;
            }
        } else {
            if (line.contains('=') && lowerSameLength(decodeLine(line)).startsWith(keyStart)) {
                place.keyLine = start - 1;
                break;
            }
            if (line.contains('['))
                break;
        }
        start = end + 2;
    }
    return place;
}

bool isLineBreakOrControl(char c)
{
    return static_cast<unsigned char>(c) <= 13;
}

// The files looked at during the current batch of this thread (ini::ReadBatch).
thread_local int t_batchDepth = 0;
thread_local QSet<QString>* t_batchSeen = nullptr;

// The parse kept for a file already looked at in the current batch; null otherwise.
std::shared_ptr<const Document> batchDocument(const QString& path)
{
    if (t_batchDepth == 0 || !t_batchSeen || !t_batchSeen->contains(path))
        return nullptr;
    QMutexLocker lock(&g_cacheLock);
    const auto it = cache().constFind(path);
    return it != cache().constEnd() ? it->doc : nullptr;
}

void seenInBatch(const QString& path)
{
    if (t_batchDepth > 0 && t_batchSeen)
        t_batchSeen->insert(path);
}

// The parse INIread reads from: the one kept in the batch, or the file's as it is now.
std::shared_ptr<const Document> readDocument(const QString& path)
{
    if (auto doc = batchDocument(path))
        return doc;
    const timespec before = coarseNow();
    const struct stat st = ensureFile(path);
    auto doc = document(path, st, before);
    seenInBatch(path);
    return doc;
}

} // namespace

QString INIread(const QString& path, const QString& section, const QString& key)
{
    return readDocument(path)->first.value(lookupKey(section, key));
}

void INIwrite(const QString& path, const QString& section, const QString& key, const QString& value)
{
    // Only the key's own line changes; every other line keeps its bytes. The line is written as UTF-8.
    const QByteArray line = (key + QLatin1Char('=') + value).toUtf8();
    const timespec before = coarseNow();
    const struct stat st = ensureFile(path);

    const QByteArray t = "\r\n" + withCrLf(document(path, st, before)->bytes);
    const WritePlace place = findWritePlace(t, section, key);

    QByteArray out;
    if (place.header < 0) {
        out = t + "\r\n\r\n[" + section.toUtf8() + "]\r\n" + line;
    } else if (place.keyLine < 0) {
        // A new key becomes the first line of its section, right after the header's LF.
        out = t.left(place.headerEnd + 1) + line + "\r\n" + t.mid(place.headerEnd + 1);
    } else {
        // Replace the line in place: up to the LF in front of the key, then from the line's CR on.
        out = t.left(place.keyLine + 1) + line + t.mid(t.indexOf('\r', place.keyLine));
    }

    out.remove(0, 1);
    while (out.contains("\r\n\r\n\r\n"))
        out.replace("\r\n\r\n\r\n", "\r\n\r\n");
    while (!out.isEmpty() && isLineBreakOrControl(out.back()))
        out.chop(1);
    qsizetype first = 0;
    while (first < out.size() && isLineBreakOrControl(out[first]))
        ++first;
    out.remove(0, first);

    QString error;
    bool ok = false;
    replaceFile(path, out + "\r\n", true, &error, &ok);
    if (!ok)
        throw vb::VbError(vb::errPathFileAccess, QString(), error);
}

namespace ini {

QString Section::value(const QString& key) const
{
    const QString lower = lowerSameLength(key);
    for (const auto& kv : values)
        if (kv.first.size() == lower.size() && lowerSameLength(kv.first) == lower)
            return kv.second;
    return QString();
}

QString lookup(const QString& path, const QString& section, const QString& key)
{
    const auto doc = readOnlyDocument(path);
    return doc ? doc->first.value(lookupKey(section, key)) : QString();
}

Sections readSections(const QString& path)
{
    const auto doc = readOnlyDocument(path);
    return doc ? doc->sections : Sections();
}

QString formatSections(const Sections& sections, QStringView lineEnd)
{
    QString out;
    for (const Section& s : sections) {
        if (!out.isEmpty())
            out += lineEnd;
        out += QLatin1Char('[') + s.name + QLatin1Char(']');
        out += lineEnd;
        for (const auto& kv : s.values) {
            out += kv.first + QLatin1Char('=') + kv.second;
            out += lineEnd;
        }
    }
    return out;
}

bool writeSections(const QString& path, const Sections& sections, QStringView lineEnd, QString* error)
{
    bool ok = false;
    replaceFile(path, formatSections(sections, lineEnd).toUtf8(), false, error, &ok);
    return ok;
}

ReadBatch::ReadBatch()
{
    if (t_batchDepth++ == 0) {
        delete t_batchSeen;
        t_batchSeen = new QSet<QString>;
    }
}

ReadBatch::~ReadBatch()
{
    if (--t_batchDepth == 0) {
        delete t_batchSeen;
        t_batchSeen = nullptr;
    }
}

void setSettleMargin(qint64 nanoseconds)
{
    g_settleMarginNs = nanoseconds;
}

QString View::value(const QString& section, const QString& key) const
{
    return static_cast<const Document*>(m_doc.get())->first.value(lookupKey(section, key));
}

View view(const QString& path)
{
    View v;
    auto doc = readDocument(path);
    v.m_revision = doc->revision;
    v.m_doc = std::move(doc);
    return v;
}

quint64 parseCount()
{
    return g_parses.load();
}

} // namespace ini
