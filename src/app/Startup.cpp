#include "Startup.h"

#include "db/mssql/MsSqlDBClassInit.h"
#include "db/mysql/MysqlDBClassInit.h"
#include "engine/EngineClassInit.h"
#include "formats/dates/FormatsClassInit.h"
#include "formats/tablecreate/TableCreator.h"
#include "log/Log.h"
#include "session/SessionClassInit.h"
#include "settings/AppSettings.h"

namespace velmora {

void RegisterAllClasses() {
    RegisterMysqlDBClasses();
    RegisterMsSqlDBClasses();
    RegisterFormatsClasses();
    RegisterTableCreatorClasses();
    RegisterSessionClasses();
    RegisterEngineClasses();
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
