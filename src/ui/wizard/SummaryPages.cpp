#include "WizardClassInit.h"

namespace velmora {

void RegisterSummaryPageClasses() {}

} // namespace velmora
