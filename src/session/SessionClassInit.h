// Makes the session classes that the session object factory creates by name reachable by
// their qualified names. Called once at start-up; calling it again does no harm.
#pragma once

namespace velmora {
void RegisterSessionClasses();
}
