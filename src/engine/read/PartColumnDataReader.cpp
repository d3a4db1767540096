/*
 * Maps each column through a list of inner column indexes, so the list fixes both which inner
 * columns show and in what order. Every name or value call goes through InnerIndex, which throws
 * for a column outside the list. An entry of -1 shows an empty column. An index past the inner
 * columns is passed on for the inner reader to handle.
 */
#include "PartColumnDataReader.h"

namespace velmora {

namespace {

QList<int> parseIndexes(const QStringList &texts) {
    QList<int> indexes;
    indexes.reserve(texts.size());
    for (const QString &text : texts) {
        bool ok = false;
        // Spaces around the number are allowed; "2.0" or an empty text throws.
        const int v = text.trimmed().toInt(&ok);
        if (!ok)
            throw EVelmora(QStringLiteral("'%1' is not a valid integer value").arg(text));
        indexes.append(v);
    }
    return indexes;
}

} // namespace

TPartColumnDataReader::TPartColumnDataReader(TDataReader *inner, const QStringList &indexes)
    : TPartColumnDataReader(inner, parseIndexes(indexes)) {}

TPartColumnDataReader::TPartColumnDataReader(TDataReader *inner, QList<int> indexes)
    : TFilterDataReader(inner), m_indexes(std::move(indexes)) {}

int TPartColumnDataReader::InnerIndex(int i) const {
    if (i < 0 || i >= m_indexes.size())
        throw EVelmora(QStringLiteral("Field index out of range: %1").arg(i));
    return m_indexes[i];
}

QString TPartColumnDataReader::ColumnName(int i) const {
    const int inner = InnerIndex(i);
    return inner == -1 ? QString() : m_inner->ColumnName(inner);
}

QString TPartColumnDataReader::RawValue(int i) const {
    const int inner = InnerIndex(i);
    return inner == -1 ? QString() : m_inner->RawValue(inner);
}

QString TPartColumnDataReader::FilteredValue(int i) const {
    const int inner = InnerIndex(i);
    return inner == -1 ? QString() : m_inner->FilteredValue(inner);
}

QVariant TPartColumnDataReader::Value(int i) const {
    const int inner = InnerIndex(i);
    // An empty column gives an empty string, not a null QVariant, so a writer receives '' rather
    // than NULL.
    return inner == -1 ? QVariant(QStringLiteral("")) : m_inner->Value(inner);
}

} // namespace velmora
