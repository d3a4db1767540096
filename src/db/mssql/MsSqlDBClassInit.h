// Makes the SQL Server classes known: the provider component and its backend, and the dialect's
// classes under their composed qualified names. Called once at start-up (and by tests).
#pragma once

namespace velmora {

void RegisterMsSqlDBClasses();

} // namespace velmora
