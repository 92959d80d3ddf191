#include "INI.h"

#include <QFile>
#include <QFileDevice>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "VbError.h"

namespace {

// Lower case that keeps every character in its place, so positions in the copy match the original.
QString lowerSameLength(const QString& s)
{
    QString out = s;
    for (QChar& c : out)
        c = c.toLower();
    return out;
}

[[noreturn]] void raiseFileError(const QFile& f)
{
    int number = vb::errPathFileAccess;
    switch (f.error()) {
    case QFileDevice::PermissionsError: number = vb::errPermissionDenied; break;
    case QFileDevice::OpenError:
        number = f.exists() ? vb::errPermissionDenied : vb::errPathNotFound;
        break;
    case QFileDevice::ResizeError:
    case QFileDevice::WriteError: number = vb::errDeviceIO; break;
    default: break;
    }
    throw vb::VbError(number, QString(), f.fileName() + QStringLiteral(": ") + f.errorString());
}

// Creates the file when it is missing and makes it an ordinary file the user can read and write.
void ensureFile(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::stat(native.constData(), &st) == 0) {
        if ((st.st_mode & (S_IRUSR | S_IWUSR)) != (S_IRUSR | S_IWUSR))
            ::chmod(native.constData(), (st.st_mode & 07777) | S_IRUSR | S_IWUSR);
        return;
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        raiseFileError(f);
    f.close();
}

QString readAll(const QString& path)
{
    // Plain system calls: this runs several times for every received line.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        raiseFileError(f);
    }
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
            ::close(fd);
            throw vb::VbError(vb::errDeviceIO, QString(), path + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(errno)));
        }
        break;
    }
    ::close(fd);
    return QString::fromUtf8(bytes);
}

} // namespace

namespace {

// Compares a line with a lower-case text, lowering the line's characters one by one (no copies).
bool equalsLower(QStringView line, QStringView lower)
{
    if (line.size() != lower.size())
        return false;
    for (qsizetype i = 0; i < line.size(); ++i)
        if (line[i].toLower() != lower[i])
            return false;
    return true;
}

bool startsWithLower(QStringView line, QStringView lower)
{
    return line.size() >= lower.size() && equalsLower(line.left(lower.size()), lower);
}

} // namespace

QString INIread(const QString& path, const QString& section, const QString& key)
{
    const QString marker = QLatin1Char('[') + lowerSameLength(section) + QLatin1Char(']');
    const QString keyMark = lowerSameLength(key) + QLatin1Char('=');
    ensureFile(path);
    const QString text = readAll(path);

    bool inSection = false;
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

        const bool hasBracket = line.contains(QLatin1Char('['));
        if (hasBracket) {
            inSection = equalsLower(line, marker);
            continue;
        }
        if (inSection && startsWithLower(line, keyMark))
            return line.mid(keyMark.size()).toString();
    }
    return QString();
}

void INIwrite(const QString& path, const QString& section, const QString& key, const QString& value)
{
    static const QString crlf = QStringLiteral("\r\n");
    const QString sectionMark = QStringLiteral("\r\n[") + lowerSameLength(section) + QStringLiteral("]\r");
    const QString keyMark = QLatin1Char('\n') + lowerSameLength(key) + QLatin1Char('=');
    ensureFile(path);

    const QString t = crlf + readAll(path);     // T without the sentinel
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

    // Written to a temporary file and renamed over the old one, so a failed write loses nothing.
    QSaveFile f(path);
    const QByteArray bytes = (out + crlf).toUtf8();
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw vb::VbError(vb::errPathFileAccess, QString(), path + QStringLiteral(": ") + f.errorString());
}
