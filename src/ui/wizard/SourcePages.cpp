#include "WizardClassInit.h"

namespace velmora {

void RegisterSourcePageClasses() {}

} // namespace velmora
