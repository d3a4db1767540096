/*
 * Converts between the engine's Value and TypeInfo and TDS column types and values. For output,
 * wireTypeFor chooses a WireType from a column's TypeInfo and the negotiated TDS version,
 * writeTypeInfo sends it in column metadata, and writeValue encodes each row value against that
 * same WireType. For input, readTypeInfo parses a client's TYPE_INFO into a ClientType, and
 * readValue decodes values with it. Dates are held as a day count from the first day of year 1
 * plus 100-ns ticks since midnight, and daysFromCivil, civilFromDays and formatDateTime convert
 * that form. The scratch string passed to writeValue and readValue holds encoded or raw bytes and
 * is overwritten on each call.
 */
#include "TypeCodec.h"

#include "PacketIo.h"
#include "Protocol.h"
#include "Text.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace standin::tds {

namespace {

constexpr int32_t Days1900 = 693595; // 1900-01-01 counted from 0001-01-01
// 86400 seconds times 10^7 ticks per second, so one tick is 100 ns.
constexpr int64_t TicksPerDay = 864000000000LL;
// As a two-byte maximum length, this value marks a PLP (chunked) type, and readTypeInfo sets plp
// from it.
constexpr uint32_t PlpMarker = 0xFFFF;
// The total-length value that marks a PLP NULL.
constexpr uint64_t PlpNull = ~uint64_t(0);

// Divisors that turn 100-ns ticks into units of a time scale as Pow10[7 - scale]; scale 3 divides
// by 10^4 to get milliseconds.
constexpr int64_t Pow10[] = {
    1,        10,        100,        1000,          10000,          100000,         1000000,
    10000000, 100000000, 1000000000, 10000000000LL, 100000000000LL, 1000000000000LL};

__int128 pow10i(int n) {
    __int128 v = 1;
    while (n-- > 0)
        v *= 10;
    return v;
}

// Rescales with rounding half away from zero.
__int128 rescale(__int128 v, int from, int to) {
    if (to >= from)
        return v * pow10i(to - from);
    __int128 div = pow10i(from - to);
    __int128 q = v / div, r = v % div;
    // Rounds half away from zero. Rescaling 125 from scale 2 to scale 1 gives q 12 and r 5, and
    // since 2*5 >= 10, the result is 13. For -125 the result is -13, because C++ division
    // truncates toward zero and r keeps v's sign.
    if (2 * (r < 0 ? -r : r) >= div)
        q += v < 0 ? -1 : 1;
    return q;
}

// Value bytes of a decimal for its precision: one sign byte plus 4, 8, 12 or 16 magnitude bytes,
// so precision 18 gives 9.
uint8_t decimalBytes(uint8_t precision) {
    if (precision <= 9)
        return 5;
    if (precision <= 19)
        return 9;
    if (precision <= 28)
        return 13;
    return 17;
}

uint8_t timeBytes(uint8_t scale) {
    // Bytes of a time value at this scale. At scale 7 a day has up to 864000000000 ticks and needs
    // five bytes; at scale 2 the units are 10 ms, at most 8640000, which fits in three.
    return scale <= 2 ? 3 : scale <= 4 ? 4 : 5;
}

int64_t asInt(const Value &v) {
    switch (v.kind) {
    case Value::Kind::Float:
        return static_cast<int64_t>(v.f);
    case Value::Kind::Decimal:
        // Integer part of a decimal, truncated toward zero: unscaled 1299 at scale 2 gives 12.
        return static_cast<int64_t>(v.dec.unscaled / pow10i(v.dec.scale));
    default:
        return v.i;
    }
}

double asDouble(const Value &v) {
    switch (v.kind) {
    case Value::Kind::Int:
        return static_cast<double>(v.i);
    case Value::Kind::Decimal:
        return static_cast<double>(v.dec.unscaled) / std::pow(10.0, v.dec.scale);
    default:
        return v.f;
    }
}

__int128 asScaled(const Value &v, int scale) {
    switch (v.kind) {
    case Value::Kind::Int:
        return static_cast<__int128>(v.i) * pow10i(scale);
    case Value::Kind::Float:
        // A float is rounded to the nearest unit of the scale, so 1.23456 at scale 4 becomes
        // 12346.
        return static_cast<__int128>(std::llround(v.f * std::pow(10.0, scale)));
    default:
        // Any other kind is read as a decimal and rescaled with rounding.
        return rescale(v.dec.unscaled, v.dec.scale, scale);
    }
}

void putLe(PacketWriter &w, uint64_t v, int n) {
    uint8_t b[8];
    for (int k = 0; k < n; ++k)
        b[k] = uint8_t(v >> (8 * k));
    w.put(b, n);
}

void putTime(PacketWriter &w, int64_t ticks, uint8_t scale) {
    // For example, 12:00:00 is 432000000000 ticks, which at scale 3 divides to 43200000 and is
    // written in four bytes.
    putLe(w, uint64_t(ticks / Pow10[7 - scale]), timeBytes(scale));
}

void putDecimal(PacketWriter &w, __int128 unscaled, uint8_t len) {
    w.u8(len);
    // The sign byte is 1 for zero and positive values and 0 for negative ones. The magnitude
    // follows little-endian in len-1 bytes, so -12.34 at scale 2 with len 5 is 05 00 D2 04 00 00.
    w.u8(unscaled < 0 ? 0 : 1);
    unsigned __int128 mag = unscaled < 0 ? -static_cast<unsigned __int128>(unscaled)
                                         : static_cast<unsigned __int128>(unscaled);
    uint8_t b[16];
    for (int k = 0; k < 16; ++k)
        b[k] = uint8_t(mag >> (8 * k));
    w.put(b, len - 1);
}

// PLP form: the total length, then one chunk holding all bytes with its length, then a zero chunk
// length as the terminator. An empty value sends total 0 and the terminator only.
void putPlp(PacketWriter &w, const std::string &bytes) {
    w.u64(bytes.size());
    if (!bytes.empty()) {
        w.u32(uint32_t(bytes.size()));
        w.put(bytes.data(), bytes.size());
    }
    w.u32(0);
}

// A dummy text pointer and timestamp precede text/ntext/image data in rows.
void putTextPtr(PacketWriter &w, const std::string &bytes) {
    static const char zeros[24] = {};
    // Text pointer length 16, then 24 zero bytes covering the 16-byte pointer and the 8-byte
    // timestamp, then the 4-byte data length.
    w.u8(16);
    w.put(zeros, 24);
    w.u32(uint32_t(bytes.size()));
    w.put(bytes.data(), bytes.size());
}

// The bytes of a value of a character or binary type as sent on the wire.
void wireBytes(const WireType &wt, const Value &v, std::string &out) {
    out.clear();
    switch (wt.tds) {
    case TBigChar:
    case TBigVarChar:
    case TText:
        // Binary values in a char column are sent unconverted; text is converted from UTF-8 to
        // Windows-1252.
        if (v.kind == Value::Kind::Binary)
            out = v.s;
        else
            utf8ToCp1252(v.s, out);
        return;
    case TNChar:
    case TNVarChar:
    case TNText:
    case TXml:
        // wireTypeFor sets asText on date and time columns for versions below Tds73, and those
        // columns get the formatted text as nvarchar.
        if (wt.asText)
            utf8ToUtf16le(formatDateTime(wt.sql, wt.scale, v.dt), out);
        else
            utf8ToUtf16le(v.s, out);
        return;
    default:
        out = v.s;
    }
}

void writeVariant(PacketWriter &w, const Value &v, bool dateTypes, std::string &scratch) {
    switch (v.kind) {
    case Value::Kind::Null:
        w.u32(0);
        return;
    case Value::Kind::Int:
        // Each variant starts with its total length, which counts the base type byte and the
        // property count byte (the 2) plus properties and data. Integers always go as bigint and
        // floats as float.
        w.u32(2 + 8);
        w.u8(TInt8);
        w.u8(0);
        w.u64(uint64_t(v.i));
        return;
    case Value::Kind::Float: {
        w.u32(2 + 8);
        w.u8(TFlt8);
        w.u8(0);
        uint64_t bits;
        std::memcpy(&bits, &v.f, 8);
        w.u64(bits);
        return;
    }
    case Value::Kind::Decimal: {
        uint8_t len = decimalBytes(v.dec.precision);
        w.u32(2 + 2 + len);
        w.u8(TNumericN);
        w.u8(2);
        w.u8(v.dec.precision);
        w.u8(v.dec.scale);
        // putDecimal writes its own length byte; variant data has none.
        unsigned __int128 mag = v.dec.unscaled < 0 ? -static_cast<unsigned __int128>(v.dec.unscaled)
                                                   : static_cast<unsigned __int128>(v.dec.unscaled);
        w.u8(v.dec.unscaled < 0 ? 0 : 1);
        uint8_t b[16];
        for (int k = 0; k < 16; ++k)
            b[k] = uint8_t(mag >> (8 * k));
        w.put(b, len - 1);
        return;
    }
    case Value::Kind::String:
        scratch.clear();
        utf8ToUtf16le(v.s, scratch);
        // Data is capped at 8000 bytes to match the maximum length written as a property; the 7
        // property bytes are the 5 collation bytes and the 2-byte maximum length.
        scratch.resize(std::min<size_t>(scratch.size(), 8000));
        w.u32(uint32_t(2 + 7 + scratch.size()));
        w.u8(TNVarChar);
        w.u8(7);
        w.put(DefaultCollation, 5);
        w.u16(8000);
        w.put(scratch.data(), scratch.size());
        return;
    case Value::Kind::Binary: {
        size_t n = std::min<size_t>(v.s.size(), 8000);
        w.u32(uint32_t(2 + 2 + n));
        w.u8(TBigVarBinary);
        w.u8(2);
        w.u16(8000);
        w.put(v.s.data(), n);
        return;
    }
    case Value::Kind::Guid:
        w.u32(2 + 16);
        w.u8(TGuid);
        w.u8(0);
        w.put(v.s.data(), 16);
        return;
    case Value::Kind::DateTime:
        // From Tds73 on, a datetime goes as datetime2 at scale 7: one scale property byte plus 5
        // time bytes and 3 day bytes. Older clients get datetime, as days since 1900 and
        // 1/300-second units.
        if (dateTypes) {
            w.u32(2 + 1 + 8);
            w.u8(TDateTime2N);
            w.u8(1);
            w.u8(7);
            putTime(w, v.dt.ticks, 7);
            putLe(w, uint32_t(v.dt.days), 3);
        } else {
            // Ticks become 1/300 seconds, rounded, so one second (10^7 ticks) gives (3*10^7 +
            // 50000) / 100000 = 300.
            int64_t t300 = (v.dt.ticks * 3 + 50000) / 100000;
            int32_t days = v.dt.days - Days1900;
            w.u32(2 + 8);
            w.u8(TDateTime);
            w.u8(0);
            w.u32(uint32_t(days));
            w.u32(uint32_t(t300));
        }
        return;
    }
}

} // namespace

