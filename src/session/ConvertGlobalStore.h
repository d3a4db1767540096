// Process-wide access to the session object factory, the convert type being edited or run,
// and the date/time-as-text switch; set by the application object at start-up.
#pragma once

namespace velmora {
class TSessionObjectFactory;
class TConvertTypeOptions;
class TDBConvertObjectFactory;

namespace ConvertGlobalStore {
inline TSessionObjectFactory *SessionObjectFactory = nullptr;
inline TConvertTypeOptions *CurrentConvertType = nullptr;
inline bool StandardDateTimeText = false;
} // namespace ConvertGlobalStore

namespace DBConvertGlobalStore {
inline TDBConvertObjectFactory *SourceConvertObjectFactory = nullptr;
inline TDBConvertObjectFactory *DestConvertObjectFactory = nullptr;
} // namespace DBConvertGlobalStore
} // namespace velmora
