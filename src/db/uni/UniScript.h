// Runs a text of several statements in order; the first failure stops it.
#pragma once

#include "UniError.h"

#include <functional>

namespace velmora {

class TUniConnection;

enum TErrorAction { eaAbort, eaFail, eaException, eaContinue };

class TUniScript {
public:
    explicit TUniScript(TUniConnection *connection = nullptr) : m_connection(connection) {}
    TUniConnection *Connection() const { return m_connection; }
    void SetConnection(TUniConnection *c) { m_connection = c; }
    const QString &SQL() const { return m_sql; }
    void SetSQL(const QString &sql) { m_sql = sql; }

    // Called for a failing statement with its error; the handler sets the action (default
    // eaFail: raise the error). eaContinue goes on with the next statement; eaAbort stops
    // silently. A handler may also throw its own error.
    using ErrorHandler = std::function<void(const EUniError &error, const QString &statement,
                                            TErrorAction &action)>;
    void SetOnError(ErrorHandler handler) { m_onError = std::move(handler); }

    // Splits the text by the provider's rules and runs each statement.
    void Execute();

private:
    TUniConnection *m_connection;
    QString m_sql;
    ErrorHandler m_onError;
};

} // namespace velmora
