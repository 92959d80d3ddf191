/*
 * Turns a password into prefixed Base64 text and back with libsodium's authenticated secretbox.
 * Both directions get the key from key(), which starts the library, creates a missing key file and
 * otherwise reads it anew at each call. The encoded bytes are the nonce, the authentication tag
 * and the ciphertext, in the order the decoding relies on. Failures found here leave through
 * fail(), which throws.
 */
#include "Protect.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include "VbError.h"

namespace protect {

namespace {

const QString prefix = QStringLiteral("kpw1:");

[[noreturn]] void fail(const QString& why)
{
    throw vb::VbError(vb::errPermissionDenied, why, QStringLiteral("protect"));
}

void initSodium()
{
    // sodium_init returns 1 when the library is already running, so only a negative result is a
    // failure.
    static const bool ok = sodium_init() >= 0;
    if (!ok)
        fail(QStringLiteral("The password protection library could not be started."));
}

// Reads the key, creating it on first use. Like ssh with a private key, a key file that other users
// can read or write is refused rather than used: the passwords it protects may already be known.
QByteArray key()
{
    initSodium();
    const QString path = keyFilePath();
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (::stat(native.constData(), &st) != 0) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QByteArray k(crypto_secretbox_KEYBYTES, '\0');
        randombytes_buf(k.data(), static_cast<size_t>(k.size()));
        // Created with its final mode, so the key is never readable by others, not even for a moment.
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
        if (fd < 0)
            fail(QStringLiteral("The password key file %1 could not be created: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        // The umask can narrow the mode given to open; fchmod sets exactly 0600. A short write
        // counts as failure, and fsync comes before the key protects anything.
        const bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && ::write(fd, k.constData(), static_cast<size_t>(k.size())) == k.size()
            && ::fsync(fd) == 0;
        // close comes first in the condition so that it runs even after a failed step. A partial
        // file left behind would be refused as damaged by the next call.
        if (::close(fd) != 0 || !ok) {
            ::unlink(native.constData());
            fail(QStringLiteral("The password key file %1 could not be written.").arg(path));
        }
        return k;
    }
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        fail(QStringLiteral("The password key file %1 is accessible by other users (mode %2) and is not used. "
                            "Make it readable by you only (chmod 600 %1).")
                 .arg(path, QString::number(st.st_mode & 0777, 8).rightJustified(4, QLatin1Char('0'))));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        fail(QStringLiteral("The password key file %1 could not be read: %2").arg(path, f.errorString()));
    const QByteArray k = f.readAll();
    // The file is the bare key, so only its length can be checked here; a wrong key of the right
    // length shows up when Unprotect fails.
    if (k.size() != static_cast<int>(crypto_secretbox_KEYBYTES))
        fail(QStringLiteral("The password key file %1 is damaged.").arg(path));
    return k;
}

} // namespace

QString keyFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/kestrune/secret.key");
}

bool isProtected(const QString& stored)
{
    return stored.startsWith(prefix);
}

QString Protect(const QString& plain)
{
    // Returns before key(), so an empty password creates no key file.
    if (plain.isEmpty())
        return QString();
    const QByteArray k = key();
    const QByteArray msg = plain.toUtf8();
    // An 8-byte password takes 24 + 16 + 8 = 48 bytes, which is 64 Base64 characters, or 69 with
    // the prefix.
    QByteArray out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + msg.size(), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    // A nonce must not repeat under one key. Protecting the same password twice therefore gives
    // different texts, which cannot be compared.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(msg.constData()),
                          static_cast<unsigned long long>(msg.size()), nonce,
                          reinterpret_cast<const unsigned char*>(k.constData()));
    return prefix + QString::fromLatin1(out.toBase64());
}

QString Unprotect(const QString& stored)
{
    if (!isProtected(stored))
        return stored;
    const QByteArray k = key();
    const QByteArray box = QByteArray::fromBase64(stored.mid(prefix.size()).toLatin1());
    const int overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // Keeps the message size below from going negative; exactly the overhead is an empty message.
    if (box.size() < overhead)
        fail(QStringLiteral("A stored password is damaged."));
    QByteArray msg(box.size() - overhead, '\0');
    const auto* nonce = reinterpret_cast<const unsigned char*>(box.constData());
    // The tag is verified before decryption, so a changed text or another key fails here instead
    // of yielding garbage.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(msg.data()), nonce + crypto_secretbox_NONCEBYTES,
                                   static_cast<unsigned long long>(box.size() - crypto_secretbox_NONCEBYTES), nonce,
                                   reinterpret_cast<const unsigned char*>(k.constData())) != 0)
        fail(QStringLiteral("A stored password cannot be read with this user's key (%1); enter it again.").arg(keyFilePath()));
    return QString::fromUtf8(msg);
}

} // namespace protect
