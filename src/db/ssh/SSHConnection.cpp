/*
 * Sets up a local TCP port that is forwarded through a password-authenticated libssh session to a
 * database port on the SSH host. Open runs fixed steps in order: build and configure the session,
 * connect, check the host key against one known_hosts file, log on, probe one forward, then bind a
 * loopback listener. Session and listener are then handed to TSSHForwarder. Every failing step
 * throws ESSHError. Close, Connected and LastForwardError only act on that forwarder. m_localPort
 * carries over between Opens, so a later Open starts at the last port tried.
 */
#include "SSHConnection.h"

#include "SSHForwarder.h"
#include "SSHLib.h"
#include "base/log/Log.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velmora {

namespace {

// Seconds libssh waits for the server in any blocking step.
constexpr long SSHTimeoutSeconds = 15;

// Gives "host:port" for messages and the log, with Port exactly as stored, so "h" with 0 prints
// "h:0".
QString serverName(const TSSHConnectionOption &o) {
    return QStringLiteral("%1:%2").arg(o.Host).arg(o.Port);
}

// Any option libssh rejects becomes ESSHError carrying libssh's text, so newSession never returns
// a half-configured session.
void setOption(ssh_session s, ssh_options_e option, const void *value) {
    if (ssh_options_set(s, option, value) != SSH_OK)
        throw ESSHError(sshlib::ErrorText(s, QStringLiteral("Invalid SSH option")));
}

sshlib::SessionPtr newSession(const TSSHConnectionOption &o, const QString &knownHosts) {
    sshlib::SessionPtr session(ssh_new());
    if (!session)
        throw ESSHError(QStringLiteral("Cannot create an SSH session"));
    ssh_session s = session.get();
    // Only the settings given here count: no ~/.ssh/config, no system-wide known hosts.
    const bool processConfig = false;
    setOption(s, SSH_OPTIONS_PROCESS_CONFIG, &processConfig);
    const QByteArray host = o.Host.toUtf8();
    setOption(s, SSH_OPTIONS_HOST, host.constData());
    // A port of 0 or below falls back to 22; 2222 stays 2222.
    const unsigned int port = o.Port > 0 ? unsigned(o.Port) : 22u;
    setOption(s, SSH_OPTIONS_PORT, &port);
    const QByteArray user = o.UserName.toUtf8();
    if (!user.isEmpty())
        setOption(s, SSH_OPTIONS_USER, user.constData());
    const QByteArray known = knownHosts.toUtf8();
    // The same file serves as both the user and the global store, so only the configured
    // known_hosts decides whether a key is known.
    setOption(s, SSH_OPTIONS_KNOWNHOSTS, known.constData());
    setOption(s, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, known.constData());
    const int strict = 1;
    setOption(s, SSH_OPTIONS_STRICTHOSTKEYCHECK, &strict);
    const long timeout = SSHTimeoutSeconds;
    setOption(s, SSH_OPTIONS_TIMEOUT, &timeout);
    const int noDelay = 1;
    setOption(s, SSH_OPTIONS_NODELAY, &noDelay);
    return session;
}

void verifyHostKey(ssh_session s, const TSSHConnectionOption &o, const QString &knownHosts,
                   const TSSHHostKeyConfirm &confirm) {
    ssh_key rawKey = nullptr;
    if (ssh_get_server_publickey(s, &rawKey) != SSH_OK)
        throw ESSHError(sshlib::ErrorText(s, QStringLiteral("The SSH server sent no host key")));
    const sshlib::KeyPtr key(rawKey);
    TSSHHostKeyInfo info;
    info.Host = o.Host;
    info.Port = o.Port;
    info.KeyType = sshlib::KeyTypeName(key.get());
    info.Fingerprint = sshlib::Fingerprint(key.get());
    info.Bits = sshlib::KeyBits(key.get());

    switch (ssh_session_is_known_server(s)) {
    case SSH_KNOWN_HOSTS_OK:
        return;
    case SSH_KNOWN_HOSTS_CHANGED:
    case SSH_KNOWN_HOSTS_OTHER: {
        // Possibly someone in between: never replace the stored key.
        const QStringList stored = TSSHKnownHosts(knownHosts).StoredFingerprints(o.Host, o.Port);
        throw ESSHError(
            QStringLiteral("The host key of SSH server %1 does not match the key stored for it. "
                           "Stored key: %2. Key received from server: %3 (%4). The connection "
                           "was refused and the stored key kept; if the server's key was "
                           "changed on purpose, remove its old entry from \"%5\".")
                .arg(serverName(o), stored.join(QStringLiteral(", ")), info.Fingerprint,
                     info.KeyType, knownHosts));
    }
    // An unknown host, or a store file that does not exist yet, goes on to the confirmation below.
    case SSH_KNOWN_HOSTS_UNKNOWN:
    case SSH_KNOWN_HOSTS_NOT_FOUND:
        break;
    case SSH_KNOWN_HOSTS_ERROR:
    default:
        throw ESSHError(sshlib::ErrorText(s, QStringLiteral("Cannot check the SSH host key")));
    }

    // With no confirm callback, an unknown key is refused rather than accepted silently.
    if (!confirm)
        throw ESSHError(
            QStringLiteral("The host key of SSH server %1 is not known (fingerprint %2). Nobody "
                           "can confirm it in an unattended run: log on once interactively to "
                           "accept it, or add the server's key to \"%3\".")
                .arg(serverName(o), info.Fingerprint, knownHosts));
    if (!confirm(info, SSHHostKeyConfirmText(info)))
        throw ESSHError(
            QStringLiteral("The host key of SSH server %1 was not accepted.").arg(serverName(o)));
    // The key is written to the store only after the user accepts it, so a refused key leaves the
    // file as it was.
    if (ssh_session_update_known_hosts(s) != SSH_OK)
        throw ESSHError(sshlib::ErrorText(s, QStringLiteral("Cannot store the SSH host key")));
}

// A listening socket on 127.0.0.1:port, or -1 when the port cannot be bound there.
int listenLoopback(int port) {
    // A port outside 1..65535 fails without a socket; in Open it still uses up one try.
    if (port <= 0 || port > 65535)
        return -1;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // Lets a port be used again while connections of an earlier tunnel sit in TIME_WAIT; a
    // port someone listens on still fails to bind.
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On either failure the socket is closed, so the retry loop in Open leaks no descriptors.
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof(addr)) != 0 ||
        ::listen(fd, SOMAXCONN) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

TSSHConnection::TSSHConnection() = default;

TSSHConnection::~TSSHConnection() {
    Close();
}

int TSSHConnection::Open() {
    // Any earlier tunnel is dropped first, so its listener no longer holds m_localPort.
    Close();
    const QString knownHosts =
        m_knownHostsFile.isEmpty() ? TSSHKnownHosts::DefaultFileName() : m_knownHostsFile;
    sshlib::SessionPtr session = newSession(m_option, knownHosts);
    ssh_session s = session.get();

    if (ssh_connect(s) != SSH_OK)
        throw ESSHError(sshlib::ErrorText(s, QStringLiteral("Cannot connect to the SSH server")));
    verifyHostKey(s, m_option, knownHosts, m_confirm);
    const QByteArray password = m_option.Password.toUtf8();
    // A null user name means the one set through SSH_OPTIONS_USER.
    if (ssh_userauth_password(s, nullptr, password.constData()) != SSH_AUTH_SUCCESS)
        throw ESSHError(sshlib::ErrorText(s, QStringLiteral("SSH authentication failed")));

    // Ask for one forward now, so that a refused forward or an unreachable database port fails
    // the logon with the server's reason instead of a dropped database connection later.
    const QByteArray destHost = m_option.Host.toUtf8();
    {
        // The probe channel lives only inside this block; it proves the forward is allowed and is
        // not kept for later use.
        sshlib::ChannelPtr probe(ssh_channel_new(s));
        if (!probe || ssh_channel_open_forward(probe.get(), destHost.constData(), m_destPort,
                                               "127.0.0.1", 0) != SSH_OK)
            throw ESSHError(sshlib::ErrorText(s, QStringLiteral("The SSH server refused to "
                                                                "forward to port %1")
                                                     .arg(m_destPort)));
    }

    int listener = -1;
    // Each failed bind moves one port up. Starting at 4217 with 20 tries, ports 4217..4236 are
    // tried; if all fail, m_localPort is left at 4236.
    for (int allowance = LocalPortTries;;) {
        listener = listenLoopback(m_localPort);
        if (listener >= 0)
            break;
        if (--allowance == 0)
            throw ESSHError(QStringLiteral("Can not use SSH tunneling: bing listen port error."));
        ++m_localPort;
    }

    // The session and the listening socket pass to the forwarder, which from here on holds the
    // tunnel.
    m_forwarder = std::make_unique<TSSHForwarder>(std::move(session), listener, m_option.Host,
                                                  m_destPort, m_localPort);
    TLog::GlobalLogger()->debug(QStringLiteral("SSH tunnel 127.0.0.1:%1 to port %2 through %3@%4")
                                    .arg(m_localPort)
                                    .arg(m_destPort)
                                    .arg(m_option.UserName, serverName(m_option)));
    return m_localPort;
}

// When nothing is open this returns without logging, and m_localPort keeps the port last used.
void TSSHConnection::Close() {
    if (!m_forwarder)
        return;
    m_forwarder.reset();
    TLog::GlobalLogger()->debug(QStringLiteral("SSH tunnel 127.0.0.1:%1 closed").arg(m_localPort));
}

// False both when no tunnel was opened and when the forwarder reports the SSH connection lost.
bool TSSHConnection::Connected() const {
    return m_forwarder && m_forwarder->Alive();
}

// Empty while no tunnel has been opened.
QString TSSHConnection::LastForwardError() const {
    return m_forwarder ? m_forwarder->LastError() : QString();
}

} // namespace velmora
