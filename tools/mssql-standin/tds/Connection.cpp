#include "Connection.h"

#include "Protocol.h"
#include "Text.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace standin::tds {

namespace {

constexpr char ServerName[] = "STANDIN";
constexpr unsigned AttentionPollRows = 256;

const char *const ProcNames[] = {nullptr,
                                 "sp_cursor",
                                 "sp_cursoropen",
                                 "sp_cursorprepare",
                                 "sp_cursorexecute",
                                 "sp_cursorprepexec",
                                 "sp_cursorunprepare",
                                 "sp_cursorfetch",
                                 "sp_cursoroption",
                                 "sp_cursorclose",
                                 "sp_executesql",
                                 "sp_prepare",
                                 "sp_execute",
                                 "sp_prepexec",
                                 "sp_prepexecrpc",
                                 "sp_unprepare"};

std::string lower(std::string s) {
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

uint16_t le16(const std::string &b, size_t off) {
    return uint16_t(uint8_t(b[off]) | (uint8_t(b[off + 1]) << 8));
}

uint32_t le32(const std::string &b, size_t off) {
    return uint32_t(le16(b, off)) | (uint32_t(le16(b, off + 2)) << 16);
}

// A LOGIN7 string field: offset and length in characters at position pos of the fixed part.
std::string loginField(const std::string &b, size_t pos, bool password = false) {
    if (pos + 4 > b.size())
        return {};
    size_t off = le16(b, pos), chars = le16(b, pos + 2);
    if (off + chars * 2 > b.size())
        throw ProtocolError("LOGIN7 field outside the record");
    std::string raw = b.substr(off, chars * 2);
    if (password) {
        for (char &c : raw) {
            auto x = static_cast<uint8_t>(c) ^ 0xA5;
            c = static_cast<char>(((x << 4) | (x >> 4)) & 0xFF);
        }
    }
    return utf16leToUtf8(raw);
}

// The LOGINACK version bytes: major, minor, build (big-endian) from the first "a.b.c".
void productVersion(const std::string &text, uint8_t out[4]) {
    int parts[3] = {15, 0, 2000};
    for (size_t i = 0; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])) ||
            (i > 0 && std::isdigit(static_cast<unsigned char>(text[i - 1]))))
            continue;
        int found[3] = {0, 0, 0};
        size_t j = i;
        int k = 0;
        for (; k < 3; ++k) {
            if (j >= text.size() || !std::isdigit(static_cast<unsigned char>(text[j])))
                break;
            while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])))
                found[k] = std::min(found[k] * 10 + (text[j++] - '0'), 65535);
            if (k < 2 && (j >= text.size() || text[j++] != '.'))
                break;
        }
        if (k == 3) {
            std::copy(found, found + 3, parts);
            break;
        }
    }
    out[0] = uint8_t(parts[0]);
    out[1] = uint8_t(parts[1]);
    out[2] = uint8_t(parts[2] >> 8);
    out[3] = uint8_t(parts[2]);
}

} // namespace

Connection::Connection(int fd, Engine &engine) : m_fd(fd), m_engine(engine), m_in(fd), m_out(fd) {}

Connection::~Connection() {
    if (m_session)
        m_session->disconnect();
}

void Connection::run() {
    try {
        if (!handshake())
            return;
        while (m_in.beginMessage()) {
            m_haveDone = false;
            m_cancelled = false;
            m_errorSeen = false;
            m_rowsSincePoll = 0;
            switch (m_in.type()) {
            case PktSqlBatch:
                handleBatch();
                break;
            case PktRpc:
                handleRpc();
                break;
            case PktTransactionManager:
                handleTransactionManager();
                break;
            case PktBulkLoad:
                handleBulkLoad();
                break;
            case PktAttention:
                // The request it cancels has already been answered.
                m_in.skipMessage();
                m_out.begin(PktReply);
                queueDone(TokDone, DoneAttn, 0, 0);
                flushDone(false);
                m_out.end();
                break;
            default:
                throw ProtocolError("unexpected packet type");
            }
        }
    } catch (const ProtocolError &) {
        // The connection is unusable; the destructor releases the session.
    }
}

bool Connection::handshake() {
    if (!m_in.beginMessage())
        return false;
    if (m_in.type() == PktPrelogin) {
        answerPrelogin();
        if (!m_in.beginMessage())
            return false;
    }
    if (m_in.type() != PktLogin7)
        throw ProtocolError("expected LOGIN7");
    return login();
}

