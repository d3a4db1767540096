#include "Values.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace standin {

SqlError::SqlError(int32_t number, std::string text, ErrorScope s, uint8_t severity, uint8_t state)
    : std::runtime_error(text), scope(s) {
    message.number = number;
    message.text = std::move(text);
    message.severity = severity;
    message.state = state;
}

namespace {

// A-Z only, as tolower() in the C locale the server runs in, without a call per character.
inline char lowerAsciiChar(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::string lowerAscii(std::string s) {
    for (char &c : s)
        c = lowerAsciiChar(c);
    return s;
}

bool iequals(const std::string &a, const std::string &b) {
    if (a.size() != b.size())
        return false;
    // Names are mostly written the same way each time: equal bytes need no folding.
    if (std::memcmp(a.data(), b.data(), a.size()) == 0)
        return true;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAsciiChar(a[i]) != lowerAsciiChar(b[i]))
            return false;
    return true;
}

namespace {

struct TypeNameEntry {
    const char *name;
    SqlType type;
};

constexpr TypeNameEntry kTypeNames[] = {
    {"tinyint", SqlType::TinyInt},
    {"smallint", SqlType::SmallInt},
    {"int", SqlType::Int},
    {"bigint", SqlType::BigInt},
    {"bit", SqlType::Bit},
    {"decimal", SqlType::Decimal},
    {"numeric", SqlType::Numeric},
    {"money", SqlType::Money},
    {"smallmoney", SqlType::SmallMoney},
    {"float", SqlType::Float},
    {"real", SqlType::Real},
    {"char", SqlType::Char},
    {"varchar", SqlType::VarChar},
    {"nchar", SqlType::NChar},
    {"nvarchar", SqlType::NVarChar},
    {"text", SqlType::Text},
    {"ntext", SqlType::NText},
    {"binary", SqlType::Binary},
    {"varbinary", SqlType::VarBinary},
    {"image", SqlType::Image},
    {"date", SqlType::Date},
    {"time", SqlType::Time},
    {"datetime", SqlType::DateTime},
    {"datetime2", SqlType::DateTime2},
    {"smalldatetime", SqlType::SmallDateTime},
    {"datetimeoffset", SqlType::DateTimeOffset},
    {"uniqueidentifier", SqlType::UniqueIdentifier},
    {"xml", SqlType::Xml},
    {"sql_variant", SqlType::SqlVariant},
    {"timestamp", SqlType::Timestamp},
    {"rowversion", SqlType::Timestamp},
    {"character", SqlType::Char},
    {"integer", SqlType::Int},
    {"dec", SqlType::Decimal},
    {"double", SqlType::Float},
    {"sysname", SqlType::NVarChar},
};

constexpr int64_t kTicksPerDay = 864000000000LL;

__int128 pow10i(int n) {
    __int128 r = 1;
    for (int i = 0; i < n; ++i)
        r *= 10;
    return r;
}

int digitsOf(__int128 v) {
    if (v < 0)
        v = -v;
    int n = 0;
    while (v > 0) {
        v /= 10;
        ++n;
    }
    return n;
}

std::string trimBlanks(const std::string &s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n'))
        --e;
    return s.substr(b, e - b);
}

// Rescales an unscaled decimal, rounding half away from zero.
__int128 rescale(__int128 v, int from, int to) {
    if (to >= from)
        return v * pow10i(to - from);
    __int128 div = pow10i(from - to);
    __int128 q = v / div, r = v % div;
    if (r < 0)
        r = -r;
    if (r * 2 >= div)
        q += (v < 0 ? -1 : 1);
    return q;
}

bool parseDecimalText(const std::string &text, __int128 &unscaled, int &scale) {
    std::string s = trimBlanks(text);
    size_t i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        neg = s[i] == '-';
        ++i;
    }
    __int128 v = 0;
    int sc = 0, digits = 0;
    bool dot = false;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c == '.' && !dot) {
            dot = true;
            continue;
        }
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
        if (digits < 38 || dot == false) {
            if (v != 0 || c != '0')
                ++digits;
            if (digits > 38)
                return false;
            v = v * 10 + (c - '0');
            if (dot)
                ++sc;
        }
    }
    if (digits == 0 && s.find_first_of("0123456789") == std::string::npos)
        return false;
    unscaled = neg ? -v : v;
    scale = sc;
    return true;
}

const char *kMonthShort[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char *kMonthLong[] = {"january", "february", "march",     "april",   "may",      "june",
                            "july",    "august",   "september", "october", "november", "december"};

int daysInMonth(int y, int m) {
    static const int dm[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0))
        return 29;
    return dm[m - 1];
}

enum class ParseResult { Ok, Syntax, Range };

struct DateParts {
    int y = 1900, m = 1, d = 1;
    bool hasDate = false;
    int64_t timeTicks = 0;
    int fracDigits = 0;
    bool hasOffset = false;
    int offsetMinutes = 0;
};

int twoDigitYear(int y, size_t digits) {
    if (digits <= 2)
        return y < 50 ? 2000 + y : 1900 + y;
    return y;
}

bool allDigits(const std::string &s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
    });
}

int monthFromName(const std::string &name) {
    std::string l = lowerAscii(name);
    if (l.size() < 3)
        return 0;
    for (int i = 0; i < 12; ++i)
        if (std::string(kMonthLong[i]).rfind(l, 0) == 0)
            return i + 1;
    return 0;
}

// hh[:mm[:ss[.fffffff | :fff]]] followed optionally by AM/PM.
ParseResult parseTime(std::string s, DateParts &p, bool datetimeOnly) {
    std::string ampm;
    std::string l = lowerAscii(s);
    if (l.size() >= 2 && (l.ends_with("am") || l.ends_with("pm"))) {
        ampm = l.substr(l.size() - 2);
        s = trimBlanks(s.substr(0, s.size() - 2));
    }
    int parts[3] = {0, 0, 0};
    int n = 0;
    size_t i = 0;
    int64_t frac = 0;
    int fracDigits = 0;
    while (i <= s.size() && n < 3) {
        size_t j = i;
        while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])))
            ++j;
        if (j == i || j - i > 2)
            return ParseResult::Syntax;
        parts[n++] = std::stoi(s.substr(i, j - i));
        i = j;
        if (i == s.size())
            break;
        if (s[i] == ':') {
            ++i;
            if (n == 3) {
                // hh:mm:ss:fff, milliseconds after a colon
                size_t k = i;
                while (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k])))
                    ++k;
                if (k == i || k != s.size() || k - i > 3)
                    return ParseResult::Syntax;
                frac = std::stoll(s.substr(i, k - i)) * 10000;
                fracDigits = 3;
                i = k;
                break;
            }
            continue;
        }
        if (s[i] == '.' && n >= 2) {
            ++i;
            size_t k = i;
            while (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k])))
                ++k;
            if (k != s.size())
                return ParseResult::Syntax;
            std::string f = s.substr(i, k - i);
            if (f.size() > (datetimeOnly ? 3u : 7u))
                return ParseResult::Syntax;
            fracDigits = static_cast<int>(f.size());
            f.resize(7, '0');
            frac = std::stoll(f);
            i = k;
            break;
        }
        return ParseResult::Syntax;
    }
    if (i != s.size())
        return ParseResult::Syntax;
    if (n == 1 && ampm.empty())
        return ParseResult::Syntax;
    int h = parts[0];
    if (!ampm.empty()) {
        if (h > 12)
            return ParseResult::Syntax;
        if (ampm == "am" && h == 12)
            h = 0;
        else if (ampm == "pm" && h < 12)
            h += 12;
    }
    if (h > 23 || parts[1] > 59 || parts[2] > 59)
        return ParseResult::Syntax;
    p.timeTicks = ((h * 60LL + parts[1]) * 60 + parts[2]) * 10000000LL + frac;
    p.fracDigits = fracDigits;
    return ParseResult::Ok;
}

ParseResult validateDate(DateParts &p) {
    if (p.y < 1 || p.y > 9999 || p.m < 1 || p.m > 12 || p.d < 1 || p.d > daysInMonth(p.y, p.m))
        return ParseResult::Range;
    return ParseResult::Ok;
}

// The order of month and day for a date whose year comes first.
bool monthBeforeDayAfterYear(DateOrder o) {
    return o == DateOrder::mdy || o == DateOrder::ymd || o == DateOrder::myd;
}

