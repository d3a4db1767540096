/*
 * Turns libssh host keys into the texts the tunnel shows and compares: a SHA256 fingerprint, a bit
 * length and a type name, plus the confirmation question built from them. The known-hosts store
 * reads its file line by line, lets libssh parse each line against the host's entry name, and
 * collects the distinct fingerprints of the keys that parse; nothing here writes the file. KeyBits
 * reads the size of RSA and DSA keys out of the exported public blob with two local wire-format
 * readers.
 */
#include "SSHKnownHosts.h"

#include "SSHLib.h"
#include "base/DataFolder.h"

#include <QFile>

namespace velmora {

namespace sshlib {

QString Fingerprint(ssh_key key) {
    unsigned char *hash = nullptr;
    size_t len = 0;
    // The hash buffer belongs to libssh and is released right after the fingerprint text is made
    // from it.
    if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &len) != SSH_OK)
        return QString();
    char *text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, len);
    ssh_clean_pubkey_hash(&hash);
    if (text == nullptr)
        return QString();
    QString result = QString::fromLatin1(text);
    ssh_string_free_char(text);
    return result;
}

namespace {

// Reads one SSH wire-format string (uint32 length, bytes) at pos; false past the end.
bool readWireString(const QByteArray &blob, qsizetype &pos, QByteArray &out) {
    if (pos + 4 > blob.size())
        return false;
    const auto *p = reinterpret_cast<const unsigned char *>(blob.constData() + pos);
    // The length is big-endian; comparing it against the bytes left after the prefix rejects a
    // length that runs past the blob without ever adding pos and len.
    const quint32 len = (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3];
    pos += 4;
    if (len > quint32(blob.size() - pos))
        return false;
    out = blob.mid(pos, len);
    pos += len;
    return true;
}

// Counts the significant bits of a big-endian mpint: leading zero bytes are skipped, the bytes
// after the first count 8 each, and the first byte adds up to its highest set bit. A 2048-bit
// modulus stored as 257 bytes starting 00 80 gives i = 1, 255 * 8 = 2040, plus 8 for 0x80, so
// 2048.
int mpintBits(const QByteArray &mpint) {
    qsizetype i = 0;
    while (i < mpint.size() && mpint[i] == 0)
        ++i;
    if (i == mpint.size())
        return 0;
    int bits = int(mpint.size() - i - 1) * 8;
    for (auto b = static_cast<unsigned char>(mpint[i]); b != 0; b >>= 1)
        ++bits;
    return bits;
}

} // namespace

int KeyBits(ssh_key key) {
    switch (ssh_key_type(key)) {
    case SSH_KEYTYPE_ED25519:
    case SSH_KEYTYPE_SK_ED25519:
        return 256;
    case SSH_KEYTYPE_ECDSA_P256:
    case SSH_KEYTYPE_SK_ECDSA:
        return 256;
    case SSH_KEYTYPE_ECDSA_P384:
        return 384;
    case SSH_KEYTYPE_ECDSA_P521:
        return 521;
    case SSH_KEYTYPE_RSA:
    case SSH_KEYTYPE_DSS: {
        // The public blob is: type name, then (RSA) e and n, or (DSA) p, q, g, y.
        char *b64 = nullptr;
        if (ssh_pki_export_pubkey_base64(key, &b64) != SSH_OK || b64 == nullptr)
            return 0;
        const QByteArray blob = QByteArray::fromBase64(QByteArray(b64));
        ssh_string_free_char(b64);
        qsizetype pos = 0;
        QByteArray part;
        if (!readWireString(blob, pos, part))
            return 0;
        // For RSA the exponent e comes before n and is skipped, so the mpint measured next is the
        // modulus; for DSA the first mpint after the name is p.
        if (ssh_key_type(key) == SSH_KEYTYPE_RSA && !readWireString(blob, pos, part))
            return 0;
        return readWireString(blob, pos, part) ? mpintBits(part) : 0;
    }
    default:
        return 0;
    }
}

QString KeyTypeName(ssh_key key) {
    const char *name = ssh_key_type_to_char(ssh_key_type(key));
    return name ? QString::fromLatin1(name) : QString();
}

QString ErrorText(ssh_session session, const QString &fallback) {
    const char *text = session ? ssh_get_error(session) : nullptr;
    if (text == nullptr || *text == '\0')
        return fallback;
    return QString::fromUtf8(text);
}

} // namespace sshlib

QString SSHHostKeyConfirmText(const TSSHHostKeyInfo &key) {
    return QStringLiteral("The authenticity of server can not be verified.\n"
                          "Fingerprint for the key received from server: %1.\n"
                          "Key length: %2 bits.\n"
                          "Are you sure you want to continue connecting?")
        .arg(key.Fingerprint)
        .arg(key.Bits);
}

QString TSSHKnownHosts::DefaultFileName() {
    return DataFolder(QStringLiteral("Velmora")) + QStringLiteral("known_hosts");
}

QString TSSHKnownHosts::EntryName(const QString &host, int port) {
    const QString lower = host.toLower();
    // Port 0 is treated like 22, so an unset port and the default one share the bare host name.
    if (port == 0 || port == 22)
        return lower;
    return QStringLiteral("[%1]:%2").arg(lower).arg(port);
}

QStringList TSSHKnownHosts::StoredFingerprints(const QString &host, int port) const {
    QStringList result;
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly))
        return result;
    const QByteArray name = EntryName(host, port).toUtf8();
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        // Marker lines starting with '@' are skipped, so their keys never count as stored.
        if (line.isEmpty() || line.startsWith('#') || line.startsWith('@'))
            continue;
        ssh_knownhosts_entry *entry = nullptr;
        if (ssh_known_hosts_parse_line(name.constData(), line.constData(), &entry) == SSH_OK &&
            entry != nullptr) {
            const QString fp = sshlib::Fingerprint(entry->publickey);
            if (!fp.isEmpty() && !result.contains(fp))
                result.append(fp);
        }
        ssh_knownhosts_entry_free(entry);
    }
    return result;
}

} // namespace velmora
