// Owners for libssh handles and the key helpers the tunnel and the known-hosts store share.
// Private to this folder: nothing outside it sees libssh types.
#pragma once

#include <QString>
#include <libssh/libssh.h>
#include <memory>

namespace velmora::sshlib {

struct SessionDeleter {
    void operator()(ssh_session s) const {
        if (ssh_is_connected(s))
            ssh_disconnect(s);
        ssh_free(s);
    }
};
using SessionPtr = std::unique_ptr<ssh_session_struct, SessionDeleter>;

// Frees the channel, closing it first when it is still open. Must run before its session is
// freed: ssh_free releases every channel of the session.
struct ChannelDeleter {
    void operator()(ssh_channel c) const { ssh_channel_free(c); }
};
using ChannelPtr = std::unique_ptr<ssh_channel_struct, ChannelDeleter>;

struct KeyDeleter {
    void operator()(ssh_key k) const { ssh_key_free(k); }
};
using KeyPtr = std::unique_ptr<ssh_key_struct, KeyDeleter>;

// "SHA256:<base64>" as OpenSSH prints it; empty when the key cannot be hashed.
QString Fingerprint(ssh_key key);
// The key's size in bits (RSA and DSA modulus, curve size otherwise); 0 when unknown.
int KeyBits(ssh_key key);
QString KeyTypeName(ssh_key key);

// libssh's last error text for a session, or fallback when it has none.
QString ErrorText(ssh_session session, const QString &fallback);

} // namespace velmora::sshlib
