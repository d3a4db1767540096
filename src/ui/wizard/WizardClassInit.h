// Makes the wizard's pages, UI packages and controllers known under the qualified names the
// session object factory composes.
#pragma once

#include "base/RttiUtil.h"

namespace velmora {

// A part (package, controller) created by the factory by name.
template <class T> void RegisterWizardPart(const char *name) {
    TRttiUtil::RegisterClass<T>(QualifiedClassName(QString::fromLatin1(name)));
}
// A page, created without parent.
template <class T> void RegisterWizardPage(const char *name) {
    TRttiUtil::RegisterComponentClass(QualifiedClassName(QString::fromLatin1(name)),
                                      [](QObject *) -> QObject * { return new T(nullptr); });
}

void RegisterWizardClasses();

// Each page file registers its own classes.
void RegisterSourcePageClasses();  // SourcePages.cpp
void RegisterDestPageClasses();    // DestPages.cpp
void RegisterSummaryPageClasses(); // SummaryPages.cpp
void RegisterOutputPageClasses();  // OutputPages.cpp
// SetPages.cpp; after RegisterOutputPageClasses (its set run page and execute controller
// replace the plain ones).
void RegisterSetPageClasses();

} // namespace velmora