ParseResult parseNumericDate(const std::string &tok, char sep, SqlType target, DateOrder order,
                             DateParts &p) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i <= tok.size(); ++i) {
        if (i == tok.size() || tok[i] == sep) {
            parts.push_back(tok.substr(start, i - start));
            start = i + 1;
        }
    }
    if (parts.size() != 3)
        return ParseResult::Syntax;
    for (auto &x : parts)
        if (!allDigits(x) || x.size() > 4)
            return ParseResult::Syntax;
    int a = std::stoi(parts[0]), b = std::stoi(parts[1]), c = std::stoi(parts[2]);
    if (parts[0].size() == 4) {
        p.y = a;
        // ISO yyyy-mm-dd is fixed for the newer types; datetime and smalldatetime read it by
        // DATEFORMAT like the other numeric forms.
        bool iso = sep == '-' && target != SqlType::DateTime && target != SqlType::SmallDateTime;
        if (iso || monthBeforeDayAfterYear(order)) {
            p.m = b;
            p.d = c;
        } else {
            p.d = b;
            p.m = c;
        }
    } else {
        int y = 0, m = 0, d = 0;
        size_t ylen = 0;
        switch (order) {
        case DateOrder::mdy:
            m = a, d = b, y = c, ylen = parts[2].size();
            break;
        case DateOrder::dmy:
            d = a, m = b, y = c, ylen = parts[2].size();
            break;
        case DateOrder::ymd:
            y = a, m = b, d = c, ylen = parts[0].size();
            break;
        case DateOrder::ydm:
            y = a, d = b, m = c, ylen = parts[0].size();
            break;
        case DateOrder::myd:
            m = a, y = b, d = c, ylen = parts[1].size();
            break;
        case DateOrder::dym:
            d = a, y = b, m = c, ylen = parts[1].size();
            break;
        }
        if (ylen == 3)
            return ParseResult::Syntax;
        p.y = twoDigitYear(y, ylen);
        p.m = m;
        p.d = d;
    }
    p.hasDate = true;
    return validateDate(p);
}

ParseResult parseDateText(const std::string &text, SqlType target, DateOrder order, DateParts &p) {
    // A text without blanks at its ends is read as it is, without a trimmed copy.
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::string trimmed;
    const std::string &s = !text.empty() && (blank(text.front()) || blank(text.back()))
                               ? (trimmed = trimBlanks(text))
                               : text;
    if (s.empty())
        return ParseResult::Ok; // '' is 1900-01-01 00:00
    bool datetimeOnly = target == SqlType::DateTime || target == SqlType::SmallDateTime;
    // The forms clients send most, "yyyy-mm-dd" and "yyyy-mm-dd hh:mm:ss[.fffffff]" with a blank
    // or a T, read without splitting the text into words; the result is the one the general
    // reading gives.
    auto digitAt = [&](size_t i) { return s[i] >= '0' && s[i] <= '9'; };
    auto number = [&](size_t from, size_t n) {
        int v = 0;
        for (size_t i = from; i < from + n; ++i)
            v = v * 10 + (s[i] - '0');
        return v;
    };
    // "yyyymmdd", the unseparated form, as the general reading takes a single word of 8 digits.
    if (s.size() == 8 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        p.y = number(0, 4);
        p.m = number(4, 2);
        p.d = number(6, 2);
        p.hasDate = true;
        return validateDate(p);
    }
    const bool withT = s.size() > 10 && (s[10] == 'T' || s[10] == 't');
    if ((s.size() == 10 ||
         (s.size() >= 19 && (s[10] == ' ' || withT) && s[13] == ':' && s[16] == ':')) &&
        s[4] == '-' && s[7] == '-' && digitAt(0) && digitAt(1) && digitAt(2) && digitAt(3) &&
        digitAt(5) && digitAt(6) && digitAt(8) && digitAt(9) &&
        std::all_of(s.begin() + std::min<size_t>(s.size(), 11), s.end(),
                    [](char c) { return (c >= '0' && c <= '9') || c == ':' || c == '.'; })) {
        if (s.size() > 10) {
            // "hh:mm:ss" with up to 7 (datetime: 3) fraction digits is read in place; any other
            // time goes through the general reading, which gives the same for these.
            const size_t fracLen = s.size() > 20 ? s.size() - 20 : 0;
            const bool clock = digitAt(11) && digitAt(12) && digitAt(14) && digitAt(15) &&
                               digitAt(17) && digitAt(18) &&
                               (s.size() == 19 || (s[19] == '.' && fracLen >= 1 &&
                                                   fracLen <= (datetimeOnly ? 3u : 7u) &&
                                                   std::all_of(s.begin() + 20, s.end(), [](char c) {
                                                       return c >= '0' && c <= '9';
                                                   })));
            const int h = clock ? number(11, 2) : 0, mi = clock ? number(14, 2) : 0,
                      sec = clock ? number(17, 2) : 0;
            if (clock && h <= 23 && mi <= 59 && sec <= 59) {
                int64_t frac = 0;
                for (size_t k = 0; k < 7; ++k)
                    frac = frac * 10 + (k < fracLen ? s[20 + k] - '0' : 0);
                p.timeTicks = ((h * 60LL + mi) * 60 + sec) * 10000000LL + frac;
                p.fracDigits = static_cast<int>(fracLen);
            } else {
                auto r = parseTime(s.substr(11), p, datetimeOnly);
                if (r != ParseResult::Ok)
                    return r;
            }
        }
        p.y = number(0, 4);
        // ISO yyyy-mm-dd is fixed for the newer types and with a T; datetime and smalldatetime
        // read it by DATEFORMAT like the other numeric forms.
        if (!datetimeOnly || withT || monthBeforeDayAfterYear(order)) {
            p.m = number(5, 2);
            p.d = number(8, 2);
        } else {
            p.d = number(5, 2);
            p.m = number(8, 2);
        }
        p.hasDate = true;
        return validateDate(p);
    }
    // ISO 8601 with T: yyyy-mm-ddThh:mm[:ss[.fff]][Z|+hh:mm]
    size_t tpos = s.find_first_of("Tt");
    if (tpos == 10 && s.size() > 11 && s[4] == '-' && s[7] == '-') {
        std::string d = s.substr(0, 10), t = s.substr(11);
        if (!allDigits(d.substr(0, 4)) || !allDigits(d.substr(5, 2)) || !allDigits(d.substr(8, 2)))
            return ParseResult::Syntax;
        p.y = std::stoi(d.substr(0, 4));
        p.m = std::stoi(d.substr(5, 2));
        p.d = std::stoi(d.substr(8, 2));
        p.hasDate = true;
        size_t z = t.find_first_of("Zz+-");
        if (z != std::string::npos) {
            std::string off = t.substr(z);
            t = t.substr(0, z);
            if (off != "Z" && off != "z") {
                if (off.size() != 6 || off[3] != ':')
                    return ParseResult::Syntax;
                p.hasOffset = true;
                p.offsetMinutes = std::stoi(off.substr(1, 2)) * 60 + std::stoi(off.substr(4, 2));
                if (off[0] == '-')
                    p.offsetMinutes = -p.offsetMinutes;
            } else {
                p.hasOffset = true;
            }
        }
        if (t.find_first_of("aApP") != std::string::npos)
            return ParseResult::Syntax;
        auto r = parseTime(t, p, datetimeOnly);
        if (r != ParseResult::Ok)
            return r;
        return validateDate(p);
    }
    // Split into blank-separated words; a time may carry AM/PM as its own word.
    std::vector<std::string> words;
    {
        size_t i = 0;
        while (i < s.size()) {
            while (i < s.size() && (s[i] == ' ' || s[i] == ','))
                ++i;
            size_t j = i;
            while (j < s.size() && s[j] != ' ' && s[j] != ',')
                ++j;
            if (j > i)
                words.push_back(s.substr(i, j - i));
            i = j;
        }
    }
    std::string timeText;
    std::vector<std::string> dateWords;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string &w = words[i];
        std::string lw = lowerAscii(w);
        if (target == SqlType::DateTimeOffset && (w[0] == '+' || w[0] == '-') && w.size() == 6 &&
            w[3] == ':') {
            p.hasOffset = true;
            p.offsetMinutes = std::stoi(w.substr(1, 2)) * 60 + std::stoi(w.substr(4, 2));
            if (w[0] == '-')
                p.offsetMinutes = -p.offsetMinutes;
            continue;
        }
        if (w.find(':') != std::string::npos ||
            ((lw.ends_with("am") || lw.ends_with("pm")) && lw.size() > 2 &&
             std::isdigit(static_cast<unsigned char>(lw[0])))) {
            if (!timeText.empty())
                return ParseResult::Syntax;
            timeText = w;
            if (i + 1 < words.size()) {
                std::string nx = lowerAscii(words[i + 1]);
                if (nx == "am" || nx == "pm") {
                    timeText += nx;
                    ++i;
                }
            }
            continue;
        }
        dateWords.push_back(w);
    }
    if (!timeText.empty()) {
        auto r = parseTime(timeText, p, datetimeOnly);
        if (r != ParseResult::Ok)
            return r;
    }
    if (dateWords.empty())
        return ParseResult::Ok;
    if (dateWords.size() == 1) {
        const std::string &w = dateWords[0];
        if (allDigits(w)) {
            if (w.size() == 8) {
                p.y = std::stoi(w.substr(0, 4));
                p.m = std::stoi(w.substr(4, 2));
                p.d = std::stoi(w.substr(6, 2));
            } else if (w.size() == 6) {
                p.y = twoDigitYear(std::stoi(w.substr(0, 2)), 2);
                p.m = std::stoi(w.substr(2, 2));
                p.d = std::stoi(w.substr(4, 2));
            } else if (w.size() == 4) {
                p.y = std::stoi(w);
                p.m = 1;
                p.d = 1;
            } else {
                return ParseResult::Syntax;
            }
            p.hasDate = true;
            return validateDate(p);
        }
        for (char sep : {'/', '-', '.'})
            if (w.find(sep) != std::string::npos)
                return parseNumericDate(w, sep, target, order, p);
        return ParseResult::Syntax;
    }
    // Alphabetic month forms: "Jan 5 2020", "5 January 2020", "2020 Jan 5".
    int month = 0;
    std::vector<std::string> nums;
    for (auto &w : dateWords) {
        if (allDigits(w)) {
            nums.push_back(w);
        } else {
            std::string ww = w;
            if (!ww.empty() && ww.back() == '.')
                ww.pop_back();
            int m = monthFromName(ww);
            if (!m || month)
                return ParseResult::Syntax;
            month = m;
        }
    }
    if (!month || nums.size() != 2)
        return ParseResult::Syntax;
    p.m = month;
    if (nums[0].size() == 4) {
        p.y = std::stoi(nums[0]);
        p.d = std::stoi(nums[1]);
    } else {
        p.d = std::stoi(nums[0]);
        p.y = twoDigitYear(std::stoi(nums[1]), nums[1].size());
    }
    p.hasDate = true;
    return validateDate(p);
}

