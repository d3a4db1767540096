#include "DBWriteExecutor.h"

#include "base/Exception.h"
#include "base/log/Log.h"
#include "db/DBUtils.h"
#include "db/uni/FieldTypes.h"
#include "db/uni/UniConnection.h"
#include "db/uni/UniQuery.h"
#include "engine/sql/SqlCreator.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace velmora {

namespace {

bool isNaText(const QString &v) {
    return v.compare(QLatin1String("N/A"), Qt::CaseInsensitive) == 0;
}

bool isNoNumber(const QString &v) {
    return v.isEmpty() || v == QLatin1String("-") || v == QLatin1String("--") || isNaText(v);
}

// A plain decimal "-?digits[.digits]" as a double without a locale (both round correctly);
// nullopt for any other text, which QLocale::c() then judges.
std::optional<double> plainDouble(const QString &n) {
    char buf[64];
    const qsizetype size = n.size();
    if (size == 0 || size >= qsizetype(sizeof buf))
        return std::nullopt;
    qsizetype k = 0, digits = 0, dot = -1;
    for (; k < size; ++k) {
        const char16_t c = n.at(k).unicode();
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '-' && k == 0)
            ;
        else if (c == '.' && dot < 0 && digits > 0)
            dot = k;
        else
            return std::nullopt;
        buf[k] = char(c);
    }
    if (digits == 0 || dot == size - 1)
        return std::nullopt;
    double d = 0;
    const auto [end, ec] = std::from_chars(buf, buf + size, d);
    if (ec != std::errc() || end != buf + size || !std::isfinite(d) ||
        (d != 0 && std::fabs(d) < std::numeric_limits<double>::min()))
        return std::nullopt;
    return d;
}

// t ("-?digits") as a whole number; false when it is out of range.
bool plainInteger(const QString &t, qlonglong &v) {
    char buf[24];
    const qsizetype size = t.size();
    if (size >= qsizetype(sizeof buf))
        return false;
    for (qsizetype k = 0; k < size; ++k)
        buf[k] = char(t.at(k).unicode());
    const auto [end, ec] = std::from_chars(buf, buf + size, v);
    return ec == std::errc() && end == buf + size;
}

} // namespace

TDBWriteExecutor::TDBWriteExecutor() = default;
TDBWriteExecutor::~TDBWriteExecutor() = default;

QString TDBWriteExecutor::ErrorText() const {
    QString text;
    for (const QString &line : m_errorList)
        text += line + QStringLiteral("\r\n");
    return text;
}

void TDBWriteExecutor::ReportError(qint64 index, const QString &message, const QString &statement) {
    if (m_reportedErrors == kReportedErrorCap) {
        m_errorList.append(QStringLiteral("Write Error Count>50"));
        ++m_reportedErrors;
    }
    if (m_reportedErrors > kReportedErrorCap)
        return;
    QString line = QStringLiteral("At: ") + QString::number(index) + QStringLiteral(", ") + message;
    if (!message.contains(QLatin1String("ORA-12899")))
        line += QStringLiteral("\r\n") + statement;
    m_errorList.append(line);
    TLog::GlobalLogger()->error(line);
    ++m_reportedErrors;
}

bool TDBWriteExecutor::PlanSourceColumns(const std::shared_ptr<const TRawDecoder> &decoder) {
    // Rows kept for a retry are read by the decoder they came with.
    if (!decoder || (m_decoder && m_decoder != decoder && HasPendingRows()))
        return false;
    m_decoder = decoder;
    const int n = m_sqlCreator->ColumnCount();
    m_plans.assign(size_t(n), TSourcePlan::None);
    bool any = false;
    for (int i = 0; i < n && i < decoder->Columns(); ++i) {
        // A column with a NULL text of its own judges every value against it.
        if (m_sqlCreator->HasNullText(i))
            continue;
        m_plans[size_t(i)] = SourcePlanOf(decoder->RawKind(i), m_sqlCreator->ColumnClass(i));
        any = any || m_plans[size_t(i)] != TSourcePlan::None;
    }
    return any;
}

