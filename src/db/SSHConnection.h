// The SSH tunnel of a logon; TSSHConnection and its option live in the tunnel layer.
#pragma once

#include "ssh/SSHConnection.h"
