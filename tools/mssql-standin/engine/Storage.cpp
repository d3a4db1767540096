#include "Storage.h"

#include <cstdint>
#include <cstring>

namespace standin {

namespace {

constexpr int64_t kTicksPerDay = 864000000000LL;

int ciCompare(void *, int la, const void *a, int lb, const void *b) {
    return compareText(std::string(static_cast<const char *>(a), static_cast<size_t>(la)),
                       std::string(static_cast<const char *>(b), static_cast<size_t>(lb)));
}

} // namespace

SqliteStmt::SqliteStmt(sqlite3 *db, const std::string &sql) {
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) !=
        SQLITE_OK)
        throw SqlError(50000, std::string("Storage error: ") + sqlite3_errmsg(db));
}

void registerCollation(sqlite3 *db) {
    sqlite3_create_collation(db, "CI", SQLITE_UTF8, nullptr, ciCompare);
}

std::string storageDecl(const TypeInfo &t) {
    switch (t.type) {
    case SqlType::Float:
    case SqlType::Real:
        return "REAL";
    case SqlType::Decimal:
    case SqlType::Numeric:
    case SqlType::Money:
    case SqlType::SmallMoney:
        return "TEXT";
    case SqlType::Char:
    case SqlType::VarChar:
    case SqlType::NChar:
    case SqlType::NVarChar:
    case SqlType::Text:
    case SqlType::NText:
    case SqlType::Xml:
    case SqlType::SqlVariant:
        return "TEXT COLLATE CI";
    case SqlType::Binary:
    case SqlType::VarBinary:
    case SqlType::Image:
    case SqlType::Timestamp:
    case SqlType::UniqueIdentifier:
        return "BLOB";
    case SqlType::DateTimeOffset:
        return "TEXT";
    default:
        return "INTEGER";
    }
}

void bindValue(sqlite3_stmt *s, int i, const Value &v, const TypeInfo &t, bool lasting) {
    const auto keep = lasting ? SQLITE_STATIC : SQLITE_TRANSIENT;
    switch (v.kind) {
    case Value::Kind::Null:
        sqlite3_bind_null(s, i);
        break;
    case Value::Kind::Int:
        sqlite3_bind_int64(s, i, v.i);
        break;
    case Value::Kind::Float:
        sqlite3_bind_double(s, i, v.f);
        break;
    case Value::Kind::Decimal: {
        std::string d = decimalText(v.dec);
        sqlite3_bind_text(s, i, d.data(), static_cast<int>(d.size()), SQLITE_TRANSIENT);
        break;
    }
    case Value::Kind::String:
        sqlite3_bind_text(s, i, v.s.data(), static_cast<int>(v.s.size()), keep);
        break;
    case Value::Kind::Binary:
    case Value::Kind::Guid:
        sqlite3_bind_blob(s, i, v.s.data(), static_cast<int>(v.s.size()), keep);
        break;
    case Value::Kind::DateTime:
        if (t.type == SqlType::DateTimeOffset) {
            std::string d = std::to_string(v.dt.days * kTicksPerDay + v.dt.ticks) + "|" +
                            std::to_string(v.dt.offsetMinutes);
            sqlite3_bind_text(s, i, d.data(), static_cast<int>(d.size()), SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_int64(s, i, v.dt.days * kTicksPerDay + v.dt.ticks);
        }
        break;
    }
}

Value readValue(sqlite3_stmt *s, int i, const TypeInfo &t) {
    Value v;
    if (sqlite3_column_type(s, i) == SQLITE_NULL)
        return v;
    switch (t.type) {
    case SqlType::TinyInt:
    case SqlType::SmallInt:
    case SqlType::Int:
    case SqlType::BigInt:
    case SqlType::Bit:
        v.kind = Value::Kind::Int;
        v.i = sqlite3_column_int64(s, i);
        break;
    case SqlType::Float:
    case SqlType::Real:
        v.kind = Value::Kind::Float;
        v.f = sqlite3_column_double(s, i);
        break;
    case SqlType::Decimal:
    case SqlType::Numeric:
    case SqlType::Money:
    case SqlType::SmallMoney: {
        const char *txt = reinterpret_cast<const char *>(sqlite3_column_text(s, i));
        v.kind = Value::Kind::Decimal;
        __int128 u = 0;
        int scale = 0;
        bool neg = false, dot = false;
        for (const char *p = txt; *p; ++p) {
            if (*p == '-')
                neg = true;
            else if (*p == '.')
                dot = true;
            else {
                u = u * 10 + (*p - '0');
                if (dot)
                    ++scale;
            }
        }
        v.dec.unscaled = neg ? -u : u;
        v.dec.scale = static_cast<uint8_t>(scale);
        v.dec.precision = t.precision ? t.precision : t.type == SqlType::Money ? 19 : 10;
        break;
    }
    case SqlType::Binary:
    case SqlType::VarBinary:
    case SqlType::Image:
    case SqlType::Timestamp:
    case SqlType::UniqueIdentifier: {
        v.kind = t.type == SqlType::UniqueIdentifier ? Value::Kind::Guid : Value::Kind::Binary;
        const void *b = sqlite3_column_blob(s, i);
        int n = sqlite3_column_bytes(s, i);
        v.s.assign(static_cast<const char *>(b), static_cast<size_t>(n));
        break;
    }
    case SqlType::Date:
    case SqlType::Time:
    case SqlType::DateTime:
    case SqlType::DateTime2:
    case SqlType::SmallDateTime: {
        v.kind = Value::Kind::DateTime;
        int64_t x = sqlite3_column_int64(s, i);
        v.dt.days = static_cast<int32_t>(x / kTicksPerDay);
        v.dt.ticks = x % kTicksPerDay;
        break;
    }
    case SqlType::DateTimeOffset: {
        v.kind = Value::Kind::DateTime;
        std::string txt = reinterpret_cast<const char *>(sqlite3_column_text(s, i));
        size_t bar = txt.find('|');
        int64_t x = std::stoll(txt.substr(0, bar));
        v.dt.days = static_cast<int32_t>(x / kTicksPerDay);
        v.dt.ticks = x % kTicksPerDay;
        v.dt.offsetMinutes = static_cast<int16_t>(std::stoi(txt.substr(bar + 1)));
        break;
    }
    default: {
        v.kind = Value::Kind::String;
        const char *txt = reinterpret_cast<const char *>(sqlite3_column_text(s, i));
        v.s.assign(txt, static_cast<size_t>(sqlite3_column_bytes(s, i)));
        break;
    }
    }
    return v;
}

} // namespace standin
