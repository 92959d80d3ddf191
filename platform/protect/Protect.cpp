#include "Protect.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <sodium.h>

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
    static const bool ok = sodium_init() >= 0;
    if (!ok)
        fail(QStringLiteral("The password protection library could not be started."));
}

// Reads the key, creating it on first use.
QByteArray key()
{
    initSodium();
    const QString path = keyFilePath();
    QFile f(path);
    if (!f.exists()) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QByteArray k(crypto_secretbox_KEYBYTES, '\0');
        randombytes_buf(k.data(), static_cast<size_t>(k.size()));
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            fail(QStringLiteral("The password key file %1 could not be created: %2").arg(path, f.errorString()));
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (f.write(k) != k.size() || !f.flush()) {
            f.close();
            f.remove();
            fail(QStringLiteral("The password key file %1 could not be written.").arg(path));
        }
        f.close();
        return k;
    }
    if (!f.open(QIODevice::ReadOnly))
        fail(QStringLiteral("The password key file %1 could not be read: %2").arg(path, f.errorString()));
    const QByteArray k = f.readAll();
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
    if (plain.isEmpty())
        return QString();
    const QByteArray k = key();
    const QByteArray msg = plain.toUtf8();
    QByteArray out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + msg.size(), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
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
    if (box.size() < overhead)
        fail(QStringLiteral("A stored password is damaged."));
    QByteArray msg(box.size() - overhead, '\0');
    const auto* nonce = reinterpret_cast<const unsigned char*>(box.constData());
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(msg.data()), nonce + crypto_secretbox_NONCEBYTES,
                                   static_cast<unsigned long long>(box.size() - crypto_secretbox_NONCEBYTES), nonce,
                                   reinterpret_cast<const unsigned char*>(k.constData())) != 0)
        fail(QStringLiteral("A stored password cannot be read with this user's key (%1); enter it again.").arg(keyFilePath()));
    return QString::fromUtf8(msg);
}

} // namespace protect
