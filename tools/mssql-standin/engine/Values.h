// SQL Server value rules: type names, conversions between types with SQL Server's error numbers
// and texts, date text parsing under DATEFORMAT, Windows-1252 substitution and the storage form
// of values in SQLite.
#pragma once

#include "Engine.h"

#include <stdexcept>
#include <string>

namespace standin {

// How far an error reaches, as SQL Server classifies it with XACT_ABORT OFF.
enum class ErrorScope : uint8_t {
    Statement,     // the statement is rolled back, the batch and transaction go on
    Batch,         // the batch stops, the open transaction stays
    BatchRollback, // the batch stops and the open transaction is rolled back
};

class SqlError : public std::runtime_error {
public:
    SqlError(int32_t number, std::string text, ErrorScope scope = ErrorScope::Statement,
             uint8_t severity = 16, uint8_t state = 1);
    Message message;
    ErrorScope scope;
    std::vector<Message> more; // errors SQL Server sends after this one (e.g. 1750)
};

enum class DateOrder : uint8_t { mdy, dmy, ymd, ydm, myd, dym };

// A value together with the type SQL Server gives it.
struct Typed {
    Value v;
    TypeInfo t;
};

std::string lowerAscii(std::string s);
bool iequals(const std::string &a, const std::string &b);

// "int", "nvarchar(50)", "decimal(10,2)", "varchar(max)" as SQL Server writes them.
std::string typeName(SqlType t);
std::string typeText(const TypeInfo &t);
// Parses a bare type name (no length); false when unknown.
bool typeFromName(const std::string &name, SqlType &out);
bool isStringType(SqlType t);
bool isUnicodeType(SqlType t);
bool isBinaryType(SqlType t);
bool isIntegerType(SqlType t);
bool isExactNumeric(SqlType t); // decimal, numeric, money, smallmoney
bool isNumericType(SqlType t);  // integers, bit, exact numerics, float, real
bool isDateType(SqlType t);
// Data type precedence: the higher wins in comparisons and arithmetic.
int typePrecedence(SqlType t);
// Fills default length/precision/scale for a type written without them.
TypeInfo defaultTypeInfo(SqlType t, bool inCast);

struct ConvertContext {
    DateOrder dateOrder = DateOrder::mdy;
    // SQL Server 2019 and later name table, column and value (2628); older ones say 8152.
    bool namedTruncation = true;
};

// Explicit (CAST/CONVERT) or implicit conversion; strings are truncated silently.
Value convertValue(const Typed &src, const TypeInfo &target, const ConvertContext &ctx,
                   int style = -1);
// A decimal's exact text: "-" when negative, at least one digit before the point, scale digits
// after it.
std::string decimalText(const DecimalValue &d);
// True when src is already what converting it to target gives: a whole number in the range of
// an integer type, a float for float, a text that fits a varying text type without a change of
// code page.
bool keepsItsValue(const Typed &src, const TypeInfo &target);
// Assignment to a column: as convertValue, but a too-long string or binary raises 2628.
Value assignValue(const Typed &src, const TypeInfo &target, const ConvertContext &ctx,
                  const std::string &tableName, const std::string &columnName);

// Bytes a value of type t takes in a row or an index key when the size is fixed by the type
// (bit: 1); -1 for variable-length types.
int fixedStorageBytes(const TypeInfo &t);
// sys.columns.max_length: the fixed size, the declared length in bytes, -1 for (max).
int maxLength(const TypeInfo &t);
// Bytes of a value in an index key: the fixed size, or the stored length of the value.
int keyBytes(const TypeInfo &t, const Value &v);

// UTF-8 text with every character outside Windows-1252 replaced by '?'.
std::string toCodePage(const std::string &utf8);
size_t utf8Length(const std::string &s);  // characters
size_t utf16Length(const std::string &s); // UTF-16 code units
std::string utf8Prefix(const std::string &s, size_t chars);

// Text form as SQL Server's CONVERT(varchar, x) writes it (style 0 defaults).
std::string valueToText(const Typed &x, int style = -1);
// The literal that shows a value in messages such as the duplicate key text.
std::string valueForMessage(const Typed &x);

// Comparison under the case-insensitive collation; both values of comparable types.
int compareValues(const Typed &a, const Typed &b, const ConvertContext &ctx);
int compareText(const std::string &a, const std::string &b); // CI, trailing blanks ignored

// Date helpers.
int32_t daysFromCivil(int y, int m, int d);
void civilFromDays(int32_t days, int &y, int &m, int &d);
DateTimeValue nowLocal();

// Short makers for the catalog views and procedures.
inline TypeInfo ti(SqlType t, int32_t len = 0, uint8_t precision = 0, uint8_t scale = 0) {
    return TypeInfo{t, len, precision, scale};
}

// The type of names in the catalog views (sysname).
inline const TypeInfo kSysname = ti(SqlType::NVarChar, 128);

inline Value vInt(int64_t i) {
    Value v;
    v.kind = Value::Kind::Int;
    v.i = i;
    return v;
}

inline Value vStr(const std::string &s) {
    Value v;
    v.kind = Value::Kind::String;
    v.s = s;
    return v;
}

} // namespace standin
