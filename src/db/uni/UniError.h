// A failure reported by a server or a driver: the server's message, native error number and
// SQLSTATE (empty where the provider has none).
#pragma once

#include "base/Exception.h"

namespace velmora {

class EUniError : public EVelmora {
public:
    EUniError(QString message, int errorCode = 0, QString sqlState = QString())
        : EVelmora(std::move(message)), m_errorCode(errorCode), m_sqlState(std::move(sqlState)) {}
    int ErrorCode() const { return m_errorCode; }
    const QString &SqlState() const { return m_sqlState; }

private:
    int m_errorCode;
    QString m_sqlState;
};

// A call failed and the server no longer answers on the connection (the probe after the failure
// failed too): nothing more can be done on it, so the work fails at once instead of going on row
// by row. The message is the driver's.
class EConnectionLost : public EUniError {
public:
    using EUniError::EUniError;
};

} // namespace velmora
