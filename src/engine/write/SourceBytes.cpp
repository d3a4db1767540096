/*
 * Helpers for values taken directly from source bytes. SourcePlanOf picks how a raw field kind is
 * converted for a column class. Utf8ToUtf16 decodes text with a strict fast path and falls back to
 * Qt's decoder. ReadSourceDate and ReadSourceDateTime read fixed ISO layouts into their parts and
 * refuse any value out of range.
 */
#include "SourceBytes.h"

#include <QDate>
#include <QString>

#include <cstring>

namespace velmora {

namespace {

// Well-formed UTF-8 into UTF-16; false at the first ill-formed sequence.
bool strictUtf8(const unsigned char *s, qsizetype size, char16_t *out, qsizetype &n) {
    n = 0;
    qsizetype i = 0;
    while (i < size) {
        const unsigned c = s[i];
        if (c < 0x80) {
            out[n++] = char16_t(c);
            ++i;
            continue;
        }
        int extra = 0;
        unsigned cp = 0, min = 0;
        if ((c & 0xE0) == 0xC0)
            extra = 1, cp = c & 0x1F, min = 0x80;
        else if ((c & 0xF0) == 0xE0)
            extra = 2, cp = c & 0x0F, min = 0x800;
        else if ((c & 0xF8) == 0xF0)
            extra = 3, cp = c & 0x07, min = 0x10000;
        else
            return false;
        // The lead byte and all its continuation bytes must lie within size; when i + extra equals
        // size, the last byte would fall one past the end.
        if (i + extra >= size)
            return false;
        for (int k = 1; k <= extra; ++k) {
            const unsigned b = s[i + k];
            if ((b & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (b & 0x3F);
        }
        // Overlong forms are refused, such as C0 80, which gives 0, below the minimum of 0x80.
        // Values past U+10FFFF and surrogate code points are refused as well.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        if (cp >= 0x10000) {
            // A supplementary code point becomes a surrogate pair. For example, U+1F600 has an
            // offset of 0xF600, which gives a high unit of 0xD83D and a low unit of 0xDE00.
            out[n++] = char16_t(0xD800 + ((cp - 0x10000) >> 10));
            out[n++] = char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out[n++] = char16_t(cp);
        }
        i += extra + 1;
    }
    return true;
}

} // namespace

TSourcePlan SourcePlanOf(TFieldType rawKind, TColumnClass cls) {
    using P = TSourcePlan;
    switch (rawKind) {
    case ftSmallint:
    case ftWord:
    case ftInteger:
        // Integer sources map by column class; any other class gets None.
        return cls == TColumnClass::Integer   ? P::Int32
               : cls == TColumnClass::Float   ? P::Int32Double
               : cls == TColumnClass::Decimal ? P::Int32Text
                                              : P::None;
    case ftLargeint:
        return cls == TColumnClass::Integer   ? P::Int
               : cls == TColumnClass::Float   ? P::IntDouble
               : cls == TColumnClass::Decimal ? P::IntText
                                              : P::None;
    case ftFloat:
        return cls == TColumnClass::Float ? P::Double : P::None;
    case ftBCD:
        return cls == TColumnClass::Decimal ? P::Decimal : P::None;
    case ftDate:
        return cls == TColumnClass::Date ? P::Date : P::None;
    case ftDateTime:
        return cls == TColumnClass::Date ? P::DateTime : P::None;
    default:
        // Raw text is taken only for string or text-LOB columns.
        return IsTextFieldType(rawKind) &&
                       (cls == TColumnClass::String || cls == TColumnClass::TextLob)
                   ? P::Text
                   : P::None;
    }
}

qsizetype Utf8ToUtf16(const char *data, qsizetype size, char16_t *out) {
    qsizetype n = 0;
    // A leading byte-order mark, or ill-formed input, is read as the library reads it.
    const bool bom = size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0;
    // The strict path writes at most one unit per input byte, and four bytes give a surrogate
    // pair, so out needs room for size units.
    if (!bom && strictUtf8(reinterpret_cast<const unsigned char *>(data), size, out, n))
        return n;
    const QString text = QString::fromUtf8(data, size);
    // The returned count is in UTF-16 units, not bytes.
    std::memcpy(out, text.utf16(), size_t(text.size()) * sizeof(char16_t));
    return text.size();
}

bool ReadSourceDate(const char *data, qsizetype size, int &year, int &month, int &day) {
    // The reader's own reading, and a date it holds as one.
    return IsoDateParts(data, size, year, month, day) && year >= 1 &&
           QDate::isValid(year, month, day);
}

bool ReadSourceDateTime(const char *data, qsizetype size, int &year, int &month, int &day,
                        int &hour, int &minute, int &second) {
    // Only the exact 19-character layout "YYYY-MM-DD HH:MM:SS" is taken; a fraction or a 'T'
    // separator fails.
    if (size != 19 || data[10] != ' ' || data[13] != ':' || data[16] != ':' ||
        !ReadSourceDate(data, 10, year, month, day))
        return false;
    hour = DigitsAt(data, size, 11, 2), minute = DigitsAt(data, size, 14, 2);
    second = DigitsAt(data, size, 17, 2);
    // Hours must be 0 to 23 and minutes and seconds 0 to 59, so a leap second of 60 is refused.
    return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60;
}

} // namespace velmora