void Connection::answerPrelogin() {
    m_in.skipMessage();
    uint8_t version[4];
    productVersion(m_engine.config().versionText, version);
    // Options: VERSION, ENCRYPTION (not supported), INSTOPT, THREADID (empty), MARS (off).
    const uint8_t header = 5 * 5 + 1;
    m_out.begin(PktReply);
    const uint8_t ids[5] = {0, 1, 2, 3, 4};
    const uint8_t lens[5] = {6, 1, 1, 0, 1};
    uint16_t off = header;
    for (int k = 0; k < 5; ++k) {
        m_out.u8(ids[k]);
        m_out.u16be(off);
        m_out.u16be(lens[k]);
        off = uint16_t(off + lens[k]);
    }
    m_out.u8(0xFF);
    m_out.put(version, 4);
    m_out.u16(0);
    m_out.u8(2); // ENCRYPT_NOT_SUP
    m_out.u8(0);
    m_out.u8(0);
    m_out.end();
}

bool Connection::login() {
    std::string rec;
    m_in.appendRest(rec);
    if (rec.size() < 94)
        throw ProtocolError("short LOGIN7");
    uint32_t clientVersion = le32(rec, 4);
    uint32_t packetSize = le32(rec, 8);
    std::string user = loginField(rec, 40);
    std::string password = loginField(rec, 44, true);
    std::string database = loginField(rec, 68);

    if (clientVersion >= Tds74)
        m_tdsVersion = Tds74;
    else if ((clientVersion >> 24) == 0x73)
        m_tdsVersion = clientVersion;
    else if ((clientVersion >> 24) == 0x72)
        m_tdsVersion = Tds72;
    else
        m_tdsVersion = Tds71;
    if (packetSize == 0)
        packetSize = 4096;
    packetSize = std::clamp<uint32_t>(packetSize, 512, 32767);

    m_out.begin(PktReply);
    Message err;
    m_session = m_engine.connect(user, password, database, err);
    if (!m_session) {
        writeMessage(err, true);
        // SQL Server follows a refused database (4060) with the login failure itself.
        if (err.number != 18456) {
            Message failed;
            failed.number = 18456;
            failed.severity = 14;
            failed.text = "Login failed for user '" + user + "'.";
            writeMessage(failed, true);
        }
        queueDone(TokDone, DoneError, 0, 0);
        flushDone(false);
        m_out.end();
        return false;
    }
    databaseChanged("master", m_session->currentDatabase());
    writeEnvChange(EnvCollation, std::string(reinterpret_cast<const char *>(DefaultCollation), 5),
                   std::string(), true);
    writeEnvChange(EnvLanguage, "us_english", std::string(), false);
    Message lang;
    lang.number = 5703;
    lang.severity = 0;
    lang.text = "Changed language setting to us_english.";
    writeMessage(lang, false);
    writeLoginAck(m_tdsVersion);
    writeEnvChange(EnvPacketSize, std::to_string(packetSize), std::to_string(packetSize), false);
    queueDone(TokDone, 0, 0, 0);
    flushDone(false);
    m_out.end();
    m_out.setPacketSize(packetSize);
    return true;
}

void Connection::writeLoginAck(uint32_t version) {
    const std::u16string name = utf8ToUtf16("Microsoft SQL Server");
    uint8_t prog[4];
    productVersion(m_engine.config().versionText, prog);
    m_out.u8(TokLoginAck);
    m_out.u16(uint16_t(1 + 4 + 1 + name.size() * 2 + 4));
    m_out.u8(1); // SQL_TSQL
    m_out.u32be(version);
    m_out.bvarchar(name);
    m_out.put(prog, 4);
}

void Connection::writeEnvChange(uint8_t type, const std::string &newValue,
                                const std::string &oldValue, bool binary) {
    flushDone(true);
    m_out.u8(TokEnvChange);
    if (binary) {
        m_out.u16(uint16_t(1 + 1 + newValue.size() + 1 + oldValue.size()));
        m_out.u8(type);
        m_out.u8(uint8_t(newValue.size()));
        m_out.put(newValue.data(), newValue.size());
        m_out.u8(uint8_t(oldValue.size()));
        m_out.put(oldValue.data(), oldValue.size());
        return;
    }
    std::u16string n = utf8ToUtf16(newValue), o = utf8ToUtf16(oldValue);
    m_out.u16(uint16_t(1 + 1 + n.size() * 2 + 1 + o.size() * 2));
    m_out.u8(type);
    m_out.bvarchar(n);
    m_out.bvarchar(o);
}

