// A local port forwarded through an SSH server to a database port on that server (password
// logon over libssh). One per side of a conversion, owned by the side's logon.
#pragma once

#include "SSHConnectionOption.h"
#include "SSHKnownHosts.h"
#include "base/Exception.h"
#include "base/RttiUtil.h"

#include <memory>

namespace velmora {

// A tunnel failure; the message is libssh's own text where libssh gave one.
class ESSHError : public EVelmora {
public:
    using EVelmora::EVelmora;
};

class TSSHForwarder;

class TSSHConnection : public TObject {
public:
    static constexpr int FirstLocalPort = 4217;
    static constexpr int LocalPortTries = 20;

    TSSHConnection();
    // Closes the tunnel: stops and joins the forwarding thread.
    ~TSSHConnection() override;
    TSSHConnection(const TSSHConnection &) = delete;
    TSSHConnection &operator=(const TSSHConnection &) = delete;

    // Copy in / copy out of the persisted settings (host, port, user name, password).
    const TSSHConnectionOption &Option() const { return m_option; }
    void SetOption(const TSSHConnectionOption &option) { m_option = option; }

    // Always "Password".
    QString AuthenticationKind() const { return QStringLiteral("Password"); }

    // The database port on the SSH host; set before Open.
    int DestPort() const { return m_destPort; }
    void SetDestPort(int port) { m_destPort = port; }

    // The local port: the one in use while open, else where the next Open starts looking. It
    // starts at 4217 and only counts up during the object's life.
    virtual int LocalPort() const { return m_localPort; }

    // The known_hosts file; empty (the default) means TSSHKnownHosts::DefaultFileName().
    const QString &KnownHostsFile() const { return m_knownHostsFile; }
    void SetKnownHostsFile(const QString &fileName) { m_knownHostsFile = fileName; }

    // Asked when the server's key is not in the store; without one such keys are refused.
    void SetHostKeyConfirm(TSSHHostKeyConfirm confirm) { m_confirm = std::move(confirm); }

    // Closes a tunnel that is open, logs on to the SSH server, checks its host key, makes sure
    // the server forwards to DestPort on the SSH host, listens on 127.0.0.1 and starts
    // forwarding every accepted connection on a thread of its own. Returns the local port.
    // Throws ESSHError with libssh's message, or "Can not use SSH tunneling: bing listen port
    // error." when 20 ports from LocalPort() upward are all taken.
    virtual int Open();
    // Stops forwarding, drops the forwarded connections and logs off. Safe when closed.
    virtual void Close();
    // Open and the SSH connection is alive.
    virtual bool Connected() const;
    bool ChannelConnected() const { return Connected(); }

    // The last failure of the forwarding thread (a refused forward, a lost SSH connection);
    // empty when there was none since Open.
    QString LastForwardError() const;

private:
    TSSHConnectionOption m_option;
    int m_destPort = 0;
    int m_localPort = FirstLocalPort;
    QString m_knownHostsFile;
    TSSHHostKeyConfirm m_confirm;
    std::unique_ptr<TSSHForwarder> m_forwarder;
};

} // namespace velmora
