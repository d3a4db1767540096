/*
 * Holds parameter array rows in their bound form, and source rows as raw bytes. TParamColumn keeps
 * parallel per-row vectors and packs all texts into one UTF-16 buffer. A text is written by taking
 * room from TextRoom, filling it, then calling CommitText, with no other TextRoom in between.
 * WithVariantValues turns these columns back into QVariants. TRawRows appends each value's bytes
 * to one buffer, with an offset and a length, where -1 marks NULL.
 */
#include "ProviderBackend.h"

#include <cstring>

namespace velmora {

void TParamColumn::Reserve(int rows) {
    // At least one row is kept, so a zero or negative count still leaves room for a plain
    // execution.
    const size_t n = size_t(qMax(1, rows));
    // The vectors only grow: an earlier larger reservation stays, and the marks of existing rows
    // are kept.
    if (set.size() >= n)
        return;
    set.resize(n, 0);
    ints.resize(n);
    doubles.resize(n);
    textAt.resize(n);
    textSize.resize(n);
}

char16_t *TParamColumn::TextRoom(qsizetype size) {
    // The offset is remembered rather than a pointer, because a later growth of chars may move it.
    // The returned pointer is valid only until chars grows again.
    roomAt = chars.size();
    chars.resize(roomAt + size_t(size));
    return chars.data() + roomAt;
}

void TParamColumn::CommitText(int row, qsizetype size) {
    // The room may be more than the text took: the rest is given back.
    chars.resize(roomAt + size_t(size));
    // For example, room of 10 taken at roomAt 4 with 6 units written leaves chars at 10 units and
    // the row's text at 4..9.
    set[size_t(row)] = 1;
    textAt[size_t(row)] = qsizetype(roomAt);
    textSize[size_t(row)] = qint32(size);
}

QVariant TParamColumn::Value(TFieldType dataType, int row) const {
    switch (dataType) {
    case ftLargeint:
        return qlonglong(ints[size_t(row)]);
    case ftFloat:
        return doubles[size_t(row)];
    // Every kind other than ftLargeint and ftFloat is read as text, so its rows must have been set
    // through TextRoom and CommitText.
    default:
        return Text(row).toString();
    }
}

bool HasParamColumns(const QVector<TParamValue> &params) {
    for (const TParamValue &p : params)
        if (p.column)
            return true;
    return false;
}

QVector<TParamValue> WithVariantValues(const QVector<TParamValue> &params) {
    // The copy shares each column with the input, so resetting it here leaves the caller's
    // parameters untouched.
    QVector<TParamValue> out = params;
    for (TParamValue &p : out) {
        if (!p.column)
            continue;
        // Only marked rows are replaced; unmarked rows keep their QVariant. Dropping the column
        // makes IsSet false, so every row is then read from values.
        for (int r = 0; r < p.values.size(); ++r)
            if (p.IsSet(r))
                p.values[r] = p.column->Value(p.dataType, r);
        p.column.reset();
    }
    return out;
}

void TRawRows::Add(const char *data, qsizetype n) {
    // A null pointer marks NULL, which Data turns back into nullptr. A non-null pointer with n of
    // 0 is an empty value, distinct from NULL.
    if (!data) {
        at.push_back(0);
        size.push_back(-1);
        return;
    }
    const size_t start = bytes.size();
    bytes.resize(start + size_t(n));
    if (n > 0)
        std::memcpy(bytes.data() + start, data, size_t(n));
    at.push_back(qsizetype(start));
    size.push_back(n);
}

} // namespace velmora