const char *dateTypeLabel(SqlType t) {
    switch (t) {
    case SqlType::SmallDateTime:
        return "smalldatetime";
    case SqlType::DateTime:
        return "datetime";
    default:
        return "datetime";
    }
}

int64_t roundTicks(int64_t ticks, int scale) {
    int64_t unit = 1;
    for (int i = scale; i < 7; ++i)
        unit *= 10;
    return (ticks + unit / 2) / unit * unit;
}

// Rounds to datetime's 1/300 s resolution.
int64_t datetimeTicks(int64_t ticks) {
    // ticks are 100 ns; 1/300 s = 33333.33 ticks
    int64_t units = (ticks * 3 + 50000) / 100000;
    return units * 100000 / 3;
}

bool inRange(SqlType t, const DateTimeValue &v) {
    if (t == SqlType::DateTime)
        return v.days >= daysFromCivil(1753, 1, 1) && v.days <= daysFromCivil(9999, 12, 31);
    if (t == SqlType::SmallDateTime)
        return v.days >= daysFromCivil(1900, 1, 1) &&
               (v.days < daysFromCivil(2079, 6, 6) ||
                (v.days == daysFromCivil(2079, 6, 6) && v.ticks <= (23 * 60 + 59) * 600000000LL));
    return true;
}

// Normalises a date/time value for the target type (rounding, range).
// srcLabel() names the source type in the out-of-range message; it is spelled only then.
template <class Label>
DateTimeValue fitDateTime(DateTimeValue v, const TypeInfo &t, const Label &srcLabel) {
    switch (t.type) {
    case SqlType::Date:
        v.ticks = 0;
        v.offsetMinutes = 0;
        break;
    case SqlType::Time:
        v.days = 0;
        v.ticks = roundTicks(v.ticks, t.scale);
        if (v.ticks >= kTicksPerDay)
            v.ticks = kTicksPerDay - 1;
        v.offsetMinutes = 0;
        break;
    case SqlType::DateTime:
        v.ticks = datetimeTicks(v.ticks);
        v.offsetMinutes = 0;
        break;
    case SqlType::SmallDateTime:
        v.ticks = (v.ticks + 300000000LL) / 600000000LL * 600000000LL;
        v.offsetMinutes = 0;
        break;
    case SqlType::DateTime2:
        v.ticks = roundTicks(v.ticks, t.scale);
        v.offsetMinutes = 0;
        break;
    case SqlType::DateTimeOffset:
        v.ticks = roundTicks(v.ticks, t.scale);
        break;
    default:
        break;
    }
    if (v.ticks >= kTicksPerDay) {
        v.ticks -= kTicksPerDay;
        v.days += 1;
    }
    if (!inRange(t.type, v))
        throw SqlError(242,
                       "The conversion of a " + srcLabel() + " data type to a " +
                           dateTypeLabel(t.type) + " data type resulted in an out-of-range value.",
                       ErrorScope::BatchRollback);
    return v;
}

std::string dateText(int32_t days) {
    int y, m, d;
    civilFromDays(days, y, m, d);
    char b[16];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d", y, m, d);
    return b;
}

std::string timeText(int64_t ticks, int fracDigits) {
    int64_t secs = ticks / 10000000;
    int64_t frac = ticks % 10000000;
    char b[32];
    std::snprintf(b, sizeof b, "%02d:%02d:%02d", static_cast<int>(secs / 3600),
                  static_cast<int>(secs / 60 % 60), static_cast<int>(secs % 60));
    std::string s = b;
    if (fracDigits > 0) {
        char f[16];
        std::snprintf(f, sizeof f, "%07lld", static_cast<long long>(frac));
        s += "." + std::string(f).substr(0, fracDigits);
    }
    return s;
}

