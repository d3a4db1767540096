/*
 * Runs one session file. The factory loads the session and makes an outputer and an executor. The
 * session's convert-type options are published globally for the duration of the run. Success
 * requires both the executor's result and every item's status.
 */
#include "ConvertSessionCmdHandler.h"

#include "base/Exception.h"
#include "engine/convert/SessionExecutor.h"
#include "engine/output/Outputer.h"
#include "session/ConvertGlobalStore.h"
#include "session/ConvertSession.h"
#include "session/SessionObjectFactory.h"

namespace velmora {

bool TConvertSessionCmdHandler::Run(const QString &sessionFileName, const QString &logFileName) {
    if (!m_factory)
        throw EVelmora(QStringLiteral("No session object factory."));
    std::unique_ptr<TConvertSession> session = m_factory->LoadSession(sessionFileName);
    std::unique_ptr<TObject> outputer = m_factory->NewOutputer(sessionFileName, logFileName);
    std::unique_ptr<TObject> made = m_factory->NewExecutor();
    // The factory returns a plain TObject; a wrong class raises a cast error naming the actual
    // class.
    auto *executor = dynamic_cast<TConvertSessionExecutor *>(made.get());
    if (!executor)
        throw TRttiUtil::CastError(QStringLiteral("TObject"),
                                   QStringLiteral("TConvertSessionExecutor"), made->ClassName());
    ConvertGlobalStore::CurrentConvertType = &session->ConvertTypeOptions();
    // Destroyed before session, made and outputer, so the global pointer into the session is
    // cleared on every exit, including an exception from Execute, while the session still exists.
    struct Reset {
        ~Reset() { ConvertGlobalStore::CurrentConvertType = nullptr; }
    } reset;
    executor->SetSession(session.get());
    executor->SetOutputer(outputer.get());
    const bool ran = executor->Execute();
    bool success = ran;
    // An empty result list leaves success equal to ran.
    for (const TItemResult &result : executor->Results())
        success = success && result.Status == QLatin1String("Success");
    return success;
}

} // namespace velmora
