// An outputer that also follows the status events of the item being converted.
#pragma once

#include "Outputer.h"

namespace velmora {

class TConvertStatus;

class TConvertOutputer : public TOutputer {
public:
    TConvertStatus *Status() const { return m_status; }
    // The status is not owned; it must outlive the hooked events (or call UnhookEvents).
    void SetStatus(TConvertStatus *status) { m_status = status; }
    // Points the status's five events at DoStart, DoEnd, DoError, DoTerminate and DoProgress.
    void HookEvents() override;
    // Clears the five events of the status.
    void UnhookEvents();

    virtual void DoError() {}
    virtual void DoTerminate() {}
    virtual void DoStart() {}
    virtual void DoEnd() {}
    virtual void DoProgress() {}

protected:
    // Milliseconds from the item's start to its end (or to now while it runs).
    qint64 ItemElapsedMs() const;

private:
    TConvertStatus *m_status = nullptr;
};

} // namespace velmora
