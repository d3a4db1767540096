// The persisted settings of an SSH tunnel: what a logon profile, session file or dialog holds.
#pragma once

#include <QString>

namespace velmora {

struct TSSHConnectionOption {
    QString Host;
    int Port = 22;
    QString UserName;
    // Plain text in memory; the logon option scrambles it when it is stored.
    QString Password;
    bool SavePassword = false;
    // As read from storage.
    bool PasswordEncrypted = false;

    bool operator==(const TSSHConnectionOption &) const = default;
};

} // namespace velmora