void TDBWriteExecutor::ClearFailures() {
    m_failedCount = 0;
    m_errorList.clear();
    m_badRowsText.clear();
    m_failedRowIndexes.clear();
    m_failedRows.clear();
}

TFieldType TDBWriteExecutor::ParamType(int i) const {
    switch (m_sqlCreator->ColumnClass(i)) {
    case TColumnClass::Integer:
        return ftLargeint;
    case TColumnClass::Float:
        return ftFloat;
    case TColumnClass::Boolean:
        return ftBoolean;
    case TColumnClass::Binary:
    case TColumnClass::BinaryLob:
        return ftBlob;
    default:
        return ftWideString; // text, exact decimals and converted dates go as Unicode text
    }
}

QVariant TDBWriteExecutor::BindValue(int i, const QVariant &value, bool wideEmptyDates) {
    TSqlCreator &c = *m_sqlCreator;
    if (c.IsNullValue(i, value))
        return QVariant();
    const TColumnClass cls = c.ColumnClass(i);
    const int type = value.typeId(); // read once: each reading is a call into the library
    if (type == QMetaType::QByteArray) {
        const QByteArray bytes = value.toByteArray();
        if (cls == TColumnClass::Binary || cls == TColumnClass::BinaryLob)
            return bytes;
        // Bytes into a column of another kind: their hex spelling, as everywhere else.
        return BindValue(i, QString::fromLatin1(bytes.toHex().toUpper()), wideEmptyDates);
    }
    if (type == QMetaType::LongLong &&
        (cls == TColumnClass::Binary || cls == TColumnClass::BinaryLob))
        return c.IntegerBytes(i, value.toLongLong());
    if (IsTypedSourceType(type)) {
        // A number or date in its own type binds as its text would, without the text where
        // the outcome is plain: a number for a column of plain numbers, the canonical date
        // text for a column whose dates need no format. A NULL text is judged on the
        // text.
        if (!c.HasNullText(i)) {
            const bool whole = type == QMetaType::Int || type == QMetaType::LongLong;
            if (whole && c.PlainNumbers(i)) {
                const qlonglong x = type == QMetaType::Int
                                        ? *static_cast<const int *>(value.constData())
                                        : *static_cast<const qlonglong *>(value.constData());
                if (cls == TColumnClass::Integer)
                    return x;
                if (cls == TColumnClass::Decimal)
                    return QString::number(x);
                if (cls == TColumnClass::Float)
                    return double(x);
            }
            // A double's shortest text reads back as the same double, plain or with an
            // exponent.
            if (type == QMetaType::Double && cls == TColumnClass::Float &&
                c.PlainNumbers(i)) {
                const double d = *static_cast<const double *>(value.constData());
                if (std::isfinite(d))
                    return d;
            }
            QString date;
            if (!whole && cls == TColumnClass::Date && c.ConvertTypedDate(i, value, date))
                return date;
        }
        return BindValue(i, FieldValueText(ftUnknown, value), wideEmptyDates);
    }
    const QString text = value.toString();
    switch (cls) {
    case TColumnClass::Integer:
    case TColumnClass::Float:
    case TColumnClass::Decimal: {
        // In a column of plain numbers a plain number is its own number text: it skips the
        // format's reading (the rows then read as they would through it).
        bool fraction = false;
        if (c.PlainNumbers(i) &&
            IsPlainDecimal(reinterpret_cast<const char16_t *>(text.utf16()), text.size(),
                           &fraction)) {
            qlonglong whole = 0;
            if (cls == TColumnClass::Decimal)
                return text;
            if (cls == TColumnClass::Integer && !fraction && plainInteger(text, whole))
                return whole;
            if (cls == TColumnClass::Float)
                if (const std::optional<double> plain = plainDouble(text))
                    return *plain;
        }
        QString v = text.trimmed();
        if (isNoNumber(v))
            return QVariant();
        if (v.contains(QLatin1Char('(')))
            v = TextInBrackets(v);
        const QString n = c.ParseNumber(i, v, QStringLiteral("DB"));
        bool ok = false;
        if (cls == TColumnClass::Integer) {
            const qlonglong whole = n.toLongLong(&ok);
            if (!ok)
                throw EVelmora(QStringLiteral("Not a whole number in range: ") + text);
            return whole;
        }
        if (cls == TColumnClass::Float) {
            if (const std::optional<double> plain = plainDouble(n))
                return *plain;
            const double d = QLocale::c().toDouble(n, &ok);
            if (!ok)
                throw EVelmora(QStringLiteral("Not a number: ") + text);
            return d;
        }
        return n;
    }
    case TColumnClass::Boolean:
        if (text.trimmed().isEmpty() || isNaText(text.trimmed()))
            return QVariant();
        return ReadBoolean(text);
    case TColumnClass::Date: {
        const QString v = text.trimmed();
        if (wideEmptyDates ? TSqlCreator::IsEmptyDate(v) : isNoNumber(v))
            return QVariant();
        return c.ConvertDate(i, v);
    }
    case TColumnClass::Binary:
    case TColumnClass::BinaryLob:
        return text.toUtf8();
    default:
        return text;
    }
}