int32_t daysFromCivil(int y, unsigned m, unsigned d) {
    // Counting years from March moves the leap day to the end of the year, so January and February
    // belong to the previous year.
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    // For year 1900, month 1, day 1, the steps give y 1899, era 4, yoe 299, doy 306 and doe
    // 109513, and 4*146097 + 109513 - 306 = 693595, which is Days1900.
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // era * 146097 + doe counts from 0000-03-01; 0001-01-01 is day 306 of that count.
    return era * 146097 + static_cast<int>(doe) - 306;
}

void civilFromDays(int32_t days, int &y, unsigned &m, unsigned &d) {
    // Inverse of daysFromCivil. Adding 306 makes the count start in March of year 0, so day 0
    // gives doe 306, yoe 0 and mp 10, which yields day 1, month 1, year 1.
    int32_t z = days + 306;
    // Floor division keeps negative counts in the right era, so every era starts on a multiple of
    // 146097 days.
    const int era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int>(yoe) + era * 400 + (m <= 2);
}

std::string formatDateTime(SqlType t, uint8_t scale, const DateTimeValue &dt) {
    char buf[64];
    int y;
    unsigned mo, d;
    // datetimeoffset is stored as UTC; its text shows local time and the offset.
    int64_t ticks = dt.ticks;
    int32_t days = dt.days;
    if (t == SqlType::DateTimeOffset) {
        // An offset is in minutes, and a minute is 600000000 ticks. The loops carry into the day
        // count, so 23:30 UTC with +60 becomes 00:30 of the next day.
        ticks += int64_t(dt.offsetMinutes) * 600000000LL;
        while (ticks < 0) {
            ticks += TicksPerDay;
            --days;
        }
        while (ticks >= TicksPerDay) {
            ticks -= TicksPerDay;
            ++days;
        }
    }
    civilFromDays(days, y, mo, d);
    int64_t secs = ticks / 10000000;
    int64_t frac = ticks % 10000000;
    char time[32];
    int n = std::snprintf(time, sizeof time, "%02d:%02d:%02d", int(secs / 3600),
                          int(secs / 60 % 60), int(secs % 60));
    // The fraction is always printed as seven digits and then cut to the scale. n is 8 for
    // hh:mm:ss, so at scale 3 the string ends after the dot and three digits: a fraction of
    // 1234567 at 12:00:00 gives 12:00:00.123.
    if (scale > 0)
        std::snprintf(time + n, sizeof time - n, ".%07lld", static_cast<long long>(frac));
    if (scale > 0 && scale < 7)
        time[n + 1 + scale] = '\0';
    switch (t) {
    case SqlType::Date:
        std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", y, mo, d);
        break;
    case SqlType::Time:
        return time;
    case SqlType::DateTimeOffset: {
        int off = dt.offsetMinutes;
        std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %s %c%02d:%02d", y, mo, d, time,
                      off < 0 ? '-' : '+', std::abs(off) / 60, std::abs(off) % 60);
        break;
    }
    default:
        std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %s", y, mo, d, time);
    }
    return buf;
}

