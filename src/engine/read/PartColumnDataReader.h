// Shows a chosen subset or order of another reader's columns.
#pragma once

#include "FilterDataReader.h"

#include <QList>
#include <QStringList>

namespace velmora {

class TPartColumnDataReader : public TFilterDataReader {
public:
    // Column i shows the inner column indexes[i]; -1 shows an empty column. The indexes are
    // decimal texts; throws EVelmora "'<text>' is not a valid integer value" for others.
    TPartColumnDataReader(TDataReader *inner, const QStringList &indexes);
    TPartColumnDataReader(TDataReader *inner, QList<int> indexes);

    const QList<int> &Indexes() const { return m_indexes; }

    int ColumnCount() const override { return int(m_indexes.size()); }
    QString ColumnName(int i) const override;
    QString RawValue(int i) const override;
    QString FilteredValue(int i) const override;
    QVariant Value(int i) const override;

private:
    // The inner column of column i, or -1; throws for i outside the columns.
    int InnerIndex(int i) const;

    QList<int> m_indexes;
};

} // namespace velmora
