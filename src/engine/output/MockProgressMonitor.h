// A progress monitor that shows nothing, for runs without a window.
#pragma once

#include "ProgressMonitor.h"

namespace velmora {

class TMockProgressMonitor : public TProgressMonitor {
public:
    void SetMax(qint64) override {}
    void Progress(qint64) override {}
    void Done(qint64) override {}
    void Reset() override {}
    void ShowStatus(const QString &) override {}
    void ShowMessage(const QString &) override {}
    void AppendMessage(const QString &) override {}
};

} // namespace velmora
