/*
 * Splits the script by the connection provider's rules and runs each statement in order. On a
 * failure, the error handler chooses whether to go on, stop quietly or raise the error.
 */
#include "UniScript.h"

#include "UniConnection.h"

namespace velmora {

void TUniScript::Execute() {
    if (!m_connection)
        throw EUniError(QStringLiteral("Connection is not defined"));
    TProviderConnection &backend = m_connection->Backend();
    for (const QString &statement : backend.SplitScript(m_sql)) {
        try {
            qint64 affected = 0;
            backend.Execute(statement, {}, 1, affected);
        } catch (const EUniError &e) {
            // Without a handler the action stays eaFail and the error is rethrown; eaException
            // also reaches the rethrow.
            TErrorAction action = eaFail;
            if (m_onError)
                m_onError(e, statement, action);
            if (action == eaContinue)
                continue;
            if (action == eaAbort)
                return;
            throw;
        }
    }
}

} // namespace velmora
