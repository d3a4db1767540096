// The product class: creates the application singleton on first request.
#pragma once

#include "Tessaro.h"

namespace velmora {

class TVelmora : public TTessaro {
public:
    // The singleton, built (constructor sequence) when none exists. Throws EAbort when building
    // it failed; the exception report has then been shown.
    static TApp &Instance();
};

} // namespace velmora
