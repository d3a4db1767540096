/*
 * Converts text between UTF-8 and the wire's UTF-16LE and Windows-1252 forms. Every decoding path
 * goes through nextCodePoint, which never fails: a bad lead byte, a truncated sequence or a bad
 * continuation byte yields U+FFFD and advances one byte, so the bytes that follow are decoded
 * again. Characters above U+FFFF become surrogate pairs on the way to UTF-16 and are rebuilt from
 * pairs on the way back, and an unpaired surrogate becomes U+FFFD. Windows-1252 bytes 0x80–0x9F go
 * through the Cp1252High table, indexed by byte minus 0x80, and bytes 0xA0–0xFF equal their code
 * points.
 */
#include "Text.h"

#include <cstdint>

namespace standin::tds {

namespace {

// Windows-1252 0x80..0x9F; 0 marks the five undefined positions, which map to U+FFFD.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Decodes one code point; invalid sequences yield U+FFFD and consume one byte.
char32_t nextCodePoint(std::string_view s, size_t &i) {
    auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int extra;
    char32_t cp;
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3;
        cp = b0 & 0x07;
    } else {
        ++i;
        return 0xFFFD;
    }
    // All continuation bytes must lie inside s; a three-byte sequence starting at i needs i + 2 <
    // size.
    if (i + extra >= s.size()) {
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k <= extra; ++k) {
        auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    i += extra + 1;
    return cp;
}

void appendUtf8(char32_t cp, std::string &out) {
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

} // namespace

std::u16string utf8ToUtf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        char32_t cp = nextCodePoint(s, i);
        // For example, U+1F600 minus 0x10000 is 0xF600, whose high ten bits give 0xD83D and whose
        // low ten bits give 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
    return out;
}

void utf8ToUtf16le(std::string_view s, std::string &out) {
    out.reserve(out.size() + s.size() * 2);
    for (size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        // ASCII skips nextCodePoint, and each byte gets a zero high byte.
        if (b < 0x80) {
            out.push_back(char(b));
            out.push_back('\0');
            ++i;
            continue;
        }
        char32_t cp = nextCodePoint(s, i);
        auto put = [&out](char16_t u) {
            out.push_back(char(u & 0xFF));
            out.push_back(char(u >> 8));
        };
        if (cp >= 0x10000) {
            cp -= 0x10000;
            put(char16_t(0xD800 + (cp >> 10)));
            put(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            put(char16_t(cp));
        }
    }
}

void utf16leToUtf8(const char *bytes, size_t units, std::string &out) {
    const auto *p = reinterpret_cast<const unsigned char *>(bytes);
    // ASCII, the bulk of statement texts and names, one byte per unit without a check per byte.
    const size_t start = out.size();
    // The string is sized for the all-ASCII case, then cut back to the k units copied; the loop
    // below appends the rest.
    out.resize(start + units);
    size_t k = 0;
    for (char *o = out.data() + start; k < units && p[2 * k + 1] == 0 && p[2 * k] < 0x80; ++k)
        o[k] = char(p[2 * k]);
    out.resize(start + k);
    for (; k < units; ++k) {
        char32_t u = p[2 * k] | (p[2 * k + 1] << 8);
        if (u < 0x80) {
            out.push_back(char(u));
            continue;
        }
        // A high surrogate that is not followed by a low one becomes U+FFFD, and the next unit is
        // then decoded on its own. A lone low surrogate, or a high surrogate in the last unit,
        // also becomes U+FFFD.
        if (u >= 0xD800 && u < 0xDC00 && k + 1 < units) {
            char32_t lo = p[2 * k + 2] | (p[2 * k + 3] << 8);
            if (lo >= 0xDC00 && lo < 0xE000) {
                u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
                ++k;
            } else {
                u = 0xFFFD;
            }
        } else if (u >= 0xD800 && u < 0xE000) {
            u = 0xFFFD;
        }
        appendUtf8(u, out);
    }
}

std::string utf16leToUtf8(std::string_view bytes) {
    std::string out;
    utf16leToUtf8(bytes.data(), bytes.size() / 2, out);
    return out;
}

void utf8ToCp1252(std::string_view s, std::string &out) {
    out.reserve(out.size() + s.size());
    for (size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out.push_back(char(b));
            ++i;
            continue;
        }
        char32_t cp = nextCodePoint(s, i);
        // Code points 0xA0–0xFF are the same byte in Windows-1252. Others are looked up in
        // Cp1252High by linear search, and the byte is 0x80 plus the index found; a miss gives
        // '?'.
        if (cp >= 0xA0 && cp <= 0xFF) {
            out.push_back(char(cp));
            continue;
        }
        char mapped = '?';
        for (int k = 0; k < 32; ++k) {
            if (Cp1252High[k] != 0 && Cp1252High[k] == cp) {
                mapped = char(0x80 + k);
                break;
            }
        }
        out.push_back(mapped);
    }
}

void cp1252ToUtf8(std::string_view s, std::string &out) {
    out.reserve(out.size() + s.size());
    for (char c : s) {
        auto b = static_cast<unsigned char>(c);
        if (b < 0x80)
            out.push_back(c);
        else if (b < 0xA0)
            appendUtf8(Cp1252High[b - 0x80] ? Cp1252High[b - 0x80] : 0xFFFD, out);
        else
            appendUtf8(b, out);
    }
}

} // namespace standin::tds