void Connection::writeMessage(const Message &m, bool isError) {
    flushDone(true);
    std::u16string text = utf8ToUtf16(m.text);
    if (text.size() > 65535)
        text.resize(65535);
    std::u16string server = utf8ToUtf16(ServerName);
    std::u16string proc = utf8ToUtf16(m.procName);
    if (proc.size() > 255)
        proc.resize(255);
    bool wideLine = m_tdsVersion >= Tds72;
    size_t len = 4 + 1 + 1 + 2 + text.size() * 2 + 1 + server.size() * 2 + 1 + proc.size() * 2 +
                 (wideLine ? 4 : 2);
    m_out.u8(isError ? TokError : TokInfo);
    m_out.u16(uint16_t(std::min<size_t>(len, 65535)));
    m_out.u32(uint32_t(m.number));
    m_out.u8(m.state);
    m_out.u8(m.severity);
    m_out.usvarchar(text);
    m_out.bvarchar(server);
    m_out.bvarchar(proc);
    if (wideLine)
        m_out.u32(uint32_t(m.line));
    else
        m_out.u16(uint16_t(m.line));
}

void Connection::queueDone(uint8_t token, uint16_t status, uint16_t curCmd, uint64_t count) {
    flushDone(true);
    m_haveDone = true;
    m_doneToken = token;
    m_doneStatus = status;
    m_doneCmd = curCmd;
    m_doneCount = count;
}

void Connection::flushDone(bool more) {
    if (!m_haveDone)
        return;
    m_haveDone = false;
    m_out.u8(m_doneToken);
    m_out.u16(uint16_t(m_doneStatus | (more ? DoneMore : 0)));
    m_out.u16(m_doneCmd);
    if (m_tdsVersion >= Tds72)
        m_out.u64(m_doneCount);
    else
        m_out.u32(uint32_t(m_doneCount));
}

bool Connection::checkAttention() {
    if (!m_cancelled && m_in.pollAttention())
        m_cancelled = true;
    return m_cancelled;
}

void Connection::finishResponse() {
    // An attention that arrives after this point is answered on its own by run().
    if (m_cancelled) {
        flushDone(true);
        queueDone(TokDone, DoneAttn, 0, 0);
    } else if (!m_haveDone) {
        queueDone(TokDone, m_errorSeen ? DoneError : 0, 0, 0);
    }
    flushDone(false);
    m_out.end();
}

void Connection::internalError(const std::string &what) {
    Message m;
    m.number = 50000;
    m.severity = 16;
    m.text = what;
    message(m, true);
    Done d;
    d.error = true;
    done(d);
}

void Connection::skipAllHeaders() {
    if (m_tdsVersion < Tds72)
        return;
    uint32_t total = m_in.u32();
    if (total < 4)
        throw ProtocolError("bad ALL_HEADERS length");
    m_in.skip(total - 4);
}

void Connection::handleBatch() {
    skipAllHeaders();
    m_scratch.clear();
    m_in.appendRest(m_scratch);
    std::string sql = utf16leToUtf8(m_scratch);
    m_out.begin(PktReply);
    m_inRpc = false;
    try {
        m_session->executeBatch(sql, *this);
    } catch (const ProtocolError &) {
        throw;
    } catch (const std::exception &e) {
        internalError(e.what());
    }
    finishResponse();
}

void Connection::handleRpc() {
    skipAllHeaders();
    m_out.begin(PktReply);
    const uint8_t sepA = m_tdsVersion >= Tds72 ? 0xFF : 0x80;
    const uint8_t sepB = m_tdsVersion >= Tds72 ? 0xFE : 0x80;
    std::vector<RpcParam> params;
    std::string raw;
    while (!m_in.atEnd()) {
        std::string proc;
        uint16_t nameLen = m_in.u16();
        if (nameLen == 0xFFFF) {
            uint16_t id = m_in.u16();
            if (id == 0 || id >= std::size(ProcNames))
                throw ProtocolError("unknown procedure id");
            proc = ProcNames[id];
        } else {
            raw.clear();
            m_in.append(raw, size_t(nameLen) * 2);
            proc = lower(utf16leToUtf8(raw));
        }
        m_in.u16(); // option flags
        params.clear();
        while (!m_in.atEnd()) {
            uint8_t next = m_in.peekU8();
            if (next == sepA || next == sepB)
                break;
            RpcParam p;
            raw.clear();
            m_in.append(raw, size_t(m_in.u8()) * 2);
            p.name = utf16leToUtf8(raw);
            uint8_t status = m_in.u8();
            p.output = (status & 0x01) != 0;
            ClientType ct = readTypeInfo(m_in);
            p.type = ct.info;
            readValue(m_in, ct, false, p.value, m_scratch);
            params.push_back(std::move(p));
        }
        bool more = !m_in.atEnd();
        if (more)
            m_in.u8(); // batch separator

        if (!m_cancelled) {
            m_inRpc = true;
            m_returnStatusSent = false;
            bool errorsBefore = m_errorSeen;
            m_errorSeen = false;
            m_rpcParams = &params;
            try {
                m_session->executeRpc(proc, params, *this);
            } catch (const ProtocolError &) {
                throw;
            } catch (const std::exception &e) {
                internalError(e.what());
            }
            m_rpcParams = nullptr;
            m_inRpc = false;
            if (!m_returnStatusSent && !m_errorSeen && !m_cancelled)
                returnStatus(0);
            if (!m_cancelled)
                queueDone(TokDoneProc, m_errorSeen ? DoneError : 0, 0, 0);
            m_errorSeen = m_errorSeen || errorsBefore;
        }
    }
    finishResponse();
}

