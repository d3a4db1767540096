/*
 * Runs a script through one owned TUniScript on a connection pointer that SetConnection stores
 * without taking ownership. Execute resets the success flag, hands the script the current
 * connection and runs it. The error handler clears the flag and rethrows, so the first failing
 * statement ends Execute with an EUniError. After a successful run, DBF connections are reopened.
 */
#include "SqlExecutor.h"

#include "DBUtils.h"
#include "base/log/Log.h"
#include "uni/UniConnection.h"
#include "uni/UniScript.h"

namespace velmora {

TUniSqlExecutor::TUniSqlExecutor() : m_script(std::make_unique<TUniScript>()) {
    m_script->SetOnError([this](const EUniError &error, const QString &, TErrorAction &action) {
        // Aborting and rethrowing a new EUniError with the same message, code and state stops the
        // script at the first failure.
        action = eaAbort;
        m_success = false;
        throw EUniError(error.message(), error.ErrorCode(), error.SqlState());
    });
}

TUniSqlExecutor::~TUniSqlExecutor() = default;

void TUniSqlExecutor::SetConnection(TUniConnection *connection) {
    m_connection = connection;
}

bool TUniSqlExecutor::Execute(const QString &script) {
    TLog::GlobalLogger()->debug(MaskPasswords(script));
    m_success = true;
    m_script->SetConnection(m_connection);
    m_script->SetSQL(script);
    m_script->Execute();
    if (m_connection)
        ReconnectIfNeeded(*m_connection);
    return m_success;
}

} // namespace velmora
