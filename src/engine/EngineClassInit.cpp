#include "EngineClassInit.h"

#include "app/RttiUtil.h"
#include "engine/read/UniDBReader.h"
#include "engine/write/MsSqlWriter.h"

namespace velmora {

void RegisterEngineClasses() {
    TRttiUtil::RegisterClass<TUniDBReader>(QualifiedClassName("UniDBReader"));
    TRttiUtil::RegisterClass<TMsSqlWriter>(QualifiedClassName("MsSqlWriter"));
    TRttiUtil::RegisterClass<TMysqlWriter>(QualifiedClassName("MysqlWriter"));
}

} // namespace velmora
