#include "EngineClassInit.h"

#include "app/RttiUtil.h"

namespace velmora {

void RegisterEngineClasses() {
}

} // namespace velmora