std::string guidText(const std::string &wire) {
    if (wire.size() != 16)
        return wire;
    const unsigned char *b = reinterpret_cast<const unsigned char *>(wire.data());
    char out[40];
    std::snprintf(out, sizeof out,
                  "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[3],
                  b[2], b[1], b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return out;
}

bool parseGuid(std::string s, std::string &wire) {
    s = trimBlanks(s);
    if (s.size() == 38 && s.front() == '{' && s.back() == '}')
        s = s.substr(1, 36);
    if (s.size() != 36 || s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-')
        return false;
    std::string hex;
    for (char c : s)
        if (c != '-') {
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                return false;
            hex += c;
        }
    unsigned char b[16];
    for (int i = 0; i < 16; ++i)
        b[i] = static_cast<unsigned char>(std::stoi(hex.substr(i * 2, 2), nullptr, 16));
    unsigned char w[16] = {b[3], b[2], b[1],  b[0],  b[5],  b[4],  b[7],  b[6],
                           b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]};
    wire.assign(reinterpret_cast<char *>(w), 16);
    return true;
}

std::string hexText(const std::string &bytes) {
    static const char *h = "0123456789ABCDEF";
    std::string s = "0x";
    for (unsigned char c : bytes) {
        s += h[c >> 4];
        s += h[c & 15];
    }
    return s;
}

std::string floatText(double f, bool real) {
    char b[64];
    std::snprintf(b, sizeof b, "%.*g", real ? 7 : 15, f);
    return b;
}

// Decodes one UTF-8 code point; invalid bytes count as U+FFFD.
uint32_t nextCodePoint(const std::string &s, size_t &i) {
    unsigned char c = static_cast<unsigned char>(s[i++]);
    if (c < 0x80)
        return c;
    int n = (c >= 0xF0) ? 3 : (c >= 0xE0) ? 2 : (c >= 0xC0) ? 1 : 0;
    if (n == 0)
        return 0xFFFD;
    uint32_t cp = c & (0x3F >> n);
    for (int k = 0; k < n && i < s.size(); ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    return cp;
}

void appendUtf8(std::string &out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Windows-1252 bytes 0x80..0x9F and the code points they stand for.
constexpr uint32_t kCp1252High[32] = {
    0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

int cp1252Byte(uint32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return static_cast<int>(cp);
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == cp)
            return 0x80 + i;
    return -1;
}

std::string toUtf16Bytes(const std::string &s) {
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
        uint32_t cp = nextCodePoint(s, i);
        auto put = [&](uint32_t u) {
            out += static_cast<char>(u & 0xFF);
            out += static_cast<char>(u >> 8);
        };
        if (cp >= 0x10000) {
            cp -= 0x10000;
            put(0xD800 + (cp >> 10));
            put(0xDC00 + (cp & 0x3FF));
        } else {
            put(cp);
        }
    }
    return out;
}

std::string cp1252Bytes(const std::string &s) {
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
        int b = cp1252Byte(nextCodePoint(s, i));
        out += static_cast<char>(b < 0 ? '?' : b);
    }
    return out;
}

std::string fromCp1252Bytes(const std::string &b) {
    std::string out;
    for (unsigned char c : b) {
        uint32_t cp = c;
        if (c >= 0x80 && c <= 0x9F)
            cp = kCp1252High[c - 0x80];
        appendUtf8(out, cp);
    }
    return out;
}

std::string fromUtf16Bytes(const std::string &b) {
    std::string out;
    for (size_t i = 0; i + 1 < b.size(); i += 2) {
        uint32_t u = static_cast<unsigned char>(b[i]) | (static_cast<unsigned char>(b[i + 1]) << 8);
        if (u >= 0xD800 && u < 0xDC00 && i + 3 < b.size()) {
            uint32_t lo =
                static_cast<unsigned char>(b[i + 2]) | (static_cast<unsigned char>(b[i + 3]) << 8);
            u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
            i += 2;
        }
        appendUtf8(out, u);
    }
    return out;
}

// Cuts a UTF-8 string to n units, counting characters as the type stores them.
std::string cutToUnits(const std::string &s, size_t n, bool unicode) {
    // Every character takes at least as many bytes as units, so a short text fits as it is.
    if (s.size() <= n)
        return s;
    size_t i = 0, units = 0;
    while (i < s.size()) {
        size_t start = i;
        uint32_t cp = nextCodePoint(s, i);
        size_t u = unicode && cp >= 0x10000 ? 2 : 1;
        if (units + u > n)
            return s.substr(0, start);
        units += u;
    }
    return s;
}

std::string srcTypeLabel(const TypeInfo &t) {
    if (t.type == SqlType::Null)
        return "int";
    if (t.type == SqlType::Decimal || t.type == SqlType::Numeric)
        return "numeric";
    if (t.type == SqlType::Char || t.type == SqlType::Text)
        return "varchar";
    if (t.type == SqlType::NChar || t.type == SqlType::NText || t.type == SqlType::Xml)
        return "nvarchar";
    return typeName(t.type);
}

std::string targetLabel(const TypeInfo &t) {
    if (t.type == SqlType::Decimal || t.type == SqlType::Numeric)
        return "numeric";
    return typeName(t.type);
}

[[noreturn]] void overflow(const TypeInfo &src, const TypeInfo &target, const Value &v) {
    bool fromString = isStringType(src.type);
    if ((target.type == SqlType::TinyInt || target.type == SqlType::SmallInt) &&
        (v.kind == Value::Kind::Int))
        throw SqlError(220, "Arithmetic overflow error for data type " + typeName(target.type) +
                                ", value = " + std::to_string(v.i) + ".");
    if (isIntegerType(target.type) && fromString)
        throw SqlError(
            target.type == SqlType::TinyInt || target.type == SqlType::SmallInt ? 244 : 248,
            "The conversion of the " + srcTypeLabel(src) + " value '" + v.s + "' overflowed an " +
                (target.type == SqlType::TinyInt    ? std::string("INT1")
                 : target.type == SqlType::SmallInt ? std::string("INT2")
                                                    : typeName(target.type)) +
                " column." +
                (target.type == SqlType::TinyInt || target.type == SqlType::SmallInt
                     ? " Use a larger integer column."
                     : ""),
            ErrorScope::BatchRollback);
    std::string from = isIntegerType(src.type) && !isIntegerType(target.type) ? srcTypeLabel(src)
                       : isExactNumeric(target.type)                          ? srcTypeLabel(src)
                                                     : std::string("expression");
    if (isIntegerType(target.type))
        from = "expression";
    throw SqlError(8115, "Arithmetic overflow error converting " + from + " to data type " +
                             targetLabel(target) + ".");
}

[[noreturn]] void conversionFailed(const TypeInfo &src, const TypeInfo &target, const Value &v) {
    if (isDateType(target.type))
        throw SqlError(241,
                       "Conversion failed when converting date and/or time from character "
                       "string.",
                       ErrorScope::BatchRollback);
    if (target.type == SqlType::UniqueIdentifier)
        throw SqlError(8169,
                       "Conversion failed when converting from a character string to "
                       "uniqueidentifier.",
                       ErrorScope::BatchRollback);
    if (isIntegerType(target.type) || target.type == SqlType::Bit)
        throw SqlError(245,
                       "Conversion failed when converting the " + srcTypeLabel(src) + " value '" +
                           v.s + "' to data type " + typeName(target.type) + ".",
                       ErrorScope::BatchRollback);
    if (target.type == SqlType::Money || target.type == SqlType::SmallMoney)
        throw SqlError(235,
                       "Cannot convert a char value to money. The char value has incorrect "
                       "syntax.",
                       ErrorScope::BatchRollback);
    throw SqlError(8114,
                   "Error converting data type " + srcTypeLabel(src) + " to " +
                       targetLabel(target) + ".",
                   ErrorScope::BatchRollback);
}

[[noreturn]] void notAllowed(const TypeInfo &src, const TypeInfo &target, bool explicitConv) {
    if (explicitConv)
        throw SqlError(529,
                       "Explicit conversion from data type " + typeName(src.type) + " to " +
                           typeName(target.type) + " is not allowed.",
                       ErrorScope::Batch);
    throw SqlError(257,
                   "Implicit conversion from data type " + typeName(src.type) + " to " +
                       typeName(target.type) +
                       " is not allowed. Use the CONVERT function to run this query.",
                   ErrorScope::Batch);
}

void checkIntRange(const TypeInfo &src, const TypeInfo &target, const Value &orig, int64_t v) {
    int64_t lo = INT64_MIN, hi = INT64_MAX;
    switch (target.type) {
    case SqlType::TinyInt:
        lo = 0, hi = 255;
        break;
    case SqlType::SmallInt:
        lo = -32768, hi = 32767;
        break;
    case SqlType::Int:
        lo = INT32_MIN, hi = INT32_MAX;
        break;
    default:
        break;
    }
    if (v < lo || v > hi) {
        Value shown = orig;
        if (shown.kind != Value::Kind::String) {
            shown.kind = Value::Kind::Int;
            shown.i = v;
        }
        overflow(src, target, shown);
    }
}

int maxPrecision(const TypeInfo &t) {
    if (t.type == SqlType::Money)
        return 19;
    if (t.type == SqlType::SmallMoney)
        return 10;
    return t.precision ? t.precision : 18;
}

int targetScale(const TypeInfo &t) {
    if (t.type == SqlType::Money || t.type == SqlType::SmallMoney)
        return 4;
    return t.scale;
}

Value makeDecimal(__int128 unscaled, int scale, const TypeInfo &src, const TypeInfo &target,
                  const Value &orig) {
    int ts = targetScale(target);
    __int128 v = rescale(unscaled, scale, ts);
    int p = maxPrecision(target);
    bool over = digitsOf(v) > p;
    if (target.type == SqlType::Money)
        over = v > (__int128)INT64_MAX || v < (__int128)INT64_MIN;
    if (target.type == SqlType::SmallMoney)
        over = v > (__int128)INT32_MAX || v < (__int128)INT32_MIN;
    if (over)
        overflow(src, target, orig);
    Value r;
    r.kind = Value::Kind::Decimal;
    r.dec.unscaled = v;
    r.dec.precision = static_cast<uint8_t>(p);
    r.dec.scale = static_cast<uint8_t>(ts);
    return r;
}

std::string textOf(const Typed &x, int style) {
    return valueToText(x, style);
}

// Converts a string to the target's storage text (code page, length, padding).
Value fitString(std::string s, const TypeInfo &target, bool srcUnicode) {
    bool unicode = isUnicodeType(target.type);
    if (!unicode && srcUnicode)
        s = toCodePage(s);
    if (target.length > 0 && target.type != SqlType::Text && target.type != SqlType::NText &&
        target.type != SqlType::Xml) {
        size_t n = static_cast<size_t>(target.length);
        if (s.size() > n) // shorter texts fit (see cutToUnits): no copy
            s = cutToUnits(s, n, unicode);
        if (target.type == SqlType::Char || target.type == SqlType::NChar) {
            size_t have = unicode ? utf16Length(s) : utf8Length(s);
            if (have < n)
                s.append(n - have, ' ');
        }
    }
    Value r;
    r.kind = Value::Kind::String;
    r.s = std::move(s);
    return r;
}

Value fitBinary(std::string b, const TypeInfo &target) {
    if (target.length > 0 && target.type != SqlType::Image) {
        size_t n = static_cast<size_t>(target.length);
        if (b.size() > n)
            b.resize(n);
        if (target.type == SqlType::Binary && b.size() < n)
            b.append(n - b.size(), '\0');
    }
    Value r;
    r.kind = Value::Kind::Binary;
    r.s = std::move(b);
    return r;
}

std::string intBytes(int64_t v, int size) {
    std::string b(static_cast<size_t>(size), '\0');
    for (int i = size - 1; i >= 0; --i) {
        b[static_cast<size_t>(i)] = static_cast<char>(v & 0xFF);
        v >>= 8;
    }
    return b;
}

int intSize(SqlType t) {
    switch (t) {
    case SqlType::TinyInt:
    case SqlType::Bit:
        return 1;
    case SqlType::SmallInt:
        return 2;
    case SqlType::BigInt:
        return 8;
    default:
        return 4;
    }
}

} // namespace

std::string typeName(SqlType t) {
    if (t == SqlType::Null)
        return "int";
    for (const auto &e : kTypeNames)
        if (e.type == t)
            return e.name;
    return "int";
}

