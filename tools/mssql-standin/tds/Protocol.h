// TDS constants used by the stand-in's protocol layer.
#pragma once

#include <cstdint>

namespace standin::tds {

// Values of header byte 0. PacketWriter::begin writes one, PacketReader::type returns one, and
// pollAttention compares the buffered byte with PktAttention.
enum PacketType : uint8_t {
    PktSqlBatch = 1,
    PktRpc = 3,
    PktReply = 4,
    PktAttention = 6,
    PktBulkLoad = 7,
    PktTransactionManager = 14,
    PktLogin7 = 16,
    PktPrelogin = 18,
};

// Bit of header byte 1 that marks a message's last packet; the reader's m_last and the writer's
// closePacket(true) use it.
enum PacketStatus : uint8_t { StatusEom = 0x01 };

// Compared as ordered numbers: wireTypeFor sends PLP types only from Tds72 on, and the date and
// time types only from Tds73 on.
constexpr uint32_t Tds71 = 0x71000001;
constexpr uint32_t Tds72 = 0x72090002;
constexpr uint32_t Tds73 = 0x730B0003;
constexpr uint32_t Tds74 = 0x74000004;

enum Token : uint8_t {
    TokReturnStatus = 0x79,
    TokColMetadata = 0x81,
    TokError = 0xAA,
    TokInfo = 0xAB,
    TokReturnValue = 0xAC,
    TokLoginAck = 0xAD,
    TokRow = 0xD1,
    TokNbcRow = 0xD2,
    TokEnvChange = 0xE3,
    TokDone = 0xFD,
    TokDoneProc = 0xFE,
    TokDoneInProc = 0xFF,
};

// Each value is a single bit, so several combine with |.
enum DoneStatus : uint16_t {
    DoneMore = 0x0001,
    DoneError = 0x0002,
    DoneInXact = 0x0004,
    DoneCount = 0x0010,
    DoneAttn = 0x0020,
};

enum EnvChangeType : uint8_t {
    EnvDatabase = 1,
    EnvLanguage = 2,
    EnvPacketSize = 4,
    EnvCollation = 7,
    EnvBeginTran = 8,
    EnvCommitTran = 9,
    EnvRollbackTran = 10,
};

// Data type bytes of TYPE_INFO.
enum TdsType : uint8_t {
    // The names without N (TInt4, TFlt8 and so on) are fixed-length types with no length byte in
    // TYPE_INFO or in values, while readTypeInfo and readValue read the N forms as
    // length-prefixed.
    TNull = 0x1F,
    TInt1 = 0x30,
    TBit = 0x32,
    TInt2 = 0x34,
    TInt4 = 0x38,
    TDateTime4 = 0x3A,
    TFlt4 = 0x3B,
    TMoney = 0x3C,
    TDateTime = 0x3D,
    TFlt8 = 0x3E,
    TMoney4 = 0x7A,
    TInt8 = 0x7F,
    TGuid = 0x24,
    TIntN = 0x26,
    TDecimal = 0x37,
    TNumeric = 0x3F,
    TBitN = 0x68,
    TDecimalN = 0x6A,
    TNumericN = 0x6C,
    TFltN = 0x6D,
    TMoneyN = 0x6E,
    TDateTimeN = 0x6F,
    TDateN = 0x28,
    TTimeN = 0x29,
    TDateTime2N = 0x2A,
    TDateTimeOffsetN = 0x2B,
    TChar = 0x2F,
    TVarChar = 0x27,
    TBinary = 0x2D,
    TVarBinary = 0x25,
    TBigVarBinary = 0xA5,
    TBigVarChar = 0xA7,
    TBigBinary = 0xAD,
    TBigChar = 0xAF,
    TNVarChar = 0xE7,
    TNChar = 0xEF,
    TXml = 0xF1,
    TUdt = 0xF0,
    TText = 0x23,
    TImage = 0x22,
    TNText = 0x63,
    TVariant = 0x62,
};

// SQL_Latin1_General_CP1_CI_AS: LCID 0x0409 with the ignore-case/kana/width flags, sort id 52.
constexpr uint8_t DefaultCollation[5] = {0x09, 0x04, 0xD0, 0x00, 0x34};

} // namespace standin::tds
