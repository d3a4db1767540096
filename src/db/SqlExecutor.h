// Runs a script (one or more statements) on one side's connection.
#pragma once

#include "base/RttiUtil.h"

#include <QString>
#include <memory>

namespace velmora {

class TUniConnection;
class TUniScript;

class TSqlExecutor : public TObject {
public:
    // True when every statement ran; the first failing statement raises its server message.
    virtual bool Execute(const QString &script) = 0;
};

class TUniSqlExecutor : public TSqlExecutor {
public:
    TUniSqlExecutor();
    ~TUniSqlExecutor() override;
    TUniConnection *Connection() const { return m_connection; }
    void SetConnection(TUniConnection *connection);
    // Statements before a failing one stay applied (no transaction wraps the script).
    bool Execute(const QString &script) override;

private:
    std::unique_ptr<TUniScript> m_script;
    TUniConnection *m_connection = nullptr;
    bool m_success = false;
};

} // namespace velmora
