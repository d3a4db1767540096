#include "WizardClassInit.h"

namespace velmora {

void RegisterDestPageClasses() {}

} // namespace velmora