std::string typeText(const TypeInfo &t) {
    std::string n = typeName(t.type);
    switch (t.type) {
    case SqlType::Decimal:
    case SqlType::Numeric:
        return n + "(" + std::to_string(t.precision) + "," + std::to_string(t.scale) + ")";
    case SqlType::Char:
    case SqlType::VarChar:
    case SqlType::NChar:
    case SqlType::NVarChar:
    case SqlType::Binary:
    case SqlType::VarBinary:
        return n + "(" + (t.length < 0 ? std::string("max") : std::to_string(t.length)) + ")";
    case SqlType::Time:
    case SqlType::DateTime2:
    case SqlType::DateTimeOffset:
        return n + "(" + std::to_string(t.scale) + ")";
    default:
        return n;
    }
}

bool typeFromName(const std::string &name, SqlType &out) {
    std::string l = lowerAscii(name);
    for (const auto &e : kTypeNames)
        if (l == e.name) {
            out = e.type;
            return true;
        }
    return false;
}

bool isStringType(SqlType t) {
    return t == SqlType::Char || t == SqlType::VarChar || t == SqlType::NChar ||
           t == SqlType::NVarChar || t == SqlType::Text || t == SqlType::NText || t == SqlType::Xml;
}
bool isUnicodeType(SqlType t) {
    return t == SqlType::NChar || t == SqlType::NVarChar || t == SqlType::NText ||
           t == SqlType::Xml;
}
bool isBinaryType(SqlType t) {
    return t == SqlType::Binary || t == SqlType::VarBinary || t == SqlType::Image ||
           t == SqlType::Timestamp;
}
bool isIntegerType(SqlType t) {
    return t == SqlType::TinyInt || t == SqlType::SmallInt || t == SqlType::Int ||
           t == SqlType::BigInt;
}
bool isExactNumeric(SqlType t) {
    return t == SqlType::Decimal || t == SqlType::Numeric || t == SqlType::Money ||
           t == SqlType::SmallMoney;
}
bool isNumericType(SqlType t) {
    return isIntegerType(t) || t == SqlType::Bit || isExactNumeric(t) || t == SqlType::Float ||
           t == SqlType::Real;
}
bool isDateType(SqlType t) {
    return t == SqlType::Date || t == SqlType::Time || t == SqlType::DateTime ||
           t == SqlType::DateTime2 || t == SqlType::SmallDateTime || t == SqlType::DateTimeOffset;
}

int typePrecedence(SqlType t) {
    switch (t) {
    case SqlType::SqlVariant:
        return 30;
    case SqlType::Xml:
        return 29;
    case SqlType::DateTimeOffset:
        return 28;
    case SqlType::DateTime2:
        return 27;
    case SqlType::DateTime:
        return 26;
    case SqlType::SmallDateTime:
        return 25;
    case SqlType::Date:
        return 24;
    case SqlType::Time:
        return 23;
    case SqlType::Float:
        return 22;
    case SqlType::Real:
        return 21;
    case SqlType::Decimal:
    case SqlType::Numeric:
        return 20;
    case SqlType::Money:
        return 19;
    case SqlType::SmallMoney:
        return 18;
    case SqlType::BigInt:
        return 17;
    case SqlType::Int:
        return 16;
    case SqlType::SmallInt:
        return 15;
    case SqlType::TinyInt:
        return 14;
    case SqlType::Bit:
        return 13;
    case SqlType::NText:
        return 12;
    case SqlType::Text:
        return 11;
    case SqlType::Image:
        return 10;
    case SqlType::Timestamp:
        return 9;
    case SqlType::UniqueIdentifier:
        return 8;
    case SqlType::NVarChar:
        return 7;
    case SqlType::NChar:
        return 6;
    case SqlType::VarChar:
        return 5;
    case SqlType::Char:
        return 4;
    case SqlType::VarBinary:
        return 3;
    case SqlType::Binary:
        return 2;
    case SqlType::Null:
        return 0;
    }
    return 0;
}

TypeInfo defaultTypeInfo(SqlType t, bool inCast) {
    TypeInfo ti;
    ti.type = t;
    switch (t) {
    case SqlType::Char:
    case SqlType::VarChar:
    case SqlType::NChar:
    case SqlType::NVarChar:
    case SqlType::Binary:
    case SqlType::VarBinary:
        ti.length = inCast ? 30 : 1;
        break;
    case SqlType::Text:
    case SqlType::NText:
    case SqlType::Image:
    case SqlType::Xml:
        ti.length = -1;
        break;
    case SqlType::Decimal:
    case SqlType::Numeric:
        ti.precision = 18;
        ti.scale = 0;
        break;
    case SqlType::Money:
        ti.precision = 19;
        ti.scale = 4;
        break;
    case SqlType::SmallMoney:
        ti.precision = 10;
        ti.scale = 4;
        break;
    case SqlType::Float:
        ti.precision = 53;
        break;
    case SqlType::Real:
        ti.precision = 24;
        break;
    case SqlType::Time:
    case SqlType::DateTime2:
    case SqlType::DateTimeOffset:
        ti.scale = 7;
        break;
    case SqlType::DateTime:
        ti.scale = 3;
        break;
    case SqlType::Timestamp:
        ti.length = 8;
        break;
    case SqlType::UniqueIdentifier:
        ti.length = 16;
        break;
    default:
        break;
    }
    return ti;
}

int fixedStorageBytes(const TypeInfo &t) {
    switch (t.type) {
    case SqlType::TinyInt:
    case SqlType::Bit:
        return 1;
    case SqlType::SmallInt:
        return 2;
    case SqlType::Int:
    case SqlType::Real:
    case SqlType::SmallMoney:
    case SqlType::SmallDateTime:
        return 4;
    case SqlType::BigInt:
    case SqlType::Float: // float(1-24) is real
    case SqlType::Money:
    case SqlType::DateTime:
    case SqlType::Timestamp:
        return 8;
    case SqlType::Decimal:
    case SqlType::Numeric: {
        int p = t.precision ? t.precision : 18;
        return p <= 9 ? 5 : p <= 19 ? 9 : p <= 28 ? 13 : 17;
    }
    case SqlType::Date:
        return 3;
    case SqlType::Time:
        return t.scale <= 2 ? 3 : t.scale <= 4 ? 4 : 5;
    case SqlType::DateTime2:
        return t.scale <= 2 ? 6 : t.scale <= 4 ? 7 : 8;
    case SqlType::DateTimeOffset:
        return t.scale <= 2 ? 8 : t.scale <= 4 ? 9 : 10;
    case SqlType::UniqueIdentifier:
        return 16;
    case SqlType::Char:
    case SqlType::Binary:
        return t.length;
    case SqlType::NChar:
        return t.length * 2;
    default:
        return -1;
    }
}

int maxLength(const TypeInfo &t) {
    int fixed = fixedStorageBytes(t);
    if (fixed >= 0)
        return fixed;
    switch (t.type) {
    case SqlType::VarChar:
    case SqlType::VarBinary:
        return t.length;
    case SqlType::NVarChar:
        return t.length < 0 ? -1 : t.length * 2;
    case SqlType::Text:
    case SqlType::NText:
    case SqlType::Image:
        return 16;
    case SqlType::Xml:
        return -1;
    case SqlType::SqlVariant:
        return 8016;
    default:
        return 4;
    }
}

int keyBytes(const TypeInfo &t, const Value &v) {
    int fixed = fixedStorageBytes(t);
    if (fixed >= 0)
        return fixed;
    if (v.isNull())
        return 0;
    if (t.type == SqlType::NVarChar || t.type == SqlType::NText)
        return static_cast<int>(utf16Length(v.s) * 2);
    if (t.type == SqlType::VarChar || t.type == SqlType::Text)
        return static_cast<int>(utf8Length(v.s)); // one byte a character in the code page
    return static_cast<int>(v.s.size());
}

