#include "LoaderExecutor.h"

#include "base/log/Log.h"
#include "db/uni/FieldTypes.h"
#include "db/uni/UniLoader.h"
#include "db/uni/UniQuery.h"
#include "engine/sql/SqlCreator.h"

#include <cmath>
#include <limits>

namespace velmora {

namespace {

// Whether a value goes through a literal INSERT instead of the bulk path: the driver cannot
// carry long values safely (over 4000 characters or 8000 bytes), and it drops the connection
// in the middle of a load on a value longer than its column, where the server would reject
// just that row.
bool needsLiteralInsert(const QVariant &v, int declaredLength) {
    const int type = v.typeId();
    const bool bytes = type == QMetaType::QByteArray;
    if (!bytes && type != QMetaType::QString)
        return false;
    const qsizetype n = bytes ? static_cast<const QByteArray *>(v.constData())->size()
                              : static_cast<const QString *>(v.constData())->size();
    return n > (bytes ? 8000 : 4000) || (declaredLength > 0 && n > declaredLength);
}

// A type text's name without its arguments, in lower case: "decimal" of "DECIMAL(12, 2)".
QString baseTypeName(const QString &dbType) {
    const QString t = dbType.trimmed().toLower();
    const qsizetype paren = t.indexOf(QLatin1Char('('));
    return paren >= 0 ? t.left(paren).trimmed() : t;
}

// The target kind of a date/time column, from its type text.
TLoaderExecutor::TDateTarget dateTargetOf(const QString &dbType) {
    using T = TLoaderExecutor::TDateTarget;
    const QString t = baseTypeName(dbType);
    if (t == QLatin1String("date"))
        return T::Date;
    if (t == QLatin1String("datetime2"))
        return T::DateTime2;
    if (t == QLatin1String("datetime"))
        return T::DateTime;
    if (t == QLatin1String("smalldatetime"))
        return T::SmallDateTime;
    if (t == QLatin1String("time"))
        return T::Time;
    return T::Other;
}

int digitsAt(const QString &s, qsizetype at, int count) {
    int n = 0;
    for (int k = 0; k < count; ++k) {
        const char16_t c = s.at(at + k).unicode();
        if (c < u'0' || c > u'9')
            return -1;
        n = n * 10 + (c - u'0');
    }
    return n;
}

// "hh:mm:ss" with an optional fraction of 1 to 7 digits, from position at to the end.
bool isClockText(const QString &s, qsizetype at) {
    if (s.size() - at < 8 || s.at(at + 2) != QLatin1Char(':') || s.at(at + 5) != QLatin1Char(':'))
        return false;
    const int h = digitsAt(s, at, 2), m = digitsAt(s, at + 3, 2), sec = digitsAt(s, at + 6, 2);
    if (h < 0 || h > 23 || m < 0 || m > 59 || sec < 0 || sec > 59)
        return false;
    const qsizetype rest = s.size() - at - 8;
    if (rest == 0)
        return true;
    return rest >= 2 && rest <= 8 && s.at(at + 8) == QLatin1Char('.') &&
           digitsAt(s, at + 9, int(rest - 1)) >= 0;
}

} // namespace

// Whether the driver converts the text into the column faithfully. It reads date texts itself:
// it knows no unseparated dates, it turns years before 1753 into 1900 without a word, and a
// text it cannot read leaves half a row in the bulk stream, after which the server drops the
// connection. So only "yyyy-mm-dd" and "yyyy-mm-dd hh:mm:ss[.f]" from 1753 on (date columns
// take the date alone, time columns the time alone) inside the column's range go through the
// bulk copy; any other row goes through a literal INSERT, where the server judges the text.
bool TLoaderExecutor::BulkReadable(const QString &text, TDateTarget target) {
    if (target == TDateTarget::Time)
        return isClockText(text, 0);
    if (text.size() < 10 || text.at(4) != QLatin1Char('-') || text.at(7) != QLatin1Char('-'))
        return false;
    const int y = digitsAt(text, 0, 4), m = digitsAt(text, 5, 2), d = digitsAt(text, 8, 2);
    if (y < 0 || m < 0 || d < 0 || !QDate::isValid(y, m, d))
        return false;
    if (text.size() > 10 &&
        (target == TDateTarget::Date || text.at(10) != QLatin1Char(' ') || !isClockText(text, 11)))
        return false;
    if (target == TDateTarget::SmallDateTime)
        // Up to the day before its last, so that rounding to the minute stays in range.
        return y >= 1900 && (y < 2079 || (y == 2079 && (m < 6 || (m == 6 && d < 6))));
    return y >= 1753;
}

TLoaderExecutor::TNumberRange TLoaderExecutor::NumberRangeOf(const QString &dbType) {
    using K = TNumberRange::Kind;
    const QString t = baseTypeName(dbType);
    const QString args = dbType.contains(QLatin1Char('(')) ? TextInBrackets(dbType) : QString();
    TNumberRange r;
    auto whole = [&r](qlonglong min, qlonglong max) {
        r.kind = K::Whole;
        r.min = min;
        r.max = max;
    };
    if (t == QLatin1String("tinyint"))
        whole(0, 255);
    else if (t == QLatin1String("smallint"))
        whole(-32768, 32767);
    else if (t == QLatin1String("int"))
        whole(std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
    else if (t == QLatin1String("real"))
        r.kind = K::Real;
    else if (t == QLatin1String("decimal") || t == QLatin1String("numeric")) {
        bool okP = true, okS = true;
        const QStringList parts = args.split(QLatin1Char(','));
        const int p = args.isEmpty() ? 18 : parts[0].trimmed().toInt(&okP);
        const int s = parts.size() > 1 ? parts[1].trimmed().toInt(&okS) : 0;
        if (okP && okS && p >= 1 && s >= 0 && s <= p) {
            r.kind = K::Decimal;
            r.wholeDigits = p - s;
            r.scale = s;
        }
    }
    return r;
}

bool TLoaderExecutor::FitsRange(const QVariant &bound, const TNumberRange &range) {
    using K = TNumberRange::Kind;
    if (range.kind == K::None || bound.isNull())
        return true;
    switch (range.kind) {
    case K::None:
        return true;
    case K::Whole: {
        if (bound.typeId() != QMetaType::LongLong)
            return false;
        const qlonglong v = *static_cast<const qlonglong *>(bound.constData());
        return v >= range.min && v <= range.max;
    }
    case K::Real: {
        if (bound.typeId() != QMetaType::Double)
            return false;
        const double v = *static_cast<const double *>(bound.constData());
        return std::isfinite(v) && std::fabs(v) <= double(std::numeric_limits<float>::max());
    }
    case K::Decimal: {
        if (bound.typeId() != QMetaType::QString)
            return false;
        const QString &text = *static_cast<const QString *>(bound.constData());
        qsizetype k = text.startsWith(QLatin1Char('-')) ? 1 : 0;
        while (k < text.size() && text.at(k) == QLatin1Char('0'))
            ++k; // leading zeros are no digits of the value
        int whole = 0, fraction = 0;
        bool dot = false;
        for (; k < text.size(); ++k) {
            const char16_t c = text.at(k).unicode();
            if (c == u'.' && !dot)
                dot = true;
            else if (c < u'0' || c > u'9')
                return false;
            else if (dot)
                ++fraction;
            else
                ++whole;
        }
        return whole < range.wholeDigits || (whole == range.wholeDigits && fraction <= range.scale);
    }
    }
    return true;
}

TLoaderExecutor::TLoaderExecutor() = default;

TLoaderExecutor::~TLoaderExecutor() {
    WaitForWorker(); // the worker reads a load's slots
}

void TLoaderExecutor::Prepare() {
    m_sqlCreator->PrepareColumns();
    m_interval = kRowsPerLoad;
    m_columns.clear();
    m_lengths.clear();
    m_dateTargets.clear();
    m_ranges.clear();
    for (int i = 0; i < m_sqlCreator->ColumnCount(); ++i) {
        const TColumnClass cls = m_sqlCreator->ColumnClass(i);
        m_ranges.append(cls == TColumnClass::Integer || cls == TColumnClass::Decimal ||
                                cls == TColumnClass::Float
                            ? NumberRangeOf(m_sqlCreator->DBTypeText(i))
                            : TNumberRange{});
        m_lengths.append(m_sqlCreator->DeclaredLength(i));
        m_dateTargets.append(m_sqlCreator->ColumnClass(i) == TColumnClass::Date
                                 ? dateTargetOf(m_sqlCreator->DBTypeText(i))
                                 : TDateTarget::None);
        TFieldDef def;
        def.name = m_sqlCreator->ColumnName(i);
        m_columns.append(def); // kinds and sizes from the table itself
    }
    // One slot per row of a load and one for a row that goes alone, in each of two loads: one
    // is filled while the other is sent. The slots are filled again for every load, so a row
    // costs no allocation of its own.
    for (TLoad &l : m_loads) {
        l.rows.fill(TRow(m_columns.size()), m_interval + 1);
        l.values.fill(QVector<QVariant>(m_columns.size()), m_interval + 1);
        l.source.Resize(size_t(m_interval + 1) * size_t(m_columns.size()));
        l.source.Clear();
        for (qsizetype r = 0; r < l.rows.size(); ++r) {
            l.rows[r].detach();
            l.values[r].detach();
        }
        l.count = 0;
    }
    ResetSlots();
    m_tableColumns.clear();
    m_retryQuery = std::make_unique<TUniQuery>(m_query->Connection());
}

void TLoaderExecutor::BeginRecord() {
    m_rowLiteral = false;
}

void TLoaderExecutor::SetValue(qint64, int column, const QVariant &value) {
    Bind(column, value) = value;
}

void TLoaderExecutor::TakeValue(qint64, int column, QVariant &value) {
    Bind(column, value) = std::move(value);
}

bool TLoaderExecutor::TypedBulkDate(int column, const QVariant &value, TDateTarget target) const {
    // Only where the canonical text would go unchanged: a column whose dates need no format
    // and no NULL text, a date into date, datetime2 or datetime, a date-time into the two
    // date-time types, whole seconds from 1753 on (the values the driver's binary form holds
    // exactly).
    if (target != TDateTarget::Date && target != TDateTarget::DateTime2 &&
        target != TDateTarget::DateTime)
        return false;
    const int type = value.typeId();
    if (type != QMetaType::QDate && (type != QMetaType::QDateTime || target == TDateTarget::Date))
        return false;
    if (!m_sqlCreator->CanonicalDates(column) || m_sqlCreator->HasNullText(column))
        return false;
    qint64 julianDay = 0;
    int seconds = 0;
    return WholeSecondDate(value, julianDay, seconds);
}

QVariant &TLoaderExecutor::Bind(int column, const QVariant &value) {
    try {
        TLoad &l = Filling();
        l.source.Forget(size_t(l.count) * size_t(m_columns.size()) + size_t(column));
        QVariant &bound = l.rows[l.count][column];
        const TDateTarget target = m_dateTargets[column];
        if (TypedBulkDate(column, value, target)) {
            // The driver takes it in its binary form, as it would have read its ISO text.
            bound = value;
            return l.values[l.count][column];
        }
        bound = BindValue(column, value, false);
        if (target != TDateTarget::None && !bound.isNull()) {
            // The driver knows ISO dates only with dashes and a blank before the time.
            if (bound.typeId() != QMetaType::QString)
                bound = bound.toString();
            QString &text = *static_cast<QString *>(bound.data());
            if (text.size() == 8 && digitsAt(text, 0, 8) >= 0) {
                const QString compact = text;
                text = QString(10, Qt::Uninitialized);
                QChar *out = text.data();
                std::copy_n(compact.constData(), 4, out);
                out[4] = QLatin1Char('-');
                std::copy_n(compact.constData() + 4, 2, out + 5);
                out[7] = QLatin1Char('-');
                std::copy_n(compact.constData() + 6, 2, out + 8);
            } else if (text.size() > 10 && text.at(10) == QLatin1Char('T')) {
                text[10] = QLatin1Char(' ');
            }
            m_rowLiteral = m_rowLiteral || !BulkReadable(text, target);
        }
        CheckBulkValue(column, bound);
        return l.values[l.count][column];
    } catch (const EVelmora &e) {
        throw EVelmora(QStringLiteral("TLoaderExecutor.SetValue ") +
                       m_sqlCreator->ColumnName(column) + QStringLiteral("\r\n") + e.message());
    }
}

void TLoaderExecutor::CheckBulkValue(int column, const QVariant &bound) {
    m_rowLiteral = m_rowLiteral || needsLiteralInsert(bound, m_lengths[column]) ||
                   !FitsRange(bound, m_ranges[column]);
}

bool TLoaderExecutor::TakesSourceBytes(const std::shared_ptr<const TRawDecoder> &decoder) {
    return PlanSourceColumns(decoder);
}

// Each case gives the bound value Bind gives the reader's value of these bytes, or declines
// where that is not plain (see TBatchOperateExecutor::TakeSource); a date goes only where it
// goes to the driver in its binary form.
bool TLoaderExecutor::TakeSource(qint64, int column, const char *data, qsizetype size) {
    const TSourcePlan plan = SourcePlan(column);
    if (plan == TSourcePlan::None)
        return false;
    TLoad &l = Filling();
    QVariant &bound = l.rows[l.count][column];
    const size_t slot = size_t(l.count) * size_t(m_columns.size()) + size_t(column);
    if (!data) {
        bound = QVariant();
        l.values[l.count][column] = QVariant();
        l.source.Forget(slot);
        CheckBulkValue(column, bound);
        return true;
    }
    switch (plan) {
    case TSourcePlan::Double: {
        double d = 0;
        if (!SourceDouble(column, data, size, d))
            return false;
        bound = d;
        break;
    }
    case TSourcePlan::Decimal:
        if (!m_sqlCreator->PlainNumbers(column) || !IsPlainDecimal(data, size))
            return false;
        bound = QString::fromLatin1(data, size);
        break;
    case TSourcePlan::Date:
    case TSourcePlan::DateTime: {
        int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
        QVariant value;
        if (plan == TSourcePlan::Date && ReadSourceDate(data, size, y, mo, d))
            value = QDate(y, mo, d);
        else if (plan == TSourcePlan::DateTime &&
                 ReadSourceDateTime(data, size, y, mo, d, h, mi, s))
            value = QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC);
        if (!value.isValid() || !TypedBulkDate(column, value, m_dateTargets[column]))
            return false;
        bound = std::move(value);
        l.source.Keep(slot, data, size);
        return true; // as Bind: the driver reads it whole
    }
    case TSourcePlan::Text: {
        QString text(size, Qt::Uninitialized);
        text.truncate(Utf8ToUtf16(data, size, reinterpret_cast<char16_t *>(text.data())));
        // "null" and "(null)" stand for NULL.
        if (text == QLatin1String("null") || text == QLatin1String("(null)"))
            bound = QVariant();
        else
            bound = std::move(text);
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
            bound = x;
            break;
        case TWholeForm::Double:
            bound = double(x);
            break;
        case TWholeForm::Digits:
            bound = QString::number(x);
            break;
        }
        break;
    }
    }
    CheckBulkValue(column, bound);
    l.source.Keep(slot, data, size);
    return true;
}

