/*
 * Inserts rows through the array-bound parameters of one INSERT statement, using two batches. One
 * is filled while the other executes through Send on the pipeline's worker. Prepare must run
 * first: it sizes every parameter array and value store from BatchSize. A value comes either as a
 * QVariant through Bind and BindValue, or as raw source bytes through TakeSource following the
 * column's plan. Each row's given value or kept bytes is stored, so when Settle finds a rejected
 * batch, GivenRows rebuilds the rows and RetryRows writes them one by one on a separate query.
 */
#include "BatchOperateExecutor.h"

#include <algorithm>

#include "base/log/Log.h"
#include "db/uni/UniQuery.h"
#include "engine/sql/SqlCreator.h"
#include "engine/write/SourceBytes.h"

#include <charconv>
#include <cstring>

namespace velmora {

TBatchOperateExecutor::TBatchOperateExecutor() = default;

TBatchOperateExecutor::~TBatchOperateExecutor() {
    WaitForWorker(); // the worker uses a batch's query
}

// With 10 plain columns and 5 dates the weight is 20, giving 800 rows. With 3 large objects and 20
// plain columns it is 35, giving sizes[3]=400.
int TBatchOperateExecutor::BatchSize(const QList<TColumnClass> &classes) {
    int weight = 0;
    for (TColumnClass c : classes)
        weight += c == TColumnClass::Date ? 2 : IsLargeObjectClass(c) ? 5 : 1;
    if (weight < 20)
        return 1000;
    if (weight >= 50)
        return 100;
    static const int sizes[] = {800, 600, 500, 400, 300, 200}; // 20-24, 25-29, ... 45-49
    // Here weight is 20..49, so the index stays within 0..5.
    return sizes[(weight - 20) / 5];
}

void TBatchOperateExecutor::Prepare() {
    const QString sql = m_sqlCreator->BatchInsertStatement();
    const int n = m_sqlCreator->ColumnCount();
    QList<TColumnClass> classes;
    for (int i = 0; i < n; ++i)
        classes.append(m_sqlCreator->ColumnClass(i));
    m_interval = BatchSize(classes);
    for (TBatch &b : m_batches) {
        // Each batch has its own query on the shared connection, so one can execute while the
        // other is bound.
        b.query = std::make_unique<TUniQuery>(m_query->Connection());
        try {
            b.query->SetSQL(sql);
            b.params.clear();
            for (int i = 0; i < n; ++i) {
                TParam &p = b.query->ParamByName(m_sqlCreator->ParamName(i));
                p.SetDataType(ParamType(i));
                // The array length fixes rows per batch; Settle restores it after each send.
                p.SetArrayLength(m_interval);
                b.params.append(&p);
            }
        } catch (const EVelmora &e) {
            // The statement is put before the message so a failing parameter set-up shows which
            // SQL it was.
            throw EVelmora(sql + QStringLiteral("\r\n") + e.message());
        }
        // Slot r*n+c holds row r, column c; both stores are allocated once per Prepare.
        b.values.fill(QVariant(), qsizetype(m_interval) * n);
        b.source.Resize(size_t(m_interval) * size_t(n));
        Empty(b);
        b.rows = 0;
    }
    ResetSlots();
    m_retryQuery = std::make_unique<TUniQuery>(m_query->Connection());
    // Set last; Bind and TakeSource use it for slot arithmetic.
    m_columns = n;
}

void TBatchOperateExecutor::BeginRecord() {}

QVariant &TBatchOperateExecutor::Bind(int column, const QVariant &value) {
    try {
        // The slot is the row's place in the filling batch: the run's row numbers go on across
        // the items of a many-to-one run and past every flush.
        TBatch &b = Filling();
        // Forget drops bytes kept from an earlier row in this slot, so GivenRows uses the QVariant
        // stored here instead.
        b.params[column]->SetValue(BindValue(column, value, false), b.rows);
        const qsizetype slot = qsizetype(b.rows) * m_columns + column;
        b.source.Forget(size_t(slot));
        // The returned reference lets SetValue copy and TakeValue move the value into the retry
        // store.
        return b.values[slot];
    } catch (const EVelmora &e) {
        throw EVelmora(QStringLiteral("TBatchOperateExecutor.SetValue ") +
                       m_sqlCreator->ColumnName(column) + QStringLiteral("\r\n") + e.message());
    }
}

void TBatchOperateExecutor::SetValue(qint64, int column, const QVariant &value) {
    Bind(column, value) = value;
}

void TBatchOperateExecutor::TakeValue(qint64, int column, QVariant &value) {
    Bind(column, value) = std::move(value);
}

void TBatchOperateExecutor::Write(qint64 row) {
    LaunchWaiting();
    m_lastRow = row;
    AddRow(row);
}

bool TBatchOperateExecutor::HasPendingRows() const {
    return m_sending >= 0 || m_waiting >= 0 || m_batches[m_filling].rows > 0;
}

qint64 TBatchOperateExecutor::DropPendingRows() {
    // A batch already sending is not dropped; only the filling and waiting batches lose their
    // rows.
    qint64 dropped = std::exchange(Filling().rows, 0);
    Empty(Filling());
    if (m_waiting >= 0) {
        TBatch &waiting = m_batches[std::exchange(m_waiting, -1)];
        dropped += std::exchange(waiting.rows, 0);
        Empty(waiting);
    }
    return dropped;
}

void TBatchOperateExecutor::Empty(TBatch &b) {
    b.source.Clear();
    for (TParam *p : b.params)
        p->ClearColumnTexts();
}

bool TBatchOperateExecutor::TakesSourceBytes(const std::shared_ptr<const TRawDecoder> &decoder) {
    return PlanSourceColumns(decoder);
}

namespace {

// n's digits as QString::number writes them.
qsizetype wholeText(qlonglong n, char16_t *out) {
    // 24 bytes hold the longest qlonglong, 20 characters with the sign.
    char buf[24];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
    (void)ec;
    const qsizetype size = end - buf;
    for (qsizetype k = 0; k < size; ++k)
        out[k] = char16_t(buf[k]);
    return size;
}

// Fills from the right with zero padding: v=987, width 4 gives "0987".
void putDigits(char16_t *out, int v, int width) {
    for (int k = width - 1; k >= 0; --k, v /= 10)
        out[k] = char16_t(u'0' + v % 10);
}

} // namespace

// Each case gives the value BindValue gives the reader's value of these bytes, or declines when
// the outcome is not plain (a column format not yet known to be plain, a value out of the plain
// form); TakeValue then takes it.
bool TBatchOperateExecutor::TakeSource(qint64, int column, const char *data, qsizetype size) {
    const TSourcePlan plan = SourcePlan(column);
    // No plan means the caller binds the value through TakeValue instead.
    if (plan == TSourcePlan::None)
        return false;
    const TSqlCreator &c = *m_sqlCreator;
    TBatch &b = Filling();
    TParam &p = *b.params[column];
    const size_t slot = size_t(b.rows) * size_t(m_columns) + size_t(column);
    // A null pointer binds NULL and clears both stores, so a retry sees an empty QVariant.
    if (!data) {
        p.SetValue(QVariant(), b.rows);
        b.values[qsizetype(slot)] = QVariant();
        b.source.Forget(slot);
        return true;
    }
    TParamColumn &set = p.Column();
    const int row = b.rows;
    switch (plan) {
    case TSourcePlan::Double: {
        double d = 0;
        if (!SourceDouble(column, data, size, d))
            return false;
        set.SetDouble(row, d);
        break;
    }
    case TSourcePlan::Decimal: {
        // A plain decimal is never a NULL text.
        if (!c.PlainNumbers(column) || !IsPlainDecimal(data, size))
            return false;
        // Widening each byte works because a plain decimal is ASCII only.
        char16_t *out = set.TextRoom(size);
        for (qsizetype k = 0; k < size; ++k)
            out[k] = char16_t(uchar(data[k]));
        set.CommitText(row, size);
        break;
    }
    case TSourcePlan::Date: {
        int y = 0, m = 0, d = 0;
        if (!c.CanonicalDates(column) || !ReadSourceDate(data, size, y, m, d))
            return false;
        // 2024, 3, 7 gives "20240307".
        char16_t *out = set.TextRoom(8); // yyyymmdd
        putDigits(out, y, 4);
        putDigits(out + 4, m, 2);
        putDigits(out + 6, d, 2);
        set.CommitText(row, 8);
        break;
    }
    case TSourcePlan::DateTime: {
        int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
        if (!c.CanonicalDates(column) || !ReadSourceDateTime(data, size, y, mo, d, h, mi, s))
            return false;
        char16_t *out = set.TextRoom(19); // yyyy-mm-ddThh:mm:ss
        // Copies the first 19 bytes and forces 'T' at position 10: "2024-03-07 08:05:09" becomes
        // "2024-03-07T08:05:09".
        for (qsizetype k = 0; k < 19; ++k)
            out[k] = char16_t(uchar(data[k]));
        out[10] = u'T';
        set.CommitText(row, 19);
        break;
    }
    case TSourcePlan::Text: {
        char16_t *out = set.TextRoom(size);
        // UTF-16 never needs more units than UTF-8 bytes, so room for size units suffices.
        const qsizetype n = Utf8ToUtf16(data, size, out);
        // "null" and "(null)" stand for NULL; the row keeps its text for a retry.
        if ((n == 4 && std::memcmp(out, u"null", 8) == 0) ||
            (n == 6 && std::memcmp(out, u"(null)", 12) == 0)) {
            set.DropRoom();
            p.SetValue(QVariant(), row);
        } else {
            set.CommitText(row, n);
        }
        break;
    }
    case TSourcePlan::None:
        return false;
    default: { // the whole plans
        qlonglong x = 0;
        if (!SourceWhole(column, plan, data, size, x))
            return false;
        switch (WholeFormOf(plan)) {
        case TWholeForm::Number:
            set.SetInt(row, x);
            break;
        case TWholeForm::Double:
            set.SetDouble(row, double(x));
            break;
        case TWholeForm::Digits:
            // Whole numbers in Digits form are written as their decimal text into a 24-unit room.
            set.CommitText(row, wholeText(x, set.TextRoom(24)));
            break;
        }
        break;
    }
    }
    // The raw bytes are kept so GivenRows can decode them with m_decoder if the batch is rejected.
    b.source.Keep(slot, data, size);
    return true;
}

void TBatchOperateExecutor::Launch(int i) {
    TBatch &b = m_batches[i];
    m_sending = i;
    TUniQuery *query = b.query.get();
    const int rows = b.rows;
    // The task captures the query pointer and row count, not the batch, while Filling moves on to
    // the other batch.
    Send([query, rows] { query->Execute(rows); });
}

void TBatchOperateExecutor::Settle(bool keepEarlier) {
    if (m_sending < 0)
        return;
    // m_sending is cleared first, so a second Settle returns at once.
    TBatch &b = m_batches[std::exchange(m_sending, -1)];
    const int rows = std::exchange(b.rows, 0);
    bool rejected = false;
    try {
        // get() rethrows the worker's failure; only an EVelmora counts as a rejected batch.
        m_sent.get();
    } catch (const EVelmora &e) {
        rejected = true;
        TLog::GlobalLogger()->debug(QStringLiteral("TBatchOperateExecutor.ExecureBatch \r\n") +
                                    e.message());
    }
    for (TParam *p : b.params)
        p->SetArrayLength(m_interval);
    if (!rejected) {
        Empty(b);
        m_keptRows += rows;
        return;
    }
    // Rows are rebuilt before Empty, which clears the kept bytes they may need.
    const QList<QVector<QVariant>> values = GivenRows(b, rows);
    Empty(b);
    // RetryRows throws when any row still fails; with keepEarlier false it first clears earlier
    // failures.
    RetryRows(values, b.firstRow, *m_retryQuery, keepEarlier);
}

QList<QVector<QVariant>> TBatchOperateExecutor::GivenRows(const TBatch &b, int rows) const {
    const qsizetype n = m_columns;
    QList<QVector<QVariant>> values;
    values.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        // For n=3 and r=2 this copies slots 6..8; kept source bytes then replace their entries.
        QVector<QVariant> row = b.values.mid(r * n, n);
        for (int i = 0; i < n; ++i) {
            const size_t slot = size_t(r) * size_t(n) + size_t(i);
            if (b.source.Kept(slot))
                row[i] = b.source.Value(*m_decoder, i, slot);
        }
        values.append(row);
    }
    return values;
}

} // namespace velmora
