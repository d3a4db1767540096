#include "PasswordScrambler.h"

#include "base/Exception.h"
#include "base/settings/Registry.h"

#include <QSettings>

#include <nettle/des.h>
#include <nettle/md5.h>

#include <QByteArray>

namespace velmora {

namespace {

// The setting "ScramblePassphrase" under Software\Halvorn\Velmora, else the program's own;
// read once, on first use.
QString &passphrase() {
    static QString value = [] {
        QString configured;
        if (auto settings = OpenRegKey(QStringLiteral("Software\\Halvorn\\Velmora")))
            configured = settings->value(QStringLiteral("ScramblePassphrase")).toString();
        return configured.isEmpty() ? QStringLiteral("Hv5#k") : configured;
    }();
    return value;
}

// DES key: the first 8 upper-case hex digits of the MD5 of the passphrase's first n bytes of
// UTF-16LE (n = its length in characters), each digit's byte.
des_ctx makeKey() {
    const QString &p = passphrase();
    QByteArray utf16(reinterpret_cast<const char *>(p.utf16()), p.size() * 2);
    // QString holds UTF-16 in host order; the digest is defined over little-endian bytes.
    if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN)
        for (int i = 0; i + 1 < utf16.size(); i += 2)
            std::swap(utf16[i], utf16[i + 1]);
    md5_ctx md5;
    md5_init(&md5);
    md5_update(&md5, size_t(p.size()), reinterpret_cast<const uint8_t *>(utf16.constData()));
    uint8_t digest[MD5_DIGEST_SIZE];
    md5_digest(&md5, MD5_DIGEST_SIZE, digest);
    const QByteArray hex =
        QByteArray(reinterpret_cast<const char *>(digest), MD5_DIGEST_SIZE).toHex().toUpper();
    des_ctx ctx;
    des_set_key(&ctx, reinterpret_cast<const uint8_t *>(hex.constData())); // weak keys allowed
    return ctx;
}

} // namespace

QString ScramblePassphrase() {
    return passphrase();
}

void SetScramblePassphrase(const QString &value) {
    passphrase() = value;
}

QString EncryptPassword(const QString &plain) {
    if (!plain.isEmpty() && plain.back() == QChar(0))
        throw EVelmora(QStringLiteral("Error: the last char is NULL char."));
    QByteArray data;
    data.reserve(plain.size() + 8);
    for (QChar c : plain) {
        // One byte per character: a character beyond Latin-1 would come back as another one.
        if (c.unicode() > 0xFF)
            throw EVelmora(
                QStringLiteral("Error: the password holds characters that can not be stored."));
        data.append(char(c.unicode()));
    }
    while (data.size() % 8 != 0)
        data.append('\0');
    des_ctx ctx = makeKey();
    QByteArray out(data.size(), '\0');
    des_encrypt(&ctx, size_t(data.size()), reinterpret_cast<uint8_t *>(out.data()),
                reinterpret_cast<const uint8_t *>(data.constData()));
    return QString::fromLatin1(out.toHex());
}

QString DecryptPassword(const QString &hex) {
    for (QChar c : hex) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f')))
            throw EVelmora(QStringLiteral("Error: not a Hex String"));
    }
    QByteArray data = QByteArray::fromHex(hex.left(hex.size() / 2 * 2).toLatin1());
    data.truncate(data.size() / 8 * 8);
    des_ctx ctx = makeKey();
    QByteArray out(data.size(), '\0');
    des_decrypt(&ctx, size_t(data.size()), reinterpret_cast<uint8_t *>(out.data()),
                reinterpret_cast<const uint8_t *>(data.constData()));
    while (!out.isEmpty() && out.back() == '\0')
        out.chop(1);
    return QString::fromLatin1(out);
}

} // namespace velmora
