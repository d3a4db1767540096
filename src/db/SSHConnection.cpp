// TSSHConnection is implemented in ssh/; this unit checks that the header stands on its own.
#include "SSHConnection.h"