size_t utf8Length(const std::string &s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

size_t utf16Length(const std::string &s) {
    size_t n = 0;
    for (unsigned char c : s) {
        if ((c & 0xC0) != 0x80)
            ++n;
        if (c >= 0xF0)
            ++n;
    }
    return n;
}

std::string utf8Prefix(const std::string &s, size_t chars) {
    return cutToUnits(s, chars, false);
}

std::string toCodePage(const std::string &utf8) {
    bool ascii = std::all_of(utf8.begin(), utf8.end(),
                             [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii)
        return utf8;
    return fromCp1252Bytes(cp1252Bytes(utf8));
}

int32_t daysFromCivil(int y, int m, int d) {
    // Days since 0001-01-01 in the proleptic Gregorian calendar.
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    int64_t daysSinceEpoch = era * 146097LL + static_cast<int>(doe) - 719468;
    return static_cast<int32_t>(daysSinceEpoch + 719162);
}

void civilFromDays(int32_t days, int &y, int &m, int &d) {
    int64_t z = static_cast<int64_t>(days) - 719162 + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

DateTimeValue nowLocal() {
    auto now = std::chrono::system_clock::now();
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    std::time_t secs = static_cast<std::time_t>(us / 1000000);
    std::tm tmv{};
    localtime_r(&secs, &tmv);
    DateTimeValue v;
    v.days = daysFromCivil(tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday);
    v.ticks =
        ((tmv.tm_hour * 60LL + tmv.tm_min) * 60 + tmv.tm_sec) * 10000000LL + (us % 1000000) * 10;
    return v;
}

std::string valueToText(const Typed &x, int style) {
    const Value &v = x.v;
    switch (v.kind) {
    case Value::Kind::Null:
        return "";
    case Value::Kind::Int:
        return std::to_string(v.i);
    case Value::Kind::Float:
        return floatText(v.f, x.t.type == SqlType::Real);
    case Value::Kind::Decimal: {
        if (x.t.type == SqlType::Money || x.t.type == SqlType::SmallMoney) {
            DecimalValue d = v.dec;
            d.unscaled = rescale(d.unscaled, d.scale, 2);
            d.scale = 2;
            return decimalText(d);
        }
        return decimalText(v.dec);
    }
    case Value::Kind::String:
        return v.s;
    case Value::Kind::Binary:
        if (style == 1)
            return hexText(v.s);
        if (style == 2)
            return hexText(v.s).substr(2);
        return v.s;
    case Value::Kind::Guid:
        return guidText(v.s);
    case Value::Kind::DateTime: {
        int y, m, d;
        DateTimeValue dt = v.dt;
        if (x.t.type == SqlType::DateTimeOffset) {
            int64_t local = dt.days * kTicksPerDay + dt.ticks + dt.offsetMinutes * 600000000LL;
            dt.days = static_cast<int32_t>(local / kTicksPerDay);
            dt.ticks = local % kTicksPerDay;
        }
        civilFromDays(dt.days, y, m, d);
        int64_t secs = dt.ticks / 10000000;
        int hh = static_cast<int>(secs / 3600), mi = static_cast<int>(secs / 60 % 60),
            ss = static_cast<int>(secs % 60);
        int ms = static_cast<int>((dt.ticks % 10000000 + 5000) / 10000);
        if (ms == 1000)
            ms = 999;
        char b[64];
        SqlType t = x.t.type;
        switch (style) {
        case 101:
            std::snprintf(b, sizeof b, "%02d/%02d/%04d", m, d, y);
            return b;
        case 103:
            std::snprintf(b, sizeof b, "%02d/%02d/%04d", d, m, y);
            return b;
        case 104:
            std::snprintf(b, sizeof b, "%02d.%02d.%04d", d, m, y);
            return b;
        case 112:
            std::snprintf(b, sizeof b, "%04d%02d%02d", y, m, d);
            return b;
        case 23:
            return dateText(dt.days);
        case 108:
        case 8:
            std::snprintf(b, sizeof b, "%02d:%02d:%02d", hh, mi, ss);
            return b;
        case 20:
        case 120:
            std::snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d", y, m, d, hh, mi, ss);
            return b;
        case 21:
        case 25:
        case 121:
            if (t == SqlType::DateTime || t == SqlType::SmallDateTime) {
                std::snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d.%03d", y, m, d, hh, mi,
                              ss, ms);
                return b;
            }
            break;
        case 126:
        case 127:
            if (t == SqlType::DateTime) {
                std::snprintf(b, sizeof b, "%04d-%02d-%02dT%02d:%02d:%02d", y, m, d, hh, mi, ss);
                std::string s = b;
                if (ms) {
                    std::snprintf(b, sizeof b, ".%03d", ms);
                    s += b;
                }
                return s;
            }
            return dateText(dt.days) + "T" + timeText(dt.ticks, x.t.scale);
        default:
            break;
        }
        switch (t) {
        case SqlType::Date:
            return dateText(dt.days);
        case SqlType::Time:
            return timeText(dt.ticks, x.t.scale);
        case SqlType::DateTime:
        case SqlType::SmallDateTime:
            if (style == -1 || style == 0 || style == 100) {
                int h12 = hh % 12 == 0 ? 12 : hh % 12;
                std::snprintf(b, sizeof b, "%s %2d %04d %2d:%02d%s", kMonthShort[m - 1], d, y, h12,
                              mi, hh < 12 ? "AM" : "PM");
                return b;
            }
            std::snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d.%03d", y, m, d, hh, mi, ss,
                          ms);
            return b;
        case SqlType::DateTimeOffset: {
            std::string s = dateText(dt.days) + " " + timeText(dt.ticks, x.t.scale);
            int off = v.dt.offsetMinutes;
            char o[16];
            std::snprintf(o, sizeof o, " %c%02d:%02d", off < 0 ? '-' : '+', std::abs(off) / 60,
                          std::abs(off) % 60);
            return s + o;
        }
        default:
            return dateText(dt.days) + " " + timeText(dt.ticks, x.t.scale);
        }
    }
    }
    return "";
}

std::string valueForMessage(const Typed &x) {
    if (x.v.isNull())
        return "<NULL>";
    if (x.v.kind == Value::Kind::Binary)
        return hexText(x.v.s);
    if (x.v.kind == Value::Kind::DateTime &&
        (x.t.type == SqlType::DateTime || x.t.type == SqlType::SmallDateTime))
        return valueToText(x, 121);
    return valueToText(x, -1);
}

Value convertValue(const Typed &src, const TypeInfo &target, const ConvertContext &ctx, int style) {
    const Value &v = src.v;
    if (v.isNull())
        return Value{};
    SqlType tt = target.type;
    bool explicitConv = style != -2;
    switch (tt) {
    case SqlType::TinyInt:
    case SqlType::SmallInt:
    case SqlType::Int:
    case SqlType::BigInt:
    case SqlType::Bit: {
        int64_t r = 0;
        switch (v.kind) {
        case Value::Kind::Int:
            r = v.i;
            break;
        case Value::Kind::Float:
            if (!(std::fabs(v.f) < 9.3e18))
                overflow(src.t, target, v);
            r = static_cast<int64_t>(v.f);
            break;
        case Value::Kind::Decimal: {
            __int128 q = v.dec.unscaled / pow10i(v.dec.scale);
            if (tt == SqlType::Bit) {
                r = v.dec.unscaled != 0;
                break;
            }
            if (q > INT64_MAX || q < INT64_MIN)
                overflow(src.t, target, v);
            r = static_cast<int64_t>(q);
            break;
        }
        case Value::Kind::String: {
            std::string s = trimBlanks(v.s);
            if (tt == SqlType::Bit) {
                if (iequals(s, "true")) {
                    r = 1;
                    break;
                }
                if (iequals(s, "false")) {
                    r = 0;
                    break;
                }
            }
            size_t i = 0;
            bool neg = false;
            if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
                neg = s[i] == '-';
                ++i;
            }
            if (s.empty()) {
                r = 0;
                break;
            }
            if (i == s.size() || !allDigits(s.substr(i)))
                conversionFailed(src.t, target, v);
            std::string digits = s.substr(i);
            size_t nz = digits.find_first_not_of('0');
            digits = nz == std::string::npos ? "0" : digits.substr(nz);
            if (digits.size() > 19 || (digits.size() == 19 && digits > "9223372036854775807")) {
                Value shown = v;
                overflow(src.t, tt == SqlType::Bit ? TypeInfo{SqlType::Int, 0, 0, 0} : target,
                         shown);
            }
            r = static_cast<int64_t>(std::stoull(digits));
            if (neg)
                r = -r;
            if (tt != SqlType::Bit)
                checkIntRange(src.t, target, v, r);
            break;
        }
        case Value::Kind::DateTime:
            if (src.t.type == SqlType::DateTime || src.t.type == SqlType::SmallDateTime) {
                r = v.dt.days - daysFromCivil(1900, 1, 1) + (v.dt.ticks >= kTicksPerDay / 2);
                break;
            }
            notAllowed(src.t, target, explicitConv);
        case Value::Kind::Binary: {
            int n = intSize(tt);
            std::string b = v.s;
            if (static_cast<int>(b.size()) > n)
                b = b.substr(b.size() - static_cast<size_t>(n));
            uint64_t u = 0;
            for (unsigned char c : b)
                u = (u << 8) | c;
            r = static_cast<int64_t>(u);
            if (n < 8 && (u >> (n * 8 - 1)) & 1 && tt != SqlType::TinyInt && tt != SqlType::Bit)
                r = static_cast<int64_t>(u) - (int64_t(1) << (n * 8));
            break;
        }
        case Value::Kind::Guid:
            notAllowed(src.t, target, explicitConv);
        default:
            break;
        }
        Value out;
        out.kind = Value::Kind::Int;
        if (tt == SqlType::Bit) {
            out.i = r != 0;
            return out;
        }
        if (v.kind != Value::Kind::String)
            checkIntRange(src.t, target, v, r);
        out.i = r;
        return out;
    }
    case SqlType::Decimal:
    case SqlType::Numeric:
    case SqlType::Money:
    case SqlType::SmallMoney: {
        switch (v.kind) {
        case Value::Kind::Int:
            return makeDecimal(v.i, 0, src.t, target, v);
        case Value::Kind::Decimal:
            return makeDecimal(v.dec.unscaled, v.dec.scale, src.t, target, v);
        case Value::Kind::Float: {
            // Values beyond the target's integer digits overflow before they reach the exact
            // text form (which holds 38 digits at most).
            bool isDec = tt == SqlType::Decimal || tt == SqlType::Numeric;
            int intDigits = isDec ? target.precision - target.scale : 15;
            if (!std::isfinite(v.f) || std::fabs(v.f) >= std::pow(10.0, intDigits))
                overflow(src.t, target, v);
            int digits = std::min(targetScale(target) + 1, 20);
            if (intDigits + digits > 38)
                digits = targetScale(target);
            char b[80];
            std::snprintf(b, sizeof b, "%.*f", digits, v.f);
            __int128 u;
            int sc;
            parseDecimalText(b, u, sc);
            return makeDecimal(u, sc, src.t, target, v);
        }
        case Value::Kind::String: {
            std::string s = trimBlanks(v.s);
            if ((tt == SqlType::Money || tt == SqlType::SmallMoney) && !s.empty() && (s[0] == '$'))
                s = s.substr(1);
            __int128 u;
            int sc;
            if (!parseDecimalText(s, u, sc))
                conversionFailed(src.t, target, v);
            return makeDecimal(u, sc, src.t, target, v);
        }
        case Value::Kind::DateTime:
            notAllowed(src.t, target, explicitConv);
        default:
            conversionFailed(src.t, target, v);
        }
    }
    case SqlType::Float:
    case SqlType::Real: {
        Value out;
        out.kind = Value::Kind::Float;
        switch (v.kind) {
        case Value::Kind::Int:
            out.f = static_cast<double>(v.i);
            break;
        case Value::Kind::Float:
            out.f = v.f;
            break;
        case Value::Kind::Decimal:
            out.f = std::stod(decimalText(v.dec));
            break;
        case Value::Kind::String: {
            std::string s = trimBlanks(v.s);
            if (s.empty()) {
                out.f = 0;
                break;
            }
            char *end = nullptr;
            out.f = std::strtod(s.c_str(), &end);
            if (end != s.c_str() + s.size() || s.find_first_of("xXnNiI") != std::string::npos)
                conversionFailed(src.t, target, v);
            break;
        }
        case Value::Kind::DateTime:
            if (src.t.type == SqlType::DateTime || src.t.type == SqlType::SmallDateTime) {
                out.f = (v.dt.days - daysFromCivil(1900, 1, 1)) +
                        static_cast<double>(v.dt.ticks) / kTicksPerDay;
                break;
            }
            notAllowed(src.t, target, explicitConv);
        default:
            notAllowed(src.t, target, explicitConv);
        }
        if (tt == SqlType::Real) {
            if (std::fabs(out.f) > 3.40282347e38)
                overflow(src.t, target, v);
            out.f = static_cast<double>(static_cast<float>(out.f));
        }
        return out;
    }
    case SqlType::Char:
    case SqlType::VarChar:
    case SqlType::NChar:
    case SqlType::NVarChar:
    case SqlType::Text:
    case SqlType::NText:
    case SqlType::Xml: {
        if (v.kind == Value::Kind::Binary && style <= 0) {
            std::string decoded = isUnicodeType(tt) ? fromUtf16Bytes(v.s) : fromCp1252Bytes(v.s);
            return fitString(decoded, target, false);
        }
        std::string text = textOf(src, style < 0 ? -1 : style);
        bool srcUnicode = v.kind != Value::Kind::String || isUnicodeType(src.t.type) ||
                          src.t.type == SqlType::Null;
        if (v.kind == Value::Kind::String && !isUnicodeType(src.t.type))
            srcUnicode = false;
        return fitString(text, target, srcUnicode);
    }
    case SqlType::Binary:
    case SqlType::VarBinary:
    case SqlType::Image:
    case SqlType::Timestamp: {
        switch (v.kind) {
        case Value::Kind::Binary:
            return fitBinary(v.s, target);
        case Value::Kind::String: {
            if (style == 1 || style == 2) {
                std::string h = v.s;
                if (style == 1 && h.size() >= 2 && h[0] == '0' && (h[1] == 'x' || h[1] == 'X'))
                    h = h.substr(2);
                std::string b;
                for (size_t i = 0; i + 1 < h.size(); i += 2)
                    b += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
                return fitBinary(b, target);
            }
            return fitBinary(isUnicodeType(src.t.type) ? toUtf16Bytes(v.s) : cp1252Bytes(v.s),
                             target);
        }
        case Value::Kind::Int:
            return fitBinary(intBytes(v.i, intSize(src.t.type)), target);
        case Value::Kind::Guid:
            return fitBinary(v.s, target);
        default:
            notAllowed(src.t, target, explicitConv);
        }
    }
    case SqlType::Date:
    case SqlType::Time:
    case SqlType::DateTime:
    case SqlType::DateTime2:
    case SqlType::SmallDateTime:
    case SqlType::DateTimeOffset: {
        Value out;
        out.kind = Value::Kind::DateTime;
        switch (v.kind) {
        case Value::Kind::String: {
            DateParts p;
            ParseResult r = parseDateText(v.s, tt, ctx.dateOrder, p);
            if (r == ParseResult::Syntax)
                conversionFailed(src.t, target, v);
            if (r == ParseResult::Range) {
                if (tt == SqlType::DateTime || tt == SqlType::SmallDateTime)
                    throw SqlError(242,
                                   "The conversion of a " + srcTypeLabel(src.t) +
                                       " data type to a " + dateTypeLabel(tt) +
                                       " data type resulted in an out-of-range value.",
                                   ErrorScope::BatchRollback);
                conversionFailed(src.t, target, v);
            }
            if (tt == SqlType::Time && p.hasDate && false)
                conversionFailed(src.t, target, v);
            out.dt.days = daysFromCivil(p.y, p.m, p.d);
            out.dt.ticks = p.timeTicks;
            if (tt == SqlType::DateTimeOffset) {
                out.dt.offsetMinutes = static_cast<int16_t>(p.offsetMinutes);
                int64_t utc =
                    out.dt.days * kTicksPerDay + out.dt.ticks - p.offsetMinutes * 600000000LL;
                out.dt.days = static_cast<int32_t>(utc / kTicksPerDay);
                out.dt.ticks = utc % kTicksPerDay;
            }
            out.dt = fitDateTime(out.dt, target, [&] { return srcTypeLabel(src.t); });
            return out;
        }
        case Value::Kind::DateTime: {
            DateTimeValue dt = v.dt;
            SqlType st = src.t.type;
            if (st == SqlType::DateTimeOffset && tt != SqlType::DateTimeOffset) {
                int64_t local = dt.days * kTicksPerDay + dt.ticks + dt.offsetMinutes * 600000000LL;
                dt.days = static_cast<int32_t>(local / kTicksPerDay);
                dt.ticks = local % kTicksPerDay;
                dt.offsetMinutes = 0;
            }
            if (st == SqlType::Time) {
                if (tt == SqlType::Date)
                    notAllowed(src.t, target, explicitConv);
                dt.days = daysFromCivil(1900, 1, 1);
            }
            if (st == SqlType::Date && tt == SqlType::Time)
                notAllowed(src.t, target, explicitConv);
            if (st != SqlType::DateTimeOffset && tt == SqlType::DateTimeOffset)
                dt.offsetMinutes = 0;
            out.dt = fitDateTime(dt, target, [&] { return typeName(st); });
            return out;
        }
        case Value::Kind::Int:
        case Value::Kind::Float:
        case Value::Kind::Decimal: {
            if (tt != SqlType::DateTime && tt != SqlType::SmallDateTime)
                notAllowed(src.t, target, explicitConv);
            double f = v.kind == Value::Kind::Int     ? static_cast<double>(v.i)
                       : v.kind == Value::Kind::Float ? v.f
                                                      : std::stod(decimalText(v.dec));
            double whole = std::floor(f);
            out.dt.days = daysFromCivil(1900, 1, 1) + static_cast<int32_t>(whole);
            out.dt.ticks = static_cast<int64_t>((f - whole) * kTicksPerDay);
            out.dt = fitDateTime(out.dt, target, [] { return std::string("expression"); });
            return out;
        }
        default:
            notAllowed(src.t, target, explicitConv);
        }
    }
    case SqlType::UniqueIdentifier: {
        Value out;
        out.kind = Value::Kind::Guid;
        if (v.kind == Value::Kind::Guid)
            return v;
        if (v.kind == Value::Kind::String) {
            std::string s = v.s;
            if (!parseGuid(s.substr(0, std::min<size_t>(s.size(), 36)), out.s) &&
                !parseGuid(s, out.s))
                conversionFailed(src.t, target, v);
            return out;
        }
        if (v.kind == Value::Kind::Binary && v.s.size() >= 16) {
            out.s = v.s.substr(0, 16);
            return out;
        }
        notAllowed(src.t, target, explicitConv);
    }
    case SqlType::SqlVariant: {
        Value out;
        out.kind = Value::Kind::String;
        out.s = textOf(src, -1);
        return out;
    }
    case SqlType::Null:
        return v;
    }
    return v;
}

