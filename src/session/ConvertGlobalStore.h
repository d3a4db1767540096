// Process-wide access to the session object factory, the convert type being edited or run,
// the date/time-as-text switch and the sessions' access to both databases; set by the
// application object at start-up.
#pragma once

namespace velmora {
class TSessionObjectFactory;
class TConvertTypeOptions;
class TDBConvertObjectFactory;
class TSessionDataAccess;
class TSessionManager;

namespace ConvertGlobalStore {
inline TSessionObjectFactory *SessionObjectFactory = nullptr;
inline TConvertTypeOptions *CurrentConvertType = nullptr;
inline bool StandardDateTimeText = false;
// Null until the data-access layer publishes one (see SessionDataAccess.h).
inline TSessionDataAccess *DataAccess = nullptr;
// The application's session-file services (the wizard's save and close questions).
inline TSessionManager *SessionManager = nullptr;
} // namespace ConvertGlobalStore

namespace DBConvertGlobalStore {
inline TDBConvertObjectFactory *SourceConvertObjectFactory = nullptr;
inline TDBConvertObjectFactory *DestConvertObjectFactory = nullptr;
} // namespace DBConvertGlobalStore
} // namespace velmora
