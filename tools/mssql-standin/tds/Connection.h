// One client connection: the login handshake, then requests decoded into calls on its Session,
// with what the Session reports encoded as TDS tokens.
#pragma once

#include "../Engine.h"
#include "PacketIo.h"
#include "TypeCodec.h"

#include <memory>
#include <string>
#include <vector>

namespace standin::tds {

class Connection : private ResultSink {
public:
    Connection(int fd, Engine &engine);
    ~Connection() override;

    // Serves the client until it disconnects or the socket is shut down.
    void run();

private:
    bool handshake();
    void answerPrelogin();
    bool login();
    void handleBatch();
    void handleRpc();
    void handleTransactionManager();
    void handleBulkLoad();
    void skipAllHeaders();
    void finishResponse();

    // ResultSink
    void columns(const std::vector<Column> &cols) override;
    bool row(const std::vector<Value> &values) override;
    void done(const Done &d) override;
    void message(const Message &m, bool isError) override;
    void databaseChanged(const std::string &oldName, const std::string &newName) override;
    void transactionBegun(uint64_t descriptor) override;
    void transactionEnded(bool committed) override;
    void returnStatus(int32_t status) override;
    void returnValue(const std::string &paramName, const TypeInfo &type,
                     const Value &value) override;

    void queueDone(uint8_t token, uint16_t status, uint16_t curCmd, uint64_t count);
    void flushDone(bool more);
    bool checkAttention();
    void writeEnvChange(uint8_t type, const std::string &newValue, const std::string &oldValue,
                        bool binary);
    void writeMessage(const Message &m, bool isError);
    void writeLoginAck(uint32_t version);
    void internalError(const std::string &what);

    int m_fd;
    Engine &m_engine;
    PacketReader m_in;
    PacketWriter m_out;
    std::unique_ptr<Session> m_session;
    uint32_t m_tdsVersion = 0x74000004;

    // State of the response being written.
    bool m_haveDone = false;
    uint8_t m_doneToken = 0;
    uint16_t m_doneStatus = 0;
    uint16_t m_doneCmd = 0;
    uint64_t m_doneCount = 0;
    bool m_inRpc = false;
    bool m_cancelled = false;
    bool m_errorSeen = false;
    bool m_returnStatusSent = false;
    unsigned m_rowsSincePoll = 0;
    const std::vector<RpcParam> *m_rpcParams = nullptr;
    std::vector<WireType> m_columns;
    std::string m_scratch;
    uint64_t m_transaction = 0;
};

} // namespace standin::tds