void TDBWriteExecutor::CheckConnection(const QString &failure) {
    CheckConnectionAfterFailure(m_query ? m_query->Connection() : nullptr, failure);
}

bool TDBWriteExecutor::TransactionLost() {
    TUniConnection *connection = m_query->Connection();
    if (!connection || !connection->InTransaction())
        return false;
    bool lost = false;
    try {
        lost = !connection->ServerInTransaction();
    } catch (const EVelmora &e) {
        throw EWriterFailed(QStringLiteral("The state of the transaction is unknown: ") +
                            e.message());
    }
    if (lost)
        connection->Rollback(); // clears the connection's view of the open transaction
    return lost;
}

QString TDBWriteExecutor::LiteralRow(const QVector<QVariant> &values, bool wideEmptyDates) {
    QStringList tokens;
    for (int i = 0; i < values.size(); ++i)
        tokens.append(m_sqlCreator->LiteralToken(i, values[i], wideEmptyDates));
    return m_sqlCreator->LiteralRow(tokens);
}

void TDBWriteExecutor::RetryRows(const QList<QVector<QVariant>> &values, qint64 firstRow,
                                 TUniQuery &query, bool keepEarlier, bool wideEmptyDates) {
    if (!keepEarlier)
        ClearFailures();
    const QString prefix = m_sqlCreator->LiteralInsertPrefix();
    for (int n = 0; n < values.size(); ++n) {
        // Typed source values are retried and reported as their texts.
        const QVector<QVariant> texts = SourceTextValues(values[n]);
        QString row, statement;
        try {
            row = LiteralRow(texts, wideEmptyDates);
            statement = prefix + QLatin1Char(' ') + row;
            query.SetSQL(statement);
            query.Execute();
            ++m_keptRows;
        } catch (const EVelmora &e) {
            // A row refused because the server is gone is not a rejected row: the run stops.
            if (!statement.isEmpty())
                CheckConnectionAfterFailure(query.Connection(), e.message());
            QString list = row.trimmed();
            if (list.startsWith(QLatin1Char('(')) && list.endsWith(QLatin1Char(')')))
                list = list.mid(1, list.size() - 2);
            m_badRowsText += QStringLiteral("\r\n") + list;
            ++m_failedCount;
            const qint64 index = firstRow + n + 1;
            m_failedRowIndexes.append(firstRow + n);
            m_failedRows.append(texts);
            ReportError(index, statement + QStringLiteral("\r\n") + e.message(), statement);
        }
    }
    QString failures;
    for (qint64 row : std::as_const(m_failedRowIndexes))
        failures += QLatin1Char(' ') + QString::number(row + 1);
    if (!failures.isEmpty())
        throw EVelmora(QStringLiteral("Write error at index: ") + failures);
}

} // namespace velmora