WireType wireTypeFor(const TypeInfo &t, uint32_t tdsVersion) {
    // Versions compare numerically, so any later version gets both the PLP and the date-type
    // encodings.
    const bool plpOk = tdsVersion >= Tds72;
    const bool dateTypes = tdsVersion >= Tds73;
    WireType w;
    w.sql = t.type;
    w.dateTypes = dateTypes;
    auto charType = [&](uint8_t fixed, uint8_t var, uint8_t longType, bool wide) {
        int32_t limit = wide ? 4000 : 8000;
        // A negative length means max, and nvarchar beyond 4000 characters or other types beyond
        // 8000 bytes also count as max. The fixed types (var 0) never take that branch and keep
        // their declared length.
        bool isMax = t.length < 0 || t.length > limit;
        if (isMax && var != 0) {
            // Max types use PLP from Tds72 on; older clients get the long text, ntext or image
            // type instead.
            if (plpOk) {
                w.tds = var;
                w.maxLen = PlpMarker;
                w.plp = true;
            } else {
                w.tds = longType;
                w.maxLen = longType == TNText ? 0x7FFFFFFE : 0x7FFFFFFF;
            }
            return;
        }
        w.tds = fixed ? fixed : var;
        // Lengths are in bytes on the wire, so nvarchar(10) gets 20, and a length of 0 is raised
        // to 1.
        w.maxLen = uint32_t(std::max(t.length, 1)) * (wide ? 2 : 1);
    };
    switch (t.type) {
    case SqlType::Null:
    case SqlType::Int:
        w.tds = TIntN;
        w.maxLen = 4;
        break;
    case SqlType::TinyInt:
        w.tds = TIntN;
        w.maxLen = 1;
        break;
    case SqlType::SmallInt:
        w.tds = TIntN;
        w.maxLen = 2;
        break;
    case SqlType::BigInt:
        w.tds = TIntN;
        w.maxLen = 8;
        break;
    case SqlType::Bit:
        w.tds = TBitN;
        w.maxLen = 1;
        break;
    case SqlType::Decimal:
    case SqlType::Numeric:
        w.tds = t.type == SqlType::Decimal ? TDecimalN : TNumericN;
        // Precision 0 means unspecified and becomes 18, which takes 9 value bytes.
        w.precision = t.precision ? t.precision : 18;
        w.scale = t.scale;
        w.maxLen = decimalBytes(w.precision);
        break;
    case SqlType::Money:
        w.tds = TMoneyN;
        w.maxLen = 8;
        break;
    case SqlType::SmallMoney:
        w.tds = TMoneyN;
        w.maxLen = 4;
        break;
    case SqlType::Float:
        w.tds = TFltN;
        w.maxLen = 8;
        break;
    case SqlType::Real:
        w.tds = TFltN;
        w.maxLen = 4;
        break;
    case SqlType::Char:
        charType(TBigChar, 0, 0, false);
        break;
    case SqlType::VarChar:
        charType(0, TBigVarChar, TText, false);
        break;
    case SqlType::NChar:
        charType(TNChar, 0, 0, true);
        break;
    case SqlType::NVarChar:
        charType(0, TNVarChar, TNText, true);
        break;
    case SqlType::Binary:
        charType(TBigBinary, 0, 0, false);
        break;
    case SqlType::VarBinary:
        charType(0, TBigVarBinary, TImage, false);
        break;
    case SqlType::Text:
        w.tds = TText;
        w.maxLen = 0x7FFFFFFF;
        break;
    case SqlType::NText:
        w.tds = TNText;
        w.maxLen = 0x7FFFFFFE;
        break;
    case SqlType::Image:
        w.tds = TImage;
        w.maxLen = 0x7FFFFFFF;
        break;
    case SqlType::Xml:
        if (plpOk) {
            w.tds = TXml;
            w.maxLen = PlpMarker;
            w.plp = true;
        } else {
            w.tds = TNText;
            w.maxLen = 0x7FFFFFFE;
        }
        break;
    case SqlType::DateTime:
        w.tds = TDateTimeN;
        w.maxLen = 8;
        break;
    case SqlType::SmallDateTime:
        w.tds = TDateTimeN;
        w.maxLen = 4;
        break;
    case SqlType::Date:
    case SqlType::Time:
    case SqlType::DateTime2:
    case SqlType::DateTimeOffset: {
        // Date has no fraction; the other types clamp the scale to 7, the finest unit the tick
        // count holds.
        w.scale = t.type == SqlType::Date ? 0 : std::min<uint8_t>(t.scale, 7);
        if (dateTypes) {
            w.tds = t.type == SqlType::Date        ? TDateN
                    : t.type == SqlType::Time      ? TTimeN
                    : t.type == SqlType::DateTime2 ? TDateTime2N
                                                   : TDateTimeOffsetN;
            break;
        }
        // Below Tds73 these types go as nvarchar text with room for their formatted form. The
        // fraction adds a dot plus one digit per scale unit, so datetime2(3) needs 19 + 4 = 23
        // characters, or 46 bytes.
        int frac = w.scale ? w.scale + 1 : 0;
        int chars = t.type == SqlType::Date        ? 10
                    : t.type == SqlType::Time      ? 8 + frac
                    : t.type == SqlType::DateTime2 ? 19 + frac
                                                   : 26 + frac;
        w.tds = TNVarChar;
        w.maxLen = uint32_t(chars * 2);
        w.asText = true;
        break;
    }
    case SqlType::UniqueIdentifier:
        w.tds = TGuid;
        w.maxLen = 16;
        break;
    case SqlType::SqlVariant:
        w.tds = TVariant;
        w.maxLen = 8016;
        break;
    case SqlType::Timestamp:
        w.tds = TBigBinary;
        w.maxLen = 8;
        w.userType = 80;
        break;
    }
    return w;
}

