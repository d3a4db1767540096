// The outputer of the unattended run: errors, stop reasons and each item's end line go to the
// run log.
#pragma once

#include "ConvertOutputer.h"

namespace velmora {

class TLogConvertOutputer : public TConvertOutputer {
public:
    void DoError() override;
    void DoTerminate() override;
    // The two descriptions (when both are set) as lines of their own, then
    // "<n> records    Elapsed: hh:mm:ss.zzz" and ".  <e> rows can not convert." when rows failed.
    void DoEnd() override;
};

} // namespace velmora
