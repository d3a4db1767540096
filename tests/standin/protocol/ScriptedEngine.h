// An engine for protocol tests: answers a few fixed commands with results that cover every
// type, and records what the protocol layer decoded (parameters, bulk rows, transaction calls).
#pragma once

#include "Engine.h"

#include <mutex>
#include <string>
#include <vector>

namespace standin::test {

struct Recorded {
    std::vector<std::string> calls; // "batch:<sql>", "rpc:<name>", "begin", "commit", ...
    std::vector<RpcParam> lastParams;
    std::vector<Column> bulkColumns;
    std::vector<std::vector<Value>> bulkRows;
    uint64_t rowsProduced = 0; // rows the last "rows N" batch produced before a cancel
    bool disconnected = false;
};

// Commands understood by executeBatch:
//   "types"        one row of every type, then one row of NULLs
//   "rows N"       N rows of one int column (stops when the client cancels)
//   "error"        error 245 and a failed DONE
//   "two"          two result sets
//   "use D"        switches the database
//   "begin tran", "commit", "rollback"
//   anything else: a DONE with row count 0
// RPC sp_executesql / sp_prepexec / sp_execute echo their parameter values as one row.
class ScriptedEngine : public Engine {
public:
    ScriptedEngine();
    std::unique_ptr<Session> connect(const std::string &user, const std::string &password,
                                     const std::string &database, Message &err) override;
    const EngineConfig &config() const override { return m_config; }

    Recorded snapshot();
    void clear();

    // For the session.
    std::mutex mutex;
    Recorded recorded;

private:
    EngineConfig m_config;
};

struct TypeCase {
    const char *column;
    TypeInfo type;
    Value value;
};
// The columns of the "types" command.
const std::vector<TypeCase> &typeCases();

// Any batch naming the table bulk_target (but not INSERT BULK) returns its columns and, unless
// it is a metadata-only query (FMTONLY or 0=1), these two rows.
std::vector<Column> bulkTargetColumns();
std::vector<std::vector<Value>> bulkTargetRows();

} // namespace standin::test
