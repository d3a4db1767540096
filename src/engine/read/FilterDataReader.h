// A reader that shows another reader (not owned) unchanged; subclasses change what is seen.
#pragma once

#include "DataReader.h"

namespace velmora {

// Forwards position, state, moves, values, counts and descriptions to the inner reader, so its own
// m_recNo and m_active stay unused. TypedValue, SourceDecoder, SourceBytes, OpenFirst, Reopen and
// IsTotalUnknown keep TDataReader's defaults: TypedValue gives this reader's Value, SourceBytes
// reports none, and OpenFirst and Reopen call this reader's Open.
class TFilterDataReader : public TDataReader {
public:
    // Throws EVelmora when inner is null.
    explicit TFilterDataReader(TDataReader *inner);

    TDataReader *Inner() const { return m_inner; }

    qint64 RecNo() const override { return m_inner->RecNo(); }
    QString PositionText() const override { return m_inner->PositionText(); }
    bool Active() const override { return m_inner->Active(); }
    void SetActive(bool active) override { m_inner->SetActive(active); }
    QString Describe() const override;

    void Open() override { m_inner->Open(); }
    void Close() override { m_inner->Close(); }
    void GotoIndex(qint64 n) override { m_inner->GotoIndex(n); }
    bool HasNext() const override { return m_inner->HasNext(); }
    void Next() override { m_inner->Next(); }

    QString ColumnName(int i) const override { return m_inner->ColumnName(i); }
    QString RawValue(int i) const override { return m_inner->RawValue(i); }
    QString FilteredValue(int i) const override { return m_inner->FilteredValue(i); }
    QVariant Value(int i) const override { return m_inner->Value(i); }

    qint64 TotalRows() const override { return m_inner->TotalRows(); }
    int ColumnCount() const override { return m_inner->ColumnCount(); }
    QString SourceDescription() const override { return m_inner->SourceDescription(); }
    QString BadFileName() const override { return m_inner->BadFileName(); }

protected:
    // Not owned: the inner reader must outlive this one.
    TDataReader *m_inner;
};

} // namespace velmora
