// The store of SSH host keys the user has accepted, and the question asked about a new one.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace velmora {

// A host key the server presented that the store does not know yet.
struct TSSHHostKeyInfo {
    QString Host;
    int Port = 22;
    // "ssh-ed25519", "ssh-rsa", ...
    QString KeyType;
    // "SHA256:" followed by the unpadded base64 digest, as OpenSSH shows it.
    QString Fingerprint;
    int Bits = 0;
};

// The confirmation text shown for an unknown key: "The authenticity of server can not be
// verified." with the fingerprint and key length, asking whether to continue.
QString SSHHostKeyConfirmText(const TSSHHostKeyInfo &key);

// Asks the user whether to trust an unknown host key; true stores the key and goes on. Called on
// the thread that opens the tunnel. The unattended run sets none, and unknown keys are refused.
using TSSHHostKeyConfirm = std::function<bool(const TSSHHostKeyInfo &key, const QString &text)>;

// A known_hosts file in OpenSSH's format ("host key-type base64 [comment]" per line, hosts on
// a port other than 22 written "[host]:port").
class TSSHKnownHosts {
public:
    explicit TSSHKnownHosts(QString fileName) : m_fileName(std::move(fileName)) {}

    // DataFolder("Velmora") + "known_hosts"; throws "Cannot create \"<folder>\"" when the
    // folder cannot be made.
    static QString DefaultFileName();
    // The name a host is stored under: the lower-cased host, or "[host]:port" off port 22.
    static QString EntryName(const QString &host, int port);

    const QString &FileName() const { return m_fileName; }
    // SHA256 fingerprints of the keys stored for host and port, in file order (hashed host
    // names included); empty when there are none or the file does not exist.
    QStringList StoredFingerprints(const QString &host, int port) const;

private:
    QString m_fileName;
};

} // namespace velmora
