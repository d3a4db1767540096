// The protocol through which a converter hands rows to a destination: BeforeWork once, then
// per row BeginRecord, SetValue for every column in order and Write, Flush after the last row
// of a batch writer, AfterWork once.
#pragma once

#include "base/RttiUtil.h"
#include "db/uni/ProviderBackend.h"

#include <QList>
#include <QStringList>
#include <QVariant>

namespace velmora {

class TTableStruct;

class TDataWriter : public TObject {
public:
    virtual QStringList FieldNames() const = 0;
    virtual void BeforeWork() {}
    virtual void AfterWork() {}
    virtual void BeginRecord() {}
    // value: a null QVariant for NULL, a QByteArray for bytes, otherwise text.
    virtual void SetValue(int /*column*/, const QVariant & /*value*/) {}
    // SetValue that may take value's content instead of copying it; value is left as it was
    // when this throws.
    virtual void TakeValue(int column, QVariant &value) { SetValue(column, value); }
    // Whether SetValue also takes numbers and dates in their own type (IsTypedSourceValue),
    // with the same outcome as for their FieldValueText.
    virtual bool TakesTypedValues() const { return false; }
    // Whether TakeSource may be given the bytes of a reader with this decoder (asked once a
    // run, before its rows).
    virtual bool TakesSourceBytes(const std::shared_ptr<const TRawDecoder> & /*decoder*/) {
        return false;
    }
    // Sets the column from the bytes the source sent (null for NULL), with the outcome
    // TakeValue has for the reader's TypedValue of them; false, with nothing set, for a value
    // the writer wants as TakeValue's instead.
    virtual bool TakeSource(int /*column*/, const char * /*data*/, qsizetype /*size*/) {
        return false;
    }
    virtual void Write() {}
    virtual bool IsBatch() const { return false; }
    // What the latest failed Write or Flush of a batch writer rejected.
    virtual QString BadRowsText() const { return QString(); }
    virtual QString ErrorText() const { return QString(); }
    virtual int FailedCount() const { return 0; }
    // The 0-based row indexes and the values of those rejected rows.
    virtual QList<qint64> FailedRowIndexes() const { return {}; }
    virtual QList<QVector<QVariant>> FailedRows() const { return {}; }
    virtual void Flush() {}
    // A batch writer may hold written rows back after a rejection that Write or Flush reported:
    // whether it does, and forgetting them (returns how many) when the run stops there.
    virtual bool HasPendingRows() const { return false; }
    virtual qint64 DropPendingRows() { return 0; }
    // Rows the destination confirmed as written since BeforeWork; -1 when the writer cannot
    // tell.
    virtual qint64 KeptRows() const { return -1; }
    virtual QString Description() const { return QString(); }
    virtual bool NeedInitBySourceTableStruct() const { return true; }
    virtual void InitBySourceTableStruct(TTableStruct & /*source*/) {}
    virtual bool NeedReadSourceSample() const { return false; }
    virtual void ReadSourceSample(const QList<QStringList> & /*samples*/) {}

    int WriteColumnCount() const { return int(FieldNames().size()); }
    QString LogDescription() const {
        return QStringLiteral("DataWriter class ") + ClassName() + QStringLiteral("\r\n Desc: ") +
               Description();
    }
};

} // namespace velmora