bool isLongLenType(uint8_t tds) {
    return tds == TText || tds == TNText || tds == TImage;
}

// Writes the TYPE_INFO that readTypeInfo parses. After the type byte comes, depending on the type,
// a length byte, a length with precision and scale, a scale alone, a two- or four-byte maximum
// length with or without collation, or nothing.
void writeTypeInfo(PacketWriter &w, const WireType &wt) {
    w.u8(wt.tds);
    switch (wt.tds) {
    case TIntN:
    case TBitN:
    case TFltN:
    case TMoneyN:
    case TDateTimeN:
    case TGuid:
        w.u8(uint8_t(wt.maxLen));
        break;
    case TDecimalN:
    case TNumericN:
        w.u8(uint8_t(wt.maxLen));
        w.u8(wt.precision);
        w.u8(wt.scale);
        break;
    case TDateN:
        break;
    case TTimeN:
    case TDateTime2N:
    case TDateTimeOffsetN:
        w.u8(wt.scale);
        break;
    case TBigChar:
    case TBigVarChar:
    case TNChar:
    case TNVarChar:
        w.u16(uint16_t(wt.maxLen));
        w.put(DefaultCollation, 5);
        break;
    case TBigBinary:
    case TBigVarBinary:
        w.u16(uint16_t(wt.maxLen));
        break;
    case TText:
    case TNText:
        w.u32(wt.maxLen);
        w.put(DefaultCollation, 5);
        break;
    case TImage:
    case TVariant:
        w.u32(wt.maxLen);
        break;
    case TXml:
        w.u8(0); // no schema collection
        break;
    }
}

