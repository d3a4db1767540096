#include "WizardClassInit.h"

#include "ConvertWizard.h"

namespace velmora {

void RegisterWizardClasses() {
    RegisterWizardPart<TConvertUIPackage>("ConvertUIPackage");
    RegisterWizardPart<TBatchConvertUIPackage>("BatchConvertUIPackage");
    RegisterWizardPart<TConvertSessionViewConfiguration>("ConvertSessionViewConfiguration");
    RegisterWizardPart<TPartUIPackage>("PartUIPackage");
    RegisterWizardPart<TPartUIPackage>("NullItemMapUIPackage");
    RegisterWizardPart<TNullController>("NullItemMapController");
    RegisterWizardPart<TNullController>("NullFieldMapController");
    RegisterWizardPart<TNullController>("NullPreviewController");
    // The pages and their areas.
    RegisterSourcePageClasses();
    RegisterDestPageClasses();
    RegisterSummaryPageClasses();
    RegisterOutputPageClasses();
}

} // namespace velmora