std::string decimalText(const DecimalValue &d) {
    unsigned __int128 v = d.unscaled < 0 ? -static_cast<unsigned __int128>(d.unscaled)
                                         : static_cast<unsigned __int128>(d.unscaled);
    // Digits from the last one back, at least one before the point; 64-bit steps once the rest
    // fits (the 128-bit division is slow).
    char buf[96];
    char *end = buf + sizeof buf, *p = end;
    const int scale = std::max(0, static_cast<int>(d.scale));
    int digits = 0;
    auto put = [&](unsigned digit) {
        if (scale > 0 && digits == scale)
            *--p = '.';
        *--p = static_cast<char>('0' + digit);
        ++digits;
    };
    while (v > UINT64_MAX) {
        put(static_cast<unsigned>(v % 10));
        v /= 10;
    }
    uint64_t w = static_cast<uint64_t>(v);
    do {
        put(static_cast<unsigned>(w % 10));
        w /= 10;
    } while (w > 0);
    while (digits <= scale)
        put(0);
    if (d.unscaled < 0)
        *--p = '-';
    return std::string(p, end);
}

bool keepsItsValue(const Typed &src, const TypeInfo &target) {
    const SqlType tt = target.type, st = src.t.type;
    const Value &v = src.v;
    switch (v.kind) {
    case Value::Kind::Int:
        // Whole numbers keep their value in any integer type that holds it.
        return (tt == SqlType::TinyInt && v.i >= 0 && v.i <= 255) ||
               (tt == SqlType::SmallInt && v.i >= INT16_MIN && v.i <= INT16_MAX) ||
               (tt == SqlType::Int && v.i >= INT32_MIN && v.i <= INT32_MAX) ||
               tt == SqlType::BigInt;
    case Value::Kind::Float:
        return tt == SqlType::Float || (tt == SqlType::Real && st == SqlType::Real);
    case Value::Kind::String: {
        // A text that fits a varying column keeps its characters, unless it must go to the
        // code page of a varchar.
        const bool fits = target.length < 0 || v.s.size() <= static_cast<size_t>(target.length);
        const bool narrow = st == SqlType::VarChar || st == SqlType::Char;
        const bool wide = st == SqlType::NVarChar || st == SqlType::NChar;
        return fits && ((tt == SqlType::NVarChar && (narrow || wide)) ||
                        (tt == SqlType::VarChar && narrow));
    }
    default:
        return false;
    }
}

