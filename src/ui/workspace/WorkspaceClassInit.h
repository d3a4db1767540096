// Makes the workspace's per-database-type windows (the logon forms) known to the class lookup.
// Call once at start-up (and in tests).
#pragma once

namespace velmora {
void RegisterWorkspaceClasses();
} // namespace velmora
