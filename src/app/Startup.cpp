#include "Startup.h"

#include "log/Log.h"
#include "settings/AppSettings.h"

namespace velmora {

void RegisterAllClasses() {
    // Each dialect's classes are registered here as its layer lands.
}

void InitializeProgram() {
    TLog::GlobalLogger();
    CreateDebugMemoryLog();
    LoadConfigIni();
    TAppSettings::Load();
    RegisterAllClasses();
}

void FinalizeProgram() { FreeDebugMemoryLog(); }

} // namespace velmora
