// Makes the MySQL provider, logon option, helper and dictionary known to the class lookup and
// registers the MySQL backend. Call once at start-up (and in tests).
#pragma once

namespace velmora {
void RegisterMysqlDBClasses();
} // namespace velmora