void writeValue(PacketWriter &w, const WireType &wt, const Value &v, std::string &scratch) {
    // A Null wire type always sends NULL. The NULL marker depends on the length form: all ones for
    // PLP and two-byte lengths, a zero total for sql_variant, and a zero length byte for the rest.
    if (v.isNull() || wt.sql == SqlType::Null) {
        if (wt.plp)
            w.u64(PlpNull);
        else if (wt.tds == TVariant)
            w.u32(0);
        else if (wt.tds == TBigChar || wt.tds == TBigVarChar || wt.tds == TNChar ||
                 wt.tds == TNVarChar || wt.tds == TBigBinary || wt.tds == TBigVarBinary)
            w.u16(0xFFFF);
        else
            w.u8(0); // byte-length types and the text pointer of text/ntext/image
        return;
    }
    switch (wt.tds) {
    case TIntN:
    case TBitN: {
        int64_t i = asInt(v);
        w.u8(uint8_t(wt.maxLen));
        // Bit values are sent as 0 or 1. Integers are written as the low maxLen bytes, the width
        // the column declares.
        putLe(w, uint64_t(wt.tds == TBitN ? (i != 0) : i), int(wt.maxLen));
        return;
    }
    case TFltN: {
        w.u8(uint8_t(wt.maxLen));
        if (wt.maxLen == 4) {
            float f = static_cast<float>(asDouble(v));
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            w.u32(bits);
        } else {
            double d = asDouble(v);
            uint64_t bits;
            std::memcpy(&bits, &d, 8);
            w.u64(bits);
        }
        return;
    }
    case TMoneyN: {
        // Money is an integer count of 1/10000, and the 8-byte form puts the high 32 bits first;
        // 1.5 becomes 15000 with a high word of 0.
        int64_t m = static_cast<int64_t>(asScaled(v, 4));
        w.u8(uint8_t(wt.maxLen));
        if (wt.maxLen == 4) {
            w.u32(uint32_t(int32_t(m)));
        } else {
            w.u32(uint32_t(uint64_t(m) >> 32));
            w.u32(uint32_t(m));
        }
        return;
    }
    case TDecimalN:
    case TNumericN:
        putDecimal(w, asScaled(v, wt.scale), uint8_t(wt.maxLen));
        return;
    case TDateTimeN:
        w.u8(uint8_t(wt.maxLen));
        if (wt.maxLen == 4) {
            // Smalldatetime sends days since 1900 and whole minutes of 600000000 ticks, two bytes
            // each.
            w.u16(uint16_t(v.dt.days - Days1900));
            w.u16(uint16_t(v.dt.ticks / 600000000LL));
        } else {
            int32_t days = v.dt.days - Days1900;
            int64_t t300 = (v.dt.ticks * 3 + 50000) / 100000;
            // Rounding can reach a full day. 86399.999 seconds is 863999990000 ticks, which rounds
            // to 25920000 = 300*86400, so the value becomes time 0 of the next day.
            if (t300 >= 300LL * 86400) {
                t300 -= 300LL * 86400;
                ++days;
            }
            w.u32(uint32_t(days));
            w.u32(uint32_t(t300));
        }
        return;
    case TDateN:
        w.u8(3);
        putLe(w, uint32_t(v.dt.days), 3);
        return;
    case TTimeN:
        w.u8(timeBytes(wt.scale));
        putTime(w, v.dt.ticks, wt.scale);
        return;
    case TDateTime2N:
        // The length byte is the time bytes plus 3 day bytes, and datetimeoffset adds 2 offset
        // bytes.
        w.u8(uint8_t(timeBytes(wt.scale) + 3));
        putTime(w, v.dt.ticks, wt.scale);
        putLe(w, uint32_t(v.dt.days), 3);
        return;
    case TDateTimeOffsetN:
        w.u8(uint8_t(timeBytes(wt.scale) + 5));
        putTime(w, v.dt.ticks, wt.scale);
        putLe(w, uint32_t(v.dt.days), 3);
        w.u16(uint16_t(v.dt.offsetMinutes));
        return;
    case TGuid:
        w.u8(16);
        // A GUID value that is not exactly 16 bytes long is sent as 16 zero bytes.
        if (v.s.size() == 16) {
            w.put(v.s.data(), 16);
        } else {
            char zeros[16] = {};
            w.put(zeros, 16);
        }
        return;
    case TVariant:
        writeVariant(w, v, wt.dateTypes, scratch);
        return;
    default:
        break;
    }
    // For character and binary types, the bytes are encoded into scratch. They are then sent as
    // PLP, with a text pointer, or with a two-byte length after being cut to the declared maximum.
    wireBytes(wt, v, scratch);
    if (wt.plp) {
        putPlp(w, scratch);
    } else if (isLongLenType(wt.tds)) {
        putTextPtr(w, scratch);
    } else {
        if (scratch.size() > wt.maxLen)
            scratch.resize(wt.maxLen);
        w.u16(uint16_t(scratch.size()));
        w.put(scratch.data(), scratch.size());
    }
}

