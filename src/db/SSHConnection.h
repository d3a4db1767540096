// The SSH tunnel seam of a logon. The tunnel itself comes with its own layer; until it lands,
// opening a tunnel fails with a clear message so a logon that asks for SSH never connects
// without it.
#pragma once

#include "app/RttiUtil.h"

#include <QString>

namespace velmora {

struct TSSHConnectionOption {
    QString Host;
    int Port = 22;
    QString UserName;
    QString Password;
    bool SavePassword = false;
    bool PasswordEncrypted = false;
};

class TSSHConnection : public TObject {
public:
    const TSSHConnectionOption &Option() const { return m_option; }
    void SetOption(const TSSHConnectionOption &option) { m_option = option; }
    // The remote port the tunnel forwards to (the database server's port).
    int DestPort() const { return m_destPort; }
    void SetDestPort(int port) { m_destPort = port; }
    // The local port the connection uses while the tunnel is open.
    virtual int LocalPort() const { return 0; }
    virtual bool ChannelConnected() const { return false; }
    // Opens the tunnel; throws EVelmora with the reason when it cannot.
    virtual void Open();
    virtual void Close() {}

private:
    TSSHConnectionOption m_option;
    int m_destPort = 0;
};

} // namespace velmora
