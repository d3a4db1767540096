// The question shown in the windowed run when an SSH server presents a host key that is not in
// the known-hosts store yet.
#pragma once

#include "db/ssh/SSHKnownHosts.h"

class QWidget;

namespace velmora {

class TSSHConnection;

// The question's text: the server, the key type, the SHA256 fingerprint and the key length,
// and the file the key is stored in when accepted.
QString SSHHostKeyQuestionText(const TSSHHostKeyInfo &key, const QString &knownHostsFile);

// Asks with OK and Cancel; true only for OK.
bool AskSSHHostKey(QWidget *parent, const TSSHHostKeyInfo &key, const QString &knownHostsFile);

// Makes the tunnel ask the user (parented to parent while it exists) about an unknown key.
void InstallSSHHostKeyQuestion(TSSHConnection *tunnel, QWidget *parent);

} // namespace velmora