Value assignValue(const Typed &src, const TypeInfo &target, const ConvertContext &ctx,
                  const std::string &tableName, const std::string &columnName) {
    SqlType tt = target.type;
    const Value &v = src.v;
    // A value that converts to itself is stored as it is.
    if (keepsItsValue(src, target)) {
        Value same;
        same.kind = v.kind;
        if (v.kind == Value::Kind::Int)
            same.i = v.i;
        else if (v.kind == Value::Kind::Float)
            same.f = v.f;
        else
            same.s = v.s;
        return same;
    }
    // A value with no more bytes than the length cannot be too long in characters either.
    bool fits = (v.kind == Value::Kind::String || v.kind == Value::Kind::Binary) &&
                v.s.size() <= static_cast<size_t>(std::max(target.length, 0)) &&
                (v.kind == Value::Kind::Binary) == isBinaryType(tt);
    if (!v.isNull() && target.length > 0 && !fits &&
        (tt == SqlType::Char || tt == SqlType::VarChar || tt == SqlType::NChar ||
         tt == SqlType::NVarChar || tt == SqlType::Binary || tt == SqlType::VarBinary)) {
        Value full = convertValue(src, TypeInfo{tt, -1, 0, 0}, ctx, -2);
        size_t n = static_cast<size_t>(target.length);
        bool tooLong = false;
        std::string shown;
        if (full.kind == Value::Kind::Binary) {
            tooLong = full.s.size() > n;
            shown = "";
        } else {
            bool unicode = isUnicodeType(tt);
            // Trailing blanks beyond the length are dropped silently, as SQL Server does.
            const std::string &s = full.s;
            // A text of at most n / 2 bytes (n for varchar) has at most n units: not counted.
            bool fits = unicode ? s.size() <= n / 2 : s.size() <= n;
            size_t have = fits ? 0 : unicode ? utf16Length(s) : utf8Length(s);
            if (have > n) {
                std::string cut = cutToUnits(s, n, unicode);
                std::string rest = s.substr(cut.size());
                tooLong = rest.find_first_not_of(' ') != std::string::npos;
                shown = cut;
            }
        }
        if (tooLong && !ctx.namedTruncation)
            throw SqlError(8152, "String or binary data would be truncated.", ErrorScope::Statement,
                           16, 14);
        if (tooLong)
            throw SqlError(2628,
                           "String or binary data would be truncated in table '" + tableName +
                               "', column '" + columnName + "'. Truncated value: '" + shown + "'.",
                           ErrorScope::Statement, 16, 1);
    }
    return convertValue(src, target, ctx, -2);
}

namespace {

uint32_t foldCase(uint32_t cp) {
    if (cp >= 'a' && cp <= 'z')
        return cp - 32;
    if (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7)
        return cp - 32;
    if (cp == 0xFF)
        return 0x178;
    if (cp >= 0x100 && cp < 0x180 && (cp & 1))
        return cp - 1;
    if (cp >= 0x3B1 && cp <= 0x3C9 && cp != 0x3C2)
        return cp - 32;
    if (cp >= 0x430 && cp <= 0x44F)
        return cp - 32;
    if (cp >= 0x450 && cp <= 0x45F)
        return cp - 80;
    return cp;
}

} // namespace

int compareText(const std::string &a, const std::string &b) {
    size_t ea = a.size(), eb = b.size();
    while (ea > 0 && a[ea - 1] == ' ')
        --ea;
    while (eb > 0 && b[eb - 1] == ' ')
        --eb;
    size_t i = 0, j = 0;
    while (i < ea && j < eb) {
        unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[j]);
        if (ca < 0x80 && cb < 0x80) {
            // The C locale's toupper, inline: only a-z change.
            int x = ca >= 'a' && ca <= 'z' ? ca - 32 : ca,
                y = cb >= 'a' && cb <= 'z' ? cb - 32 : cb;
            if (x != y)
                return x < y ? -1 : 1;
            ++i;
            ++j;
            continue;
        }
        uint32_t x = foldCase(nextCodePoint(a, i)), y = foldCase(nextCodePoint(b, j));
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (i < ea)
        return 1;
    if (j < eb)
        return -1;
    return 0;
}

int compareValues(const Typed &a, const Typed &b, const ConvertContext &ctx) {
    if (a.v.isNull() || b.v.isNull())
        return 0;
    // Exact numbers compare by value, without rounding either side to the other's scale.
    auto exact = [](const Typed &x) {
        return x.v.kind == Value::Kind::Int || x.v.kind == Value::Kind::Decimal;
    };
    if (exact(a) && exact(b)) {
        int sa = a.v.kind == Value::Kind::Decimal ? a.v.dec.scale : 0;
        int sb = b.v.kind == Value::Kind::Decimal ? b.v.dec.scale : 0;
        __int128 p = a.v.kind == Value::Kind::Decimal ? a.v.dec.unscaled : a.v.i;
        __int128 q = b.v.kind == Value::Kind::Decimal ? b.v.dec.unscaled : b.v.i;
        int s = std::max(sa, sb);
        p *= pow10i(s - sa);
        q *= pow10i(s - sb);
        return p < q ? -1 : p > q;
    }
    TypeInfo t = typePrecedence(a.t.type) >= typePrecedence(b.t.type) ? a.t : b.t;
    if (isStringType(t.type))
        t.length = -1;
    Value x = a.t.type == t.type ? a.v : convertValue(a, t, ctx);
    Value y = b.t.type == t.type ? b.v : convertValue(b, t, ctx);
    switch (x.kind) {
    case Value::Kind::Int:
        if (y.kind == Value::Kind::Int)
            return x.i < y.i ? -1 : x.i > y.i;
        break;
    case Value::Kind::Float:
        return x.f < y.f ? -1 : x.f > y.f;
    case Value::Kind::Decimal: {
        int s = std::max(x.dec.scale, y.dec.scale);
        __int128 p = rescale(x.dec.unscaled, x.dec.scale, s);
        __int128 q = rescale(y.dec.unscaled, y.dec.scale, s);
        return p < q ? -1 : p > q;
    }
    case Value::Kind::String:
        return compareText(x.s, y.s);
    case Value::Kind::Binary:
    case Value::Kind::Guid:
        return x.s < y.s ? -1 : x.s > y.s;
    case Value::Kind::DateTime: {
        int64_t p = x.dt.days * kTicksPerDay + x.dt.ticks;
        int64_t q = y.dt.days * kTicksPerDay + y.dt.ticks;
        return p < q ? -1 : p > q;
    }
    default:
        break;
    }
    return 0;
}

} // namespace standin
