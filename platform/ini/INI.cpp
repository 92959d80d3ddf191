#include "INI.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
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
// The parse of one file's text.

struct Document {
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
    ++g_parses;
    auto doc = std::make_shared<Document>();
    doc->bytes = bytes;
    const QString text = QString::fromUtf8(bytes);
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
// last line that has none, so the writer finds the same headers and keys as the reader.
QString withCrLf(const QString& text)
{
    QString out;
    out.reserve(text.size() + text.size() / 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r')) {
            out += QLatin1String("\r\n");
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('\n')) {
            out += QLatin1String("\r\n");
        } else {
            out += c;
        }
    }
    if (!out.isEmpty() && !out.endsWith(QLatin1Char('\n')))
        out += QLatin1String("\r\n");
    return out;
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

} // namespace

QString INIread(const QString& path, const QString& section, const QString& key)
{
    if (const auto doc = batchDocument(path))
        return doc->first.value(lookupKey(section, key));
    const timespec before = coarseNow();
    const struct stat st = ensureFile(path);
    const auto doc = document(path, st, before);
    seenInBatch(path);
    return doc->first.value(lookupKey(section, key));
}

void INIwrite(const QString& path, const QString& section, const QString& key, const QString& value)
{
    static const QString crlf = QStringLiteral("\r\n");
    const QString sectionMark = QStringLiteral("\r\n[") + lowerSameLength(section) + QStringLiteral("]\r");
    const QString keyMark = QLatin1Char('\n') + lowerSameLength(key) + QLatin1Char('=');
    const timespec before = coarseNow();
    const struct stat st = ensureFile(path);

    const QString t = crlf + withCrLf(QString::fromUtf8(document(path, st, before)->bytes)); // T without the sentinel
    const QString l = lowerSameLength(t + QStringLiteral("[]"));

    QString out;
    const qsizetype p = l.indexOf(sectionMark);
    if (p >= 0) {
        const qsizetype s = l.indexOf(QLatin1Char('['), p + sectionMark.size());
        const qsizetype k = l.indexOf(keyMark, p);
        if (k < 0 || k > s) {
            // A new key becomes the first line of its section, right after the header's LF.
            qsizetype lf = t.indexOf(QLatin1Char('\n'), p + sectionMark.size() - 1);
            if (lf < 0)
                lf = t.size() - 1;
            out = t.left(lf + 1) + key + QLatin1Char('=') + value + crlf + t.mid(lf + 1);
        } else {
            // Replace the line in place: up to the LF in front of the key, then from the line's CR on.
            const qsizetype cr = t.indexOf(QLatin1Char('\r'), k);
            out = t.left(k + 1) + key + QLatin1Char('=') + value + (cr < 0 ? QString() : t.mid(cr));
        }
    } else {
        out = t + QStringLiteral("\r\n\r\n[") + section + QStringLiteral("]\r\n") + key + QLatin1Char('=') + value;
    }

    out.remove(0, 1);
    const QString three = QStringLiteral("\r\n\r\n\r\n");
    const QString two = QStringLiteral("\r\n\r\n");
    while (out.contains(three))
        out.replace(three, two);
    while (!out.isEmpty() && out.back().unicode() <= 13)
        out.chop(1);
    qsizetype first = 0;
    while (first < out.size() && out[first].unicode() <= 13)
        ++first;
    out.remove(0, first);

    QString error;
    bool ok = false;
    replaceFile(path, (out + crlf).toUtf8(), true, &error, &ok);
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

quint64 parseCount()
{
    return g_parses.load();
}

} // namespace ini