QVector<QVariant> TLoaderExecutor::GivenRow(const TLoad &l, int r) const {
    QVector<QVariant> row = l.values[r];
    for (int i = 0; i < row.size(); ++i) {
        const size_t slot = size_t(r) * size_t(m_columns.size()) + size_t(i);
        if (l.source.Kept(slot))
            row[i] = l.source.Value(*m_decoder, i, slot);
    }
    return row;
}

void TLoaderExecutor::Write(qint64 row) {
    LaunchWaiting();
    m_lastRow = row;
    TLoad &l = Filling();
    if (!m_rowLiteral) {
        AddRow(row);
        return;
    }
    // Alone and at once; the rows before it are loaded first to keep their order: the load on
    // the worker, then the filling one. Their rejections are reported with this row's outcome.
    ClearFailures();
    const QVector<QVariant> alone = GivenRow(l, l.count);
    auto settleKeeping = [this] {
        try {
            Settle(true);
        } catch (const EWriterFailed &) {
            throw;
        } catch (const EVelmora &) {
        }
    };
    settleKeeping();
    if (l.count > 0) {
        Launch(m_filling);
        settleKeeping();
    }
    RetryRows({alone}, row, *m_retryQuery, true);
}

void TLoaderExecutor::Launch(int i) {
    TLoad &l = m_loads[i];
    m_sending = i;
    // The worker reads only this load's slots and the connection, which nothing else uses
    // until the load is settled.
    const QVector<TRow> *rows = &l.rows;
    const int count = l.count;
    TUniConnection *connection = m_query->Connection();
    const QString table = m_sqlCreator->QualifiedTableName();
    const QVector<TFieldDef> columns = m_columns;
    QVector<TFieldDef> *tableColumns = &m_tableColumns; // only the worker uses it during a run
    Send([rows, count, connection, table, columns, tableColumns] {
        TUniLoader loader(connection);
        loader.SetTableName(table);
        loader.Columns() = columns;
        loader.TableColumns() = *tableColumns;
        loader.Load(*rows, count);
        *tableColumns = loader.TableColumns();
    });
}

