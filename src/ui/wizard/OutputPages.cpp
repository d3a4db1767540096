#include "WizardClassInit.h"

namespace velmora {

void RegisterOutputPageClasses() {}

} // namespace velmora
