// Encoding of standin types and values as TDS TYPE_INFO and data, and decoding of what clients
// send (RPC parameters, bulk-load rows) back into standin values.
#pragma once

#include "../Engine.h"

#include <cstdint>
#include <string>

namespace standin::tds {

class PacketReader;
class PacketWriter;

// How one result column or return value travels to a client of a given TDS version.
struct WireType {
    SqlType sql = SqlType::Int;
    uint8_t tds = 0;
    uint32_t maxLen = 0; // the TYPE_INFO length field; 0xFFFF for PLP
    uint8_t precision = 0;
    uint8_t scale = 0;
    bool plp = false;
    bool asText = false;    // a date/time type sent as nvarchar to clients before TDS 7.3
    bool dateTypes = false; // the client knows date, time, datetime2 and datetimeoffset
    uint32_t userType = 0;
};

WireType wireTypeFor(const TypeInfo &t, uint32_t tdsVersion);
// TYPE_INFO without the table name that COLMETADATA adds for text/ntext/image.
void writeTypeInfo(PacketWriter &w, const WireType &wt);
bool isLongLenType(uint8_t tds);
// scratch is reused between calls to avoid allocations.
void writeValue(PacketWriter &w, const WireType &wt, const Value &v, std::string &scratch);

// A type as a client declared it (RPC parameter or bulk-load column).
struct ClientType {
    uint8_t tds = 0;
    uint32_t maxLen = 0;
    uint8_t precision = 0;
    uint8_t scale = 0;
    bool plp = false;
    TypeInfo info;
};

ClientType readTypeInfo(PacketReader &r);
// inRow: text/ntext/image values carry a text pointer (ROW tokens, bulk load); RPC parameters
// do not. scratch is reused between calls.
void readValue(PacketReader &r, const ClientType &ct, bool inRow, Value &out, std::string &scratch);

// Days since 0001-01-01 of a proleptic Gregorian date, and back.
int32_t daysFromCivil(int y, unsigned m, unsigned d);
void civilFromDays(int32_t days, int &y, unsigned &m, unsigned &d);
// ISO text of a date/time value as SQL Server sends it to clients that predate the date types.
std::string formatDateTime(SqlType t, uint8_t scale, const DateTimeValue &dt);

} // namespace standin::tds