ClientType readTypeInfo(PacketReader &r) {
    ClientType c;
    // ClientType keeps the wire details readValue needs (type byte, maxLen, precision, scale,
    // plp), while info holds the engine's view. Fields that a case does not set keep their
    // defaults.
    c.tds = r.u8();
    TypeInfo &t = c.info;
    // Integer types map by byte width: 1 is tinyint, 2 smallint, 8 bigint and any other width int.
    auto intType = [](uint32_t len) {
        return len == 1   ? SqlType::TinyInt
               : len == 2 ? SqlType::SmallInt
               : len == 8 ? SqlType::BigInt
                          : SqlType::Int;
    };
    switch (c.tds) {
    case TNull:
        t.type = SqlType::Null;
        break;
    case TInt1:
    case TInt2:
    case TInt4:
    case TInt8:
        c.maxLen = c.tds == TInt1 ? 1 : c.tds == TInt2 ? 2 : c.tds == TInt4 ? 4 : 8;
        t.type = intType(c.maxLen);
        break;
    case TBit:
        c.maxLen = 1;
        t.type = SqlType::Bit;
        break;
    case TFlt4:
        c.maxLen = 4;
        t.type = SqlType::Real;
        t.precision = 24;
        break;
    case TFlt8:
        c.maxLen = 8;
        t.type = SqlType::Float;
        t.precision = 53;
        break;
    case TMoney:
        c.maxLen = 8;
        t.type = SqlType::Money;
        break;
    case TMoney4:
        c.maxLen = 4;
        t.type = SqlType::SmallMoney;
        break;
    case TDateTime:
        c.maxLen = 8;
        t.type = SqlType::DateTime;
        break;
    case TDateTime4:
        c.maxLen = 4;
        t.type = SqlType::SmallDateTime;
        break;
    case TIntN:
        c.maxLen = r.u8();
        t.type = intType(c.maxLen);
        break;
    case TBitN:
        c.maxLen = r.u8();
        t.type = SqlType::Bit;
        break;
    case TFltN:
        c.maxLen = r.u8();
        t.type = c.maxLen == 4 ? SqlType::Real : SqlType::Float;
        t.precision = c.maxLen == 4 ? 24 : 53;
        break;
    case TMoneyN:
        c.maxLen = r.u8();
        t.type = c.maxLen == 4 ? SqlType::SmallMoney : SqlType::Money;
        break;
    case TDateTimeN:
        c.maxLen = r.u8();
        t.type = c.maxLen == 4 ? SqlType::SmallDateTime : SqlType::DateTime;
        break;
    case TGuid:
        c.maxLen = r.u8();
        t.type = SqlType::UniqueIdentifier;
        break;
    case TDecimalN:
    case TNumericN:
    case TDecimal:
    case TNumeric:
        c.maxLen = r.u8();
        c.precision = r.u8();
        c.scale = r.u8();
        // The precision and scale read here are copied into the TypeInfo after the switch.
        t.type = (c.tds == TNumericN || c.tds == TNumeric) ? SqlType::Numeric : SqlType::Decimal;
        break;
    case TDateN:
        t.type = SqlType::Date;
        break;
    case TTimeN:
    case TDateTime2N:
    case TDateTimeOffsetN:
        c.scale = r.u8();
        if (c.scale > 7)
            throw ProtocolError("bad time scale");
        t.type = c.tds == TTimeN        ? SqlType::Time
                 : c.tds == TDateTime2N ? SqlType::DateTime2
                                        : SqlType::DateTimeOffset;
        break;
    case TChar:
    case TVarChar:
    case TBinary:
    case TVarBinary:
        c.maxLen = r.u8();
        t.type = c.tds == TChar      ? SqlType::Char
                 : c.tds == TVarChar ? SqlType::VarChar
                 : c.tds == TBinary  ? SqlType::Binary
                                     : SqlType::VarBinary;
        t.length = int32_t(c.maxLen);
        break;
    case TBigChar:
    case TBigVarChar:
    case TNChar:
    case TNVarChar:
    case TBigBinary:
    case TBigVarBinary: {
        c.maxLen = r.u16();
        bool wide = c.tds == TNChar || c.tds == TNVarChar;
        if (c.tds != TBigBinary && c.tds != TBigVarBinary)
            r.skip(5); // collation
        // A maximum length of 0xFFFF marks a PLP column, whose TypeInfo length becomes -1 (max).
        // Otherwise nchar and nvarchar lengths are halved from bytes to characters.
        c.plp = c.maxLen == PlpMarker;
        t.type = c.tds == TBigChar      ? SqlType::Char
                 : c.tds == TBigVarChar ? SqlType::VarChar
                 : c.tds == TNChar      ? SqlType::NChar
                 : c.tds == TNVarChar   ? SqlType::NVarChar
                 : c.tds == TBigBinary  ? SqlType::Binary
                                        : SqlType::VarBinary;
        t.length = c.plp ? -1 : int32_t(wide ? c.maxLen / 2 : c.maxLen);
        break;
    }
    case TText:
    case TNText:
        c.maxLen = r.u32();
        r.skip(5);
        t.type = c.tds == TText ? SqlType::Text : SqlType::NText;
        t.length = -1;
        break;
    case TImage:
        c.maxLen = r.u32();
        t.type = SqlType::Image;
        t.length = -1;
        break;
    case TVariant:
        c.maxLen = r.u32();
        t.type = SqlType::SqlVariant;
        break;
    case TXml:
        // A nonzero byte means an XML schema collection follows: database, owner and collection
        // names, each a character count followed by UTF-16 text at two bytes per character.
        if (r.u8()) {
            r.skip(size_t(r.u8()) * 2);
            r.skip(size_t(r.u8()) * 2);
            r.skip(size_t(r.u16()) * 2);
        }
        c.plp = true;
        t.type = SqlType::Xml;
        t.length = -1;
        break;
    default:
        throw ProtocolError("unsupported data type 0x" + std::to_string(c.tds));
    }
    if (c.tds == TDecimalN || c.tds == TNumericN || c.tds == TDecimal || c.tds == TNumeric) {
        t.precision = c.precision;
        t.scale = c.scale;
    } else if (c.tds == TTimeN || c.tds == TDateTime2N || c.tds == TDateTimeOffsetN) {
        t.scale = c.scale;
    }
    return c;
}

