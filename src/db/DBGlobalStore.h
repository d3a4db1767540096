// Process-wide access to both sides' DB object factories, set once by the application object
// before any window exists.
#pragma once

namespace velmora {
class TDBObjectFactory;
namespace DBGlobalStore {
inline TDBObjectFactory *SourceDBObjectFactory = nullptr;
inline TDBObjectFactory *DestDBObjectFactory = nullptr;
} // namespace DBGlobalStore
} // namespace velmora
