#include "SSHConnection.h"

namespace velmora {

void TSSHConnection::Open() {
    throw EVelmora(QStringLiteral("SSH tunnel is not available in this build; connect without "
                                  "SSH or install a build with SSH support."));
}

} // namespace velmora
