#include "INI.h"

#include <QFile>
#include <QFileDevice>
#include <QSaveFile>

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
    QFile f(path);
    if (!f.exists()) {
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
            raiseFileError(f);
        f.close();
    }
    const QFileDevice::Permissions want = f.permissions() | QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (f.permissions() != want)
        f.setPermissions(want);
}

QString readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        raiseFileError(f);
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        raiseFileError(f);
    return QString::fromUtf8(bytes);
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
        const QString line = text.mid(start, end - start);
        // Next line: CR LF, CR or LF ends a line.
        start = end;
        if (start < text.size() && text[start] == QLatin1Char('\r'))
            ++start;
        if (start < text.size() && text[start] == QLatin1Char('\n'))
            ++start;

        const QString lower = lowerSameLength(line);
        const bool hasBracket = lower.contains(QLatin1Char('['));
        if (hasBracket)
            inSection = false;
        if (lower == marker)
            inSection = true;
        if (hasBracket || !inSection)
            continue;
        if (lower.startsWith(keyMark))
            return line.mid(keyMark.size());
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