namespace {

int64_t readLe(PacketReader &r, unsigned n) {
    // Zero-filled, so an n below 8 leaves the high bytes at 0.
    uint8_t b[8] = {};
    r.read(b, n);
    uint64_t v = 0;
    for (unsigned k = 0; k < n; ++k)
        v |= uint64_t(b[k]) << (8 * k);
    return static_cast<int64_t>(v);
}

int64_t signExtend(int64_t v, unsigned bytes) {
    if (bytes >= 8)
        return v;
    unsigned shift = 64 - 8 * bytes;
    // Moves the value's top byte to the top of 64 bits and shifts back arithmetically, so 0xFFFE
    // in 2 bytes shifts by 48 and becomes -2.
    return static_cast<int64_t>(static_cast<uint64_t>(v) << shift) >> shift;
}

// Text bytes into a UTF-8 string value.
void textValue(uint8_t tds, std::string &raw, Value &out) {
    out.kind = Value::Kind::String;
    out.s.clear();
    if (tds == TNChar || tds == TNVarChar || tds == TNText || tds == TXml) {
        const char *p = raw.data();
        size_t n = raw.size() / 2;
        // XML may start with the UTF-16LE byte order mark FF FE, which is dropped before
        // conversion.
        if (tds == TXml && n > 0 && uint8_t(p[0]) == 0xFF && uint8_t(p[1]) == 0xFE) {
            p += 2;
            --n;
        }
        utf16leToUtf8(p, n, out.s);
    } else {
        cp1252ToUtf8(raw, out.s);
    }
}

void readPlp(PacketReader &r, std::string &raw, bool &isNull) {
    raw.clear();
    uint64_t total = r.u64();
    if (total == PlpNull) {
        isNull = true;
        return;
    }
    isNull = false;
    for (;;) {
        // Chunks follow until one of length 0. Each is appended as it is received, and the
        // announced total is not used to size raw.
        uint32_t chunk = r.u32();
        if (chunk == 0)
            break;
        r.append(raw, chunk);
    }
}

void readFixed(PacketReader &r, uint8_t tds, unsigned len, Value &out) {
    switch (tds) {
    case TInt1:
    case TInt2:
    case TInt4:
    case TInt8:
    case TIntN:
        out.kind = Value::Kind::Int;
        // Tinyint is unsigned, so only wider integers are sign-extended.
        out.i = len == 1 ? readLe(r, 1) : signExtend(readLe(r, len), len);
        return;
    case TBit:
    case TBitN:
        out.kind = Value::Kind::Int;
        out.i = readLe(r, len) != 0;
        return;
    case TFlt4:
    case TFlt8:
    case TFltN:
        out.kind = Value::Kind::Float;
        if (len == 4) {
            uint32_t bits = r.u32();
            float f;
            std::memcpy(&f, &bits, 4);
            out.f = f;
        } else {
            uint64_t bits = r.u64();
            std::memcpy(&out.f, &bits, 8);
        }
        return;
    case TMoney:
    case TMoney4:
    case TMoneyN:
        out.kind = Value::Kind::Decimal;
        if (len == 4) {
            // Smallmoney is a signed 32-bit count of 1/10000, and the cast keeps its sign. Money
            // sends its high 32 bits first.
            out.dec.unscaled = static_cast<int32_t>(r.u32());
            out.dec.precision = 10;
        } else {
            uint64_t hi = r.u32();
            uint64_t lo = r.u32();
            out.dec.unscaled = static_cast<int64_t>((hi << 32) | lo);
            out.dec.precision = 19;
        }
        out.dec.scale = 4;
        return;
    case TDateTime:
    case TDateTime4:
    case TDateTimeN:
        out.kind = Value::Kind::DateTime;
        out.dt.offsetMinutes = 0;
        if (len == 4) {
            out.dt.days = Days1900 + r.u16();
            out.dt.ticks = int64_t(r.u16()) * 600000000LL;
        } else {
            out.dt.days = Days1900 + static_cast<int32_t>(r.u32());
            int64_t t300 = r.u32();
            // 1/300 seconds become ticks as t300 * 10^7 / 300 = t300 * 200000 / 6, with + 3
            // rounding to the nearest; t300 of 1 gives 33333.
            out.dt.ticks = (t300 * 200000 + 3) / 6;
        }
        return;
    case TGuid:
        out.kind = Value::Kind::Guid;
        out.s.clear();
        r.append(out.s, len);
        return;
    default:
        throw ProtocolError("unexpected fixed-length type");
    }
}

} // namespace

