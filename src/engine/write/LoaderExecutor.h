// The data-access layer's bulk load, 2000 rows per load, each sent on a worker thread while the
// next one is filled; a rejected load is written again row by row as literal statements.
#pragma once

#include "PipelinedExecutor.h"
#include "db/uni/ProviderBackend.h"

#include <memory>

namespace velmora {

class TLoaderExecutor : public TPipelinedExecutor {
public:
    static constexpr int kRowsPerLoad = 2000;
    // What a date/time column's values are converted into by the driver.
    enum class TDateTarget { None, Date, DateTime2, DateTime, SmallDateTime, Time, Other };
    // Whether a date text (ISO, a blank before the time) can go into the bulk copy.
    static bool BulkReadable(const QString &text, TDateTarget target);
    // The range of a numeric column's type, for the values the driver converts itself.
    struct TNumberRange {
        enum class Kind { None, Whole, Decimal, Real } kind = Kind::None;
        qlonglong min = 0, max = 0; // Whole
        int wholeDigits = 0, scale = 0; // Decimal: digits before and after the point
    };
    static TNumberRange NumberRangeOf(const QString &dbType);
    // Whether a bound number (whole number, double or plain decimal text) fits the range: the
    // driver gives up the connection in the middle of a load on one that does not, where the
    // server rejects just that row. A decimal text that could round past the range is taken
    // as not fitting.
    static bool FitsRange(const QVariant &bound, const TNumberRange &range);

    TLoaderExecutor();
    ~TLoaderExecutor() override;
    void Prepare() override;
    void BeginRecord() override;
    void SetValue(qint64 row, int column, const QVariant &value) override;
    void TakeValue(qint64 row, int column, QVariant &value) override;
    bool TakesTypedValues() const override { return true; }
    bool TakesSourceBytes(const std::shared_ptr<const TRawDecoder> &decoder) override;
    bool TakeSource(qint64 row, int column, const char *data, qsizetype size) override;
    void Write(qint64 row) override;

private:
    // The rows of one load: bound values and the values they were given; the first count
    // slots are taken, the next one is the row being set.
    struct TLoad {
        QVector<TRow> rows;
        QList<QVector<QVariant>> values;
        TKeptSource source; // values taken as source bytes are kept as those instead
        int count = 0;
        qint64 firstRow = 0;
    };
    TLoad &Filling() { return m_loads[m_filling]; }
    // Binds value into the filling load's row; returns its place among the given values.
    QVariant &Bind(int column, const QVariant &value);
    // Row r's values as they were given.
    QVector<QVariant> GivenRow(const TLoad &l, int r) const;
    // Marks the row for a literal INSERT when its bound value cannot go into the bulk load.
    void CheckBulkValue(int column, const QVariant &bound);
    // Whether a typed date or date-time goes to the driver as it is instead of as its text.
    bool TypedBulkDate(int column, const QVariant &value, TDateTarget target) const;
    int &SlotRows(int i) override { return m_loads[i].count; }
    qint64 &SlotFirstRow(int i) override { return m_loads[i].firstRow; }
    void Launch(int i) override;
    void Settle(bool keepEarlier) override;

    QVector<TFieldDef> m_columns;
    QVector<int> m_lengths; // declared lengths of sized text and binary columns, else 0
    QVector<TDateTarget> m_dateTargets;
    QVector<TNumberRange> m_ranges;
    bool m_rowLiteral = false; // the row goes through a literal INSERT
    TLoad m_loads[2];
    QVector<TFieldDef> m_tableColumns; // the table's columns, read by the run's first load
    std::unique_ptr<TUniQuery> m_retryQuery;
};

} // namespace velmora
