// The strategy through which a database writer sends rows: it owns the statement, the binding,
// the transaction or batch rhythm and the recovery from rejected rows.
#pragma once

#include "base/Exception.h"
#include "base/RttiUtil.h"
#include "db/uni/FieldTypes.h"
#include "db/uni/ProviderBackend.h"
#include "engine/write/SourceBytes.h"

#include <QStringList>
#include <charconv>
#include <cmath>
#include <QVariant>
#include <QVector>

namespace velmora {

class TDBHelper;
class TSqlCreator;
class TUniQuery;

// The writer cannot go on (rows already counted could not be kept): the item fails rather than
// counting one more rejected row.
class EWriterFailed : public EVelmora {
public:
    using EVelmora::EVelmora;
};

class TDBWriteExecutor : public TObject {
public:
    // Error lines kept in detail per run; later rejections are counted only.
    static constexpr int kReportedErrorCap = 50;

    TDBWriteExecutor();
    ~TDBWriteExecutor() override;

    virtual void SetQuery(TUniQuery *query) { m_query = query; }
    void SetSqlCreator(TSqlCreator *creator) { m_sqlCreator = creator; }

    virtual void Prepare() = 0;
    // Makes every written row durable; throws when that fails.
    virtual void Finish() {}
    virtual void BeginRecord() {}
    // value: a null QVariant for NULL, a QByteArray for bytes, else text.
    virtual void SetValue(qint64 row, int column, const QVariant &value) = 0;
    // SetValue that may take value's content instead of copying it; value is left as it was
    // when this throws.
    virtual void TakeValue(qint64 row, int column, QVariant &value) { SetValue(row, column, value); }
    // Whether SetValue takes typed numbers and dates (IsTypedSourceValue): BindValue binds
    // them as their text, and rows kept for a retry or the bad-row file go back to text.
    virtual bool TakesTypedValues() const { return false; }
    // See TDataWriter::TakesSourceBytes and TakeSource.
    virtual bool TakesSourceBytes(const std::shared_ptr<const TRawDecoder> & /*decoder*/) {
        return false;
    }
    virtual bool TakeSource(qint64 /*row*/, int /*column*/, const char * /*data*/,
                            qsizetype /*size*/) {
        return false;
    }
    // Throws when the row (or, for a batch, some rows of it) was rejected.
    virtual void Write(qint64 row) = 0;
    virtual void Flush() {}
    virtual bool IsBatch() const { return true; }
    // Whether rows given to Write are not settled yet (sent, or rejected and reported).
    virtual bool HasPendingRows() const { return false; }
    // Forgets the rows given to Write that were not sent yet; returns how many.
    virtual qint64 DropPendingRows() { return 0; }

    qint64 LastRow() const { return m_lastRow; }
    int Interval() const { return m_interval; }
    // The rows rejected by the latest Write or Flush of a batch executor: how many, their
    // error lines, their values as literal lists, their 0-based row indexes and the values
    // they were given.
    int FailedCount() const { return m_failedCount; }
    QString ErrorText() const;
    const QString &BadRowsText() const { return m_badRowsText; }
    const QList<qint64> &FailedRowIndexes() const { return m_failedRowIndexes; }
    const QList<QVector<QVariant>> &FailedRows() const { return m_failedRows; }
    int ReportedErrors() const { return m_reportedErrors; }
    // Rows the destination confirmed as written since Prepare: executed outside a transaction,
    // or committed.
    qint64 KeptRows() const { return m_keptRows; }

    // Adds "At: index, message" (with the statement) to the error list and the log, up to
    // the cap; the first rejection beyond it adds "Write Error Count>50".
    void ReportError(qint64 index, const QString &message, const QString &statement);

protected:
    // The value to bind for column i: a null QVariant for NULL, otherwise the value in the
    // kind its column takes (64-bit integers, doubles, exact decimal text, booleans, bytes,
    // whole texts, converted date texts). Throws EVelmora for a value the column cannot take.
    // wideEmptyDates: also the texts TSqlCreator::IsEmptyDate names are NULL.
    QVariant BindValue(int i, const QVariant &value, bool wideEmptyDates);
    // The parameter kind of column i for binding (and for a NULL of that kind).
    TFieldType ParamType(int i) const;
    // Whether the destination lost its open transaction (SQL Server rolls it back on some
    // errors); the connection's view is brought in line when it did.
    bool TransactionLost();
    // After a failed call: throws EConnectionLost when the destination no longer answers.
    void CheckConnection(const QString &failure);
    // Writes each row of values alone as a literal INSERT; fills the failure fields and throws
    // "Write error at index: " with the 1-based run indexes of the rejected rows (with
    // keepEarlier, also of those already in the failure fields). The literal rows are built
    // only here, so that rows that go through on the fast path cost no literal text.
    // wideEmptyDates as the row was bound (see TSqlCreator::LiteralToken).
    void RetryRows(const QList<QVector<QVariant>> &values, qint64 firstRow, TUniQuery &query,
                   bool keepEarlier = false, bool wideEmptyDates = false);
    // "(v1,v2,...)" of a row's values; throws EVelmora for a value its column cannot take.
    QString LiteralRow(const QVector<QVariant> &values, bool wideEmptyDates);
    void ClearFailures();
    // Keeps the decoder and plans how each column takes source bytes (m_plans); false when
    // none can, or when rows kept by another decoder are still pending.
    bool PlanSourceColumns(const std::shared_ptr<const TRawDecoder> &decoder);
    // The number a whole plan's bytes spell, and a double plan's (finite), where column i's
    // numbers are known to be plain; false otherwise, and the value goes the general way.
    bool SourceWhole(int i, TSourcePlan plan, const char *data, qsizetype size,
                     qlonglong &x) const {
        if (!m_sqlCreator->PlainNumbers(i))
            return false;
        x = ReadSourceWhole(plan, data, size);
        return true;
    }
    bool SourceDouble(int i, const char *data, qsizetype size, double &d) const {
        if (!m_sqlCreator->PlainNumbers(i))
            return false;
        d = 0;
        std::from_chars(data, data + size, d);
        return std::isfinite(d);
    }
    // How column i takes source bytes; None: it takes values only.
    TSourcePlan SourcePlan(int i) const {
        return size_t(i) < m_plans.size() ? m_plans[size_t(i)] : TSourcePlan::None;
    }

    TUniQuery *m_query = nullptr;
    TSqlCreator *m_sqlCreator = nullptr;
    qint64 m_lastRow = -1;
    int m_interval = 1;
    QString m_badRowsText;
    QStringList m_errorList;
    int m_failedCount = 0;
    int m_reportedErrors = 0;
    QList<qint64> m_failedRowIndexes;
    QList<QVector<QVariant>> m_failedRows;
    qint64 m_keptRows = 0;
    std::shared_ptr<const TRawDecoder> m_decoder; // reads the kept source bytes
    std::vector<TSourcePlan> m_plans;
};


} // namespace velmora