void Connection::handleTransactionManager() {
    skipAllHeaders();
    uint16_t request = m_in.u16();
    auto skipName = [this] { m_in.skip(size_t(m_in.u8()) * 2); };
    bool beginNew = false;
    switch (request) {
    case 5: // begin
        m_in.u8();
        skipName();
        break;
    case 7: // commit
    case 8: // rollback
        skipName();
        if (!m_in.atEnd() && (m_in.u8() & 0x01)) {
            beginNew = true;
            if (!m_in.atEnd())
                m_in.u8();
            if (!m_in.atEnd())
                skipName();
        }
        break;
    default:
        break;
    }
    m_in.skipMessage();
    m_out.begin(PktReply);
    try {
        switch (request) {
        case 5:
            m_session->beginTransaction(*this);
            break;
        case 7:
            m_session->commitTransaction(beginNew, *this);
            break;
        case 8:
            m_session->rollbackTransaction(beginNew, *this);
            break;
        default: {
            Message m;
            m.number = 8524;
            m.text = "The transaction manager request is not supported.";
            message(m, true);
        }
        }
    } catch (const std::exception &e) {
        internalError(e.what());
    }
    finishResponse();
}

void Connection::handleBulkLoad() {
    m_out.begin(PktReply);
    std::vector<Column> cols;
    std::vector<ClientType> types;
    std::vector<Value> values;
    std::string raw;
    bool begun = false;
    while (!m_in.atEnd()) {
        uint8_t tok = m_in.u8();
        if (tok == TokColMetadata) {
            uint16_t count = m_in.u16();
            if (count == 0xFFFF)
                count = 0;
            cols.assign(count, Column{});
            types.assign(count, ClientType{});
            for (uint16_t k = 0; k < count; ++k) {
                if (m_tdsVersion >= Tds72)
                    m_in.u32();
                else
                    m_in.u16();
                uint16_t flags = m_in.u16();
                types[k] = readTypeInfo(m_in);
                if (isLongLenType(types[k].tds)) {
                    if (m_tdsVersion >= Tds72) {
                        for (uint8_t parts = m_in.u8(); parts > 0; --parts)
                            m_in.skip(size_t(m_in.u16()) * 2);
                    } else {
                        m_in.skip(size_t(m_in.u16()) * 2);
                    }
                }
                raw.clear();
                m_in.append(raw, size_t(m_in.u8()) * 2);
                cols[k].name = utf16leToUtf8(raw);
                cols[k].type = types[k].info;
                cols[k].nullable = (flags & 0x01) != 0;
                cols[k].identity = (flags & 0x10) != 0;
            }
            values.assign(count, Value{});
            m_session->bulkBegin(cols, *this);
            begun = true;
        } else if (tok == TokRow || tok == TokNbcRow) {
            if (!begun)
                throw ProtocolError("bulk row before column metadata");
            uint8_t bitmap[(65535 + 7) / 8];
            if (tok == TokNbcRow)
                m_in.read(bitmap, (types.size() + 7) / 8);
            for (size_t k = 0; k < types.size(); ++k) {
                if (tok == TokNbcRow && (bitmap[k / 8] >> (k % 8)) & 1)
                    values[k].kind = Value::Kind::Null;
                else
                    readValue(m_in, types[k], true, values[k], m_scratch);
            }
            m_session->bulkRow(values);
        } else if (tok == TokDone) {
            m_in.skip(m_tdsVersion >= Tds72 ? 12 : 8);
        } else {
            throw ProtocolError("unexpected token in bulk load");
        }
    }
    if (begun) {
        try {
            m_session->bulkEnd(*this);
        } catch (const std::exception &e) {
            internalError(e.what());
        }
    }
    finishResponse();
}