void readValue(PacketReader &r, const ClientType &ct, bool inRow, Value &out,
               std::string &scratch) {
    auto setNull = [&out] { out.kind = Value::Kind::Null; };
    switch (ct.tds) {
    case TNull:
        setNull();
        return;
    case TInt1:
    case TInt2:
    case TInt4:
    case TInt8:
    case TBit:
    case TFlt4:
    case TFlt8:
    case TMoney:
    case TMoney4:
    case TDateTime:
    case TDateTime4:
        readFixed(r, ct.tds, ct.maxLen, out);
        return;
    case TIntN:
    case TBitN:
    case TFltN:
    case TMoneyN:
    case TDateTimeN:
    case TGuid: {
        // Nullable fixed types carry a length byte with each value, and 0 means NULL.
        unsigned len = r.u8();
        if (len == 0)
            return setNull();
        if (len > 16)
            throw ProtocolError("bad value length");
        readFixed(r, ct.tds, len, out);
        return;
    }
    case TDecimalN:
    case TNumericN:
    case TDecimal:
    case TNumeric: {
        unsigned len = r.u8();
        if (len == 0)
            return setNull();
        if (len > 17)
            throw ProtocolError("bad decimal length");
        uint8_t sign = r.u8();
        uint8_t b[16] = {};
        r.read(b, len - 1);
        unsigned __int128 mag = 0;
        for (int k = 15; k >= 0; --k)
            mag = (mag << 8) | b[k];
        out.kind = Value::Kind::Decimal;
        // Sign byte 0 is negative and any other value is positive; the magnitude is little-endian
        // in len-1 bytes.
        out.dec.unscaled = sign ? static_cast<__int128>(mag) : -static_cast<__int128>(mag);
        out.dec.precision = ct.precision;
        out.dec.scale = ct.scale;
        return;
    }
    case TDateN:
    case TTimeN:
    case TDateTime2N:
    case TDateTimeOffsetN: {
        unsigned len = r.u8();
        if (len == 0)
            return setNull();
        out.kind = Value::Kind::DateTime;
        out.dt = {};
        unsigned tb = ct.tds == TDateN ? 0 : timeBytes(ct.scale);
        // The value length must match the scale declared in TYPE_INFO: datetime2(7) expects 5 + 3
        // = 8 bytes and datetimeoffset(7) expects 10.
        unsigned expect = tb + (ct.tds == TTimeN ? 0 : 3) + (ct.tds == TDateTimeOffsetN ? 2 : 0);
        if (len != expect)
            throw ProtocolError("bad date/time length");
        if (tb)
            out.dt.ticks = readLe(r, tb) * Pow10[7 - ct.scale];
        if (ct.tds != TTimeN)
            out.dt.days = static_cast<int32_t>(readLe(r, 3));
        if (ct.tds == TDateTimeOffsetN)
            out.dt.offsetMinutes = static_cast<int16_t>(r.u16());
        return;
    }
    case TChar:
    case TVarChar:
    case TBinary:
    case TVarBinary: {
        unsigned len = r.u8();
        // Legacy types mark NULL with the length 0xFF... not used by TDS 7 clients; 0 = NULL.
        if (len == 0)
            return setNull();
        scratch.clear();
        r.append(scratch, len);
        if (ct.tds == TBinary || ct.tds == TVarBinary) {
            out.kind = Value::Kind::Binary;
            out.s.assign(scratch);
        } else {
            textValue(ct.tds, scratch, out);
        }
        return;
    }
    case TVariant: {
        uint32_t total = r.u32();
        if (total == 0)
            return setNull();
        uint8_t base = r.u8();
        uint8_t propBytes = r.u8();
        // The total covers the base type byte, the property count byte and the properties, so it
        // must be at least 2 plus the property count; what remains is the data length.
        if (total < 2u + propBytes)
            throw ProtocolError("bad sql_variant length");
        uint8_t props[8] = {};
        if (propBytes > sizeof props)
            throw ProtocolError("bad sql_variant properties");
        r.read(props, propBytes);
        uint32_t dataLen = total - 2 - propBytes;
        ClientType inner;
        inner.tds = base;
        // Decimal properties are precision then scale, and the time types carry one scale byte.
        switch (base) {
        case TDecimalN:
        case TNumericN:
            inner.precision = props[0];
            inner.scale = props[1];
            break;
        case TTimeN:
        case TDateTime2N:
        case TDateTimeOffsetN:
            inner.scale = props[0];
            break;
        default:
            break;
        }
        switch (base) {
        case TInt1:
        case TInt2:
        case TInt4:
        case TInt8:
        case TBit:
        case TFlt4:
        case TFlt8:
        case TMoney:
        case TMoney4:
        case TDateTime:
        case TDateTime4:
        case TGuid:
            // Fixed base types use the data length as their width, such as 4 for an int or 8 for a
            // float.
            readFixed(r, base, dataLen, out);
            return;
        case TDecimalN:
        case TNumericN: {
            uint8_t sign = r.u8();
            uint8_t b[16] = {};
            if (dataLen - 1 > 16)
                throw ProtocolError("bad sql_variant decimal");
            r.read(b, dataLen - 1);
            unsigned __int128 mag = 0;
            for (int k = 15; k >= 0; --k)
                mag = (mag << 8) | b[k];
            out.kind = Value::Kind::Decimal;
            out.dec.unscaled = sign ? static_cast<__int128>(mag) : -static_cast<__int128>(mag);
            out.dec.precision = inner.precision;
            out.dec.scale = inner.scale;
            return;
        }
        case TBigChar:
        case TBigVarChar:
        case TNChar:
        case TNVarChar:
            scratch.clear();
            r.append(scratch, dataLen);
            textValue(base, scratch, out);
            return;
        case TBigBinary:
        case TBigVarBinary:
            out.kind = Value::Kind::Binary;
            out.s.clear();
            r.append(out.s, dataLen);
            return;
        default:
            // Date types: reuse the length-prefixed reader by faking the prefix.
            break;
        }
        // Date base types have no length byte of their own, so their widths come from the scale
        // property.
        if (base == TDateN || base == TTimeN || base == TDateTime2N || base == TDateTimeOffsetN) {
            out.kind = Value::Kind::DateTime;
            out.dt = {};
            unsigned tb = base == TDateN ? 0 : timeBytes(inner.scale);
            if (tb)
                out.dt.ticks = readLe(r, tb) * Pow10[7 - inner.scale];
            if (base != TTimeN)
                out.dt.days = static_cast<int32_t>(readLe(r, 3));
            if (base == TDateTimeOffsetN)
                out.dt.offsetMinutes = static_cast<int16_t>(r.u16());
            return;
        }
        throw ProtocolError("unsupported sql_variant base type");
    }
    case TXml:
    case TBigChar:
    case TBigVarChar:
    case TNChar:
    case TNVarChar:
    case TBigBinary:
    case TBigVarBinary: {
        bool isNull = false;
        if (ct.plp) {
            readPlp(r, scratch, isNull);
        } else {
            // Non-PLP character and binary values have a two-byte length, and 0xFFFF means NULL.
            uint16_t len = r.u16();
            isNull = len == 0xFFFF;
            scratch.clear();
            if (!isNull)
                r.append(scratch, len);
        }
        if (isNull)
            return setNull();
        if (ct.tds == TBigBinary || ct.tds == TBigVarBinary) {
            out.kind = Value::Kind::Binary;
            out.s.assign(scratch);
        } else {
            textValue(ct.tds, scratch, out);
        }
        return;
    }
    case TText:
    case TNText:
    case TImage: {
        uint32_t len;
        // In rows, text, ntext and image values start with a text pointer length, where 0 means
        // NULL, followed by the pointer and an 8-byte timestamp. Outside rows they have a
        // four-byte length, where all ones means NULL.
        if (inRow) {
            uint8_t ptrLen = r.u8();
            if (ptrLen == 0)
                return setNull();
            r.skip(ptrLen + 8u);
            len = r.u32();
        } else {
            len = r.u32();
            if (len == 0xFFFFFFFF)
                return setNull();
        }
        scratch.clear();
        r.append(scratch, len);
        if (ct.tds == TImage) {
            out.kind = Value::Kind::Binary;
            out.s.assign(scratch);
        } else {
            textValue(ct.tds, scratch, out);
        }
        return;
    }
    default:
        throw ProtocolError("unsupported data type");
    }
}

} // namespace standin::tds
