// The protocol through which a converter reads the rows of one source: open, walk forward,
// read each column of the current row, close.
#pragma once

#include "base/Exception.h"
#include "base/RttiUtil.h"
#include "db/uni/ProviderBackend.h"

#include <QString>
#include <QVariant>

namespace velmora {

// The reader cannot go on (its result ended by a failure, rows are left unread): the item fails
// rather than counting one rejected row and ending as if the source were at its end.
class EReaderFailed : public EVelmora {
public:
    using EVelmora::EVelmora;
};

class TDataReader : public TObject {
public:
    // 1-based number of the current row.
    virtual qint64 RecNo() const { return m_recNo; }
    virtual QString PositionText() const;
    virtual bool Active() const { return m_active; }
    virtual void SetActive(bool active) { m_active = active; }
    virtual QString Describe() const;

    virtual void Open() = 0;
    virtual void Close() = 0;
    virtual void Reopen() { Open(); }
    // Opens for sampling; a reader may read only the first n rows.
    virtual void OpenFirst(int n);
    // Moves forward to row n (1-based); a reader cannot go backwards.
    virtual void GotoIndex(qint64 n) = 0;
    virtual bool HasNext() const = 0;
    virtual void Next() = 0;

    virtual QString ColumnName(int i) const = 0;
    // The value of column i of the current row as text; empty for NULL.
    virtual QString RawValue(int i) const = 0;
    virtual QString FilteredValue(int i) const { return RawValue(i); }
    // The value as a writer receives it: a null QVariant for NULL, a QByteArray for binary
    // data, otherwise the FilteredValue text. Text alone cannot tell NULL from '' nor bytes
    // from their hex spelling.
    virtual QVariant Value(int i) const { return FilteredValue(i); }
    // Value, but a number or date the source holds in its own type stays in it (see
    // IsTypedSourceValue), for a writer that takes typed values and binds them as their text.
    virtual QVariant TypedValue(int i) const { return Value(i); }
    // What turns SourceBytes into TypedValue's value; null for a reader without source bytes.
    virtual std::shared_ptr<const TRawDecoder> SourceDecoder() const { return nullptr; }
    // The bytes the source sent for column i of the current row (data null for NULL); with a
    // SourceDecoder, TypedValue(i) is that decoder's Value of them. False when there are none
    // (no current row): TypedValue then says why.
    virtual bool SourceBytes(int /*i*/, const char *& /*data*/, qsizetype & /*size*/) const {
        return false;
    }

    // -1 when unknown.
    virtual qint64 TotalRows() const = 0;
    virtual int ColumnCount() const = 0;
    virtual bool IsTotalUnknown() const { return false; }
    virtual QString SourceDescription() const = 0;
    // Where rows this source could not deliver to its destination are written.
    virtual QString BadFileName() const { return QString(); }

protected:
    qint64 m_recNo = 0;
    bool m_active = false;
};

} // namespace velmora
