// Makes the session classes that the session object factory creates by name reachable by
// their qualified names. Called once at start-up; calling it again does no harm.
#pragma once

namespace velmora {
// Registers the options classes and publishes the sessions' database access
// (ConvertGlobalStore::DataAccess) over the DB object factories.
void RegisterSessionClasses();
// The options classes only (the session object factory calls this when it registers them).
void RegisterSessionOptionClasses();
} // namespace velmora
