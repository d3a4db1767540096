// Reading the text a source sends for a value (see TRawDecoder::RawKind) straight into the form
// a writer binds, with the same outcome as reading the value first.
#pragma once

#include "db/uni/ProviderBackend.h"
#include "engine/sql/SqlCreator.h"

#include <QtGlobal>

#include <charconv>
#include <vector>

namespace velmora {

// How a column's source bytes become the value bound for it: a whole number read as an int
// (Int32...) or a bigint, bound as one, as a double or as its digits; a double; a plain
// decimal's text; a date; a date-time; a text.
enum class TSourcePlan : quint8 {
    None,
    Int,
    Int32,
    IntDouble,
    Int32Double,
    IntText,
    Int32Text,
    Double,
    Decimal,
    Date,
    DateTime,
    Text
};

// The plan for a source column of rawKind (TRawDecoder::RawKind) into a column of class cls.
TSourcePlan SourcePlanOf(TFieldType rawKind, TColumnClass cls);
// How a whole plan binds its number: as the number, as a double, or as its digits.
enum class TWholeForm { Number, Double, Digits };
inline TWholeForm WholeFormOf(TSourcePlan plan) {
    switch (plan) {
    case TSourcePlan::IntDouble:
    case TSourcePlan::Int32Double:
        return TWholeForm::Double;
    case TSourcePlan::IntText:
    case TSourcePlan::Int32Text:
        return TWholeForm::Digits;
    default:
        return TWholeForm::Number;
    }
}
// The whole number of a whole plan's bytes, read as the reader reads it: in its kind's range,
// the digits up to the first other character.
inline qlonglong ReadSourceWhole(TSourcePlan plan, const char *data, qsizetype size) {
    if (plan == TSourcePlan::Int32 || plan == TSourcePlan::Int32Double ||
        plan == TSourcePlan::Int32Text) {
        int v = 0;
        std::from_chars(data, data + size, v);
        return v;
    }
    qlonglong v = 0;
    std::from_chars(data, data + size, v);
    return v;
}

// Source bytes kept for the values of a batch's slots, so that a retry can make the values the
// reader would have given; a slot not kept holds its given value elsewhere.
class TKeptSource {
public:
    void Resize(size_t n) {
        m_at.assign(n, qsizetype(0));
        m_size.assign(n, qsizetype(-1));
    }
    void Clear() { m_bytes.clear(); }
    void Keep(size_t slot, const char *data, qsizetype size) {
        m_at[slot] = qsizetype(m_bytes.size());
        m_size[slot] = size;
        m_bytes.insert(m_bytes.end(), data, data + size);
    }
    void Forget(size_t slot) { m_size[slot] = -1; }
    bool Kept(size_t slot) const { return m_size[slot] >= 0; }
    QVariant Value(const TRawDecoder &decoder, int column, size_t slot) const {
        return decoder.Value(column, m_bytes.data() + m_at[slot], m_size[slot]);
    }

private:
    std::vector<char> m_bytes;
    std::vector<qsizetype> m_at, m_size;
};

// UTF-8 as QString::fromUtf8 reads it, into out (room for size units); returns the units.
qsizetype Utf8ToUtf16(const char *data, qsizetype size, char16_t *out);

// Whether the text is "-?digits[.digits]" (fraction: with the point), in bytes or UTF-16.
template <class Char>
bool IsPlainDecimal(const Char *text, qsizetype size, bool *fraction = nullptr) {
    qsizetype k = size > 0 && text[0] == Char('-') ? 1 : 0;
    const qsizetype first = k;
    qsizetype dot = -1;
    for (; k < size; ++k) {
        const Char c = text[k];
        if (c == Char('.') && dot < 0 && k > first)
            dot = k;
        else if (c < Char('0') || c > Char('9'))
            return false;
    }
    if (fraction)
        *fraction = dot >= 0;
    return size > first && dot != size - 1;
}

// A valid "yyyy-mm-dd" (year 1 to 9999).
bool ReadSourceDate(const char *data, qsizetype size, int &year, int &month, int &day);

// A valid "yyyy-mm-dd hh:mm:ss" without a fraction (year 1 to 9999).
bool ReadSourceDateTime(const char *data, qsizetype size, int &year, int &month, int &day,
                        int &hour, int &minute, int &second);

} // namespace velmora
