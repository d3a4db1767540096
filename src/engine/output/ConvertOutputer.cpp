/*
 * Connects a status object's five events to this outputer's virtual Do methods. The lambdas
 * capture this, so UnhookEvents must run before the outputer goes while the status still fires
 * events.
 */
#include "ConvertOutputer.h"

#include "engine/convert/ConvertStatus.h"

namespace velmora {

void TConvertOutputer::HookEvents() {
    // Without a status, nothing is hooked.
    if (!m_status)
        return;
    m_status->OnStart = [this](TConvertStatus &) { DoStart(); };
    m_status->OnEnd = [this](TConvertStatus &) { DoEnd(); };
    m_status->OnError = [this](TConvertStatus &) { DoError(); };
    m_status->OnTerminate = [this](TConvertStatus &) { DoTerminate(); };
    m_status->OnProgress = [this](TConvertStatus &) { DoProgress(); };
}

void TConvertOutputer::UnhookEvents() {
    if (!m_status)
        return;
    m_status->OnStart = nullptr;
    m_status->OnEnd = nullptr;
    m_status->OnError = nullptr;
    m_status->OnTerminate = nullptr;
    m_status->OnProgress = nullptr;
}

qint64 TConvertOutputer::ItemElapsedMs() const {
    if (!m_status)
        return 0;
    // For an ended item, end minus start, when the end is set and not earlier than the start;
    // otherwise the live elapsed time.
    if (m_status->EndTime >= m_status->StartTime && m_status->EndTime > 0)
        return m_status->EndTime - m_status->StartTime;
    return m_status->ElapsedMs();
}

} // namespace velmora