void TLoaderExecutor::Settle(bool keepEarlier) {
    if (m_sending < 0)
        return;
    TLoad &l = m_loads[std::exchange(m_sending, -1)];
    const int count = std::exchange(l.count, 0);
    try {
        m_sent.get();
        m_keptRows += count;
        l.source.Clear();
        return;
    } catch (const EVelmora &e) {
        TLog::GlobalLogger()->debug(QStringLiteral("TLoaderExecutor.Load \r\n") + e.message());
        if (e.message().contains(QLatin1String("Communication link failure"))) {
            // The driver gave up the connection in the middle of the load: none of its rows is
            // written and nothing more can be.
            if (!keepEarlier)
                ClearFailures();
            m_failedCount += count;
            for (int n = 0; n < count; ++n) {
                m_failedRowIndexes.append(l.firstRow + n);
                m_failedRows.append(SourceTextValues(GivenRow(l, n)));
            }
            throw EWriterFailed(QStringLiteral("The bulk load broke the connection: ") +
                                e.message());
        }
    }
    QList<QVector<QVariant>> given;
    for (int r = 0; r < count; ++r)
        given.append(GivenRow(l, r));
    l.source.Clear();
    RetryRows(given, l.firstRow, *m_retryQuery, keepEarlier);
}

} // namespace velmora
