#pragma once

namespace velmora {

// Makes the readers and writers known by the names the session factories compose.
void RegisterEngineClasses();

} // namespace velmora