void Connection::columns(const std::vector<Column> &cols) {
    if (m_cancelled)
        return;
    flushDone(true);
    m_columns.clear();
    m_out.u8(TokColMetadata);
    m_out.u16(uint16_t(cols.size()));
    for (const Column &c : cols) {
        WireType wt = wireTypeFor(c.type, m_tdsVersion);
        uint16_t flags = 0;
        if (c.nullable)
            flags |= 0x0001;
        if (c.updatable)
            flags |= 0x0004;
        if (c.identity)
            flags |= 0x0010;
        if (m_tdsVersion >= Tds72)
            m_out.u32(wt.userType);
        else
            m_out.u16(uint16_t(wt.userType));
        m_out.u16(flags);
        writeTypeInfo(m_out, wt);
        if (isLongLenType(wt.tds)) {
            if (m_tdsVersion >= Tds72)
                m_out.u8(0); // no table name parts
            else
                m_out.u16(0);
        }
        m_out.bvarchar(utf8ToUtf16(c.name));
        m_columns.push_back(wt);
    }
}

bool Connection::row(const std::vector<Value> &values) {
    if (m_cancelled)
        return false;
    if (++m_rowsSincePoll >= AttentionPollRows) {
        m_rowsSincePoll = 0;
        if (checkAttention())
            return false;
    }
    flushDone(true);
    m_out.u8(TokRow);
    static const Value null;
    for (size_t k = 0; k < m_columns.size(); ++k)
        writeValue(m_out, m_columns[k], k < values.size() ? values[k] : null, m_scratch);
    return true;
}

void Connection::done(const Done &d) {
    if (m_cancelled)
        return;
    uint16_t status = 0;
    if (d.countValid)
        status |= DoneCount;
    if (d.error) {
        status |= DoneError;
        m_errorSeen = true;
    }
    if (d.attention)
        status |= DoneAttn;
    queueDone(m_inRpc ? TokDoneInProc : TokDone, status, d.curCmd, d.rowCount);
}

void Connection::message(const Message &m, bool isError) {
    if (m_cancelled)
        return;
    if (isError)
        m_errorSeen = true;
    writeMessage(m, isError);
}

void Connection::databaseChanged(const std::string &oldName, const std::string &newName) {
    writeEnvChange(EnvDatabase, newName, oldName, false);
    Message m;
    m.number = 5701;
    m.state = 2;
    m.severity = 0;
    m.text = "Changed database context to '" + newName + "'.";
    writeMessage(m, false);
}

void Connection::transactionBegun(uint64_t descriptor) {
    m_transaction = descriptor;
    if (m_tdsVersion < Tds72)
        return;
    std::string d(8, '\0');
    std::memcpy(d.data(), &descriptor, 8);
    writeEnvChange(EnvBeginTran, d, std::string(), true);
}

void Connection::transactionEnded(bool committed) {
    if (m_tdsVersion >= Tds72) {
        std::string d(8, '\0');
        std::memcpy(d.data(), &m_transaction, 8);
        writeEnvChange(committed ? EnvCommitTran : EnvRollbackTran, std::string(), d, true);
    }
    m_transaction = 0;
}

void Connection::returnStatus(int32_t status) {
    if (m_cancelled)
        return;
    flushDone(true);
    m_returnStatusSent = true;
    m_out.u8(TokReturnStatus);
    m_out.u32(uint32_t(status));
}

void Connection::returnValue(const std::string &paramName, const TypeInfo &type,
                             const Value &value) {
    if (m_cancelled)
        return;
    flushDone(true);
    uint16_t ordinal = 0;
    if (m_rpcParams) {
        std::string want = lower(paramName);
        for (size_t k = 0; k < m_rpcParams->size(); ++k) {
            if (lower((*m_rpcParams)[k].name) == want) {
                ordinal = uint16_t(k);
                break;
            }
        }
    }
    WireType wt = wireTypeFor(type, m_tdsVersion);
    m_out.u8(TokReturnValue);
    m_out.u16(ordinal);
    m_out.bvarchar(utf8ToUtf16(paramName));
    m_out.u8(0x01);
    if (m_tdsVersion >= Tds72)
        m_out.u32(wt.userType);
    else
        m_out.u16(uint16_t(wt.userType));
    m_out.u16(0x0001 | 0x0004);
    writeTypeInfo(m_out, wt);
    writeValue(m_out, wt, value, m_scratch);
}

} // namespace standin::tds
