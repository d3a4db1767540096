/*
 * Runs one write into a database table through a query the writer owns and an executor it builds
 * for each run. BeforeWork fixes the column count, lets a subclass check the destination, empties
 * the table in replace mode, prepares the destination, then picks a strategy name from which
 * createExecutor builds the executor bound to the SQL creator and the query. Each row then takes
 * BeginRecord, any of SetValue, TakeValue or TakeSource, and Write. AfterWork finishes the
 * executor and releases the destination. The per-row calls use the executor unchecked, so they
 * need a BeforeWork that created one, while the status queries answer empty without it.
 */
#include "UniDBWriter.h"

#include "BatchOperateExecutor.h"
#include "LoaderExecutor.h"
#include "OneByOneExecutor.h"
#include "SimpleUpsertExecutor.h"
#include "ValuesArrayExecutor.h"
#include "base/log/Log.h"
#include "db/uni/UniQuery.h"
#include "engine/sql/SqlCreator.h"
#include "engine/struct/TableStruct.h"

namespace velmora {

namespace {

// Names are compared exactly and case-sensitively; "one_by_one", an empty name and any unknown
// name all get TOneByOneExecutor.
std::unique_ptr<TDBWriteExecutor> createExecutor(const QString &strategy) {
    if (strategy == QLatin1String("loader"))
        return std::make_unique<TLoaderExecutor>();
    if (strategy == QLatin1String("batch_operate"))
        return std::make_unique<TBatchOperateExecutor>();
    if (strategy == QLatin1String("values_array"))
        return std::make_unique<TValuesArrayExecutor>();
    if (strategy == QLatin1String("simple_upsert"))
        return std::make_unique<TSimpleUpsertExecutor>();
    return std::make_unique<TOneByOneExecutor>();
}

} // namespace

TUniDBWriter::TUniDBWriter() : m_query(std::make_unique<TUniQuery>()) {}

TUniDBWriter::~TUniDBWriter() = default;

void TUniDBWriter::SetConnection(TUniConnection *connection) {
    m_query->SetConnection(connection);
}

QString TUniDBWriter::Description() const {
    if (!m_tableStruct)
        return QStringLiteral("To Table: ");
    return QStringLiteral("To Table: ") + m_sqlCreator->QualifiedTableName();
}

// The base writer always goes row by row; subclasses override this and can use
// ChooseByColumnsAndMode.
void TUniDBWriter::ChooseStrategy() {
    m_strategy = QStringLiteral("one_by_one");
}

// Any mode other than append and replace, compared in lower case, writes by key. Otherwise a
// requested strategy wins unless it is empty or simple_upsert, and the default is one_by_one with
// binary columns, else batch_operate. Requested "loader" with mode "Append" gives loader;
// requested simple_upsert with mode replace falls to the default.
void TUniDBWriter::ChooseByColumnsAndMode() {
    m_sqlCreator->PrepareColumns();
    const QString mode = WriteMode().toLower();
    const bool byKey = mode != QLatin1String("append") && mode != QLatin1String("replace");
    if (byKey) {
        // simple_upsert is the one other executor that writes by key.
        m_strategy = m_requestedStrategy == QLatin1String("simple_upsert")
                         ? m_requestedStrategy
                         : QStringLiteral("one_by_one");
        return;
    }
    if (!m_requestedStrategy.isEmpty() && m_requestedStrategy != QLatin1String("simple_upsert")) {
        m_strategy = m_requestedStrategy;
        return;
    }
    m_strategy = m_sqlCreator->HasBinaryColumns() ? QStringLiteral("one_by_one")
                                                  : QStringLiteral("batch_operate");
}

// Counters are reset first so a reused writer starts at row 0. When CheckDestination sets
// m_skipWork, the method returns before truncating and before any executor exists.
void TUniDBWriter::BeforeWork() {
    m_rowIndex = 0;
    m_keptRows = 0;
    m_skipWork = false;
    m_columnCount = WriteColumnCount();
    if (m_columnCount == 0)
        throw EVelmora(QStringLiteral("FieldNames is not init."));
    CheckDestination();
    if (m_skipWork)
        return;
    // A failed truncate falls back to the delete statement, and only the delete's failure is
    // raised, with its SQL in front.
    if (WriteMode().toLower() == QLatin1String("replace")) {
        try {
            m_query->SetSQL(m_sqlCreator->TruncateStatement());
            m_query->Execute();
        } catch (const EVelmora &) {
            // No right to truncate (or a referenced table): delete the rows instead.
            const QString sql = m_sqlCreator->DeleteStatement();
            try {
                m_query->SetSQL(sql);
                m_query->Execute();
            } catch (const EVelmora &e) {
                throw EVelmora(sql + QStringLiteral("\r\n") + e.message());
            }
        }
    }
    PrepareDestination();
    // A failure from here on drops the half-built executor and releases the destination before
    // rethrowing; a failure of PrepareDestination itself is outside this guard.
    try {
        ChooseStrategy();
        TLog::GlobalLogger()->info(QStringLiteral("TUniDBWriter.BeforeWork, Strategy: ") +
                                   m_strategy);
        m_executor = createExecutor(m_strategy);
        m_executor->SetSqlCreator(m_sqlCreator.get());
        m_executor->SetQuery(m_query.get());
        m_executor->Prepare();
    } catch (...) {
        m_executor.reset();
        ReleaseDestination();
        throw;
    }
}

void TUniDBWriter::AfterWork() {
    // The destination is released whatever the last commit did; its own failure counts too.
    std::exception_ptr failure;
    try {
        if (m_executor)
            m_executor->Finish();
    } catch (...) {
        failure = std::current_exception();
    }
    // Read before the reset so KeptRows() still reports the run once the executor is gone.
    if (m_executor)
        m_keptRows = m_executor->KeptRows();
    m_executor.reset();
    try {
        ReleaseDestination();
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
}

void TUniDBWriter::BeginRecord() {
    m_columnsSet = 0;
    m_executor->BeginRecord();
}

void TUniDBWriter::SetValue(int column, const QVariant &value) {
    m_executor->SetValue(m_rowIndex, column, value);
    // m_columnsSet is the highest column given a value plus one, not a count: values for columns 0
    // and 3 give 4.
    m_columnsSet = qMax(m_columnsSet, column + 1);
}

void TUniDBWriter::TakeValue(int column, QVariant &value) {
    m_executor->TakeValue(m_rowIndex, column, value);
    m_columnsSet = qMax(m_columnsSet, column + 1);
}

void TUniDBWriter::Write() {
    // Columns the reader does not deliver are NULL, never a value of an earlier row.
    for (int i = m_columnsSet; i < m_columnCount; ++i)
        m_executor->SetValue(m_rowIndex, i, QVariant());
    // With 5 columns and values for 0 and 1, columns 2 to 4 were just set to NULL. The
    // post-increment hands the executor the index of the row just filled, and the next record goes
    // to the next index.
    const qint64 row = m_rowIndex++;
    m_executor->Write(row);
}

bool TUniDBWriter::TakesSourceBytes(const std::shared_ptr<const TRawDecoder> &decoder) {
    return m_executor && m_executor->TakesSourceBytes(decoder);
}

bool TUniDBWriter::TakeSource(int column, const char *data, qsizetype size) {
    if (!m_executor->TakeSource(m_rowIndex, column, data, size))
        return false;
    // A declined value returns false before this, so that column does not count as set.
    m_columnsSet = qMax(m_columnsSet, column + 1);
    return true;
}

bool TUniDBWriter::TakesTypedValues() const {
    return m_executor && m_executor->TakesTypedValues();
}

bool TUniDBWriter::IsBatch() const {
    // Decided by name alone: every strategy other than these two counts as batch.
    return m_strategy != QLatin1String("one_by_one") && m_strategy != QLatin1String("simple_upsert");
}

void TUniDBWriter::Flush() {
    if (m_executor)
        m_executor->Flush();
}

bool TUniDBWriter::HasPendingRows() const {
    return m_executor && m_executor->HasPendingRows();
}

qint64 TUniDBWriter::DropPendingRows() {
    return m_executor ? m_executor->DropPendingRows() : 0;
}

int TUniDBWriter::FailedCount() const {
    return m_executor ? m_executor->FailedCount() : 0;
}

QString TUniDBWriter::ErrorText() const {
    return m_executor ? m_executor->ErrorText() : QString();
}

QString TUniDBWriter::BadRowsText() const {
    return m_executor ? m_executor->BadRowsText() : QString();
}

QList<qint64> TUniDBWriter::FailedRowIndexes() const {
    return m_executor ? m_executor->FailedRowIndexes() : QList<qint64>();
}

qint64 TUniDBWriter::KeptRows() const {
    // During the run the executor's live count; after AfterWork the count saved from it.
    return m_executor ? m_executor->KeptRows() : m_keptRows;
}

QList<QVector<QVariant>> TUniDBWriter::FailedRows() const {
    return m_executor ? m_executor->FailedRows() : QList<QVector<QVariant>>();
}

} // namespace velmora
