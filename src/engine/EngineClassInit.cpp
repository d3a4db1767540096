#include "EngineClassInit.h"

#include "app/RttiUtil.h"
#include "engine/read/UniDBReader.h"

namespace velmora {

void RegisterEngineClasses() {
    TRttiUtil::RegisterClass<TUniDBReader>(QualifiedClassName("UniDBReader"));
}

} // namespace velmora
