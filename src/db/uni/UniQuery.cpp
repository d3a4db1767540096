/*
 * Holds a query's SQL, its named parameters and a forward-only window of fetched rows. SetSQL
 * parses the ':name' parameters and keeps the values of names that stay. Execute and Open pass
 * them to the provider and, when rows come back, map field names to positions and fill the first
 * buffer. Next walks the buffer and refills it from the cursor when it runs out, either as decoded
 * rows or as raw bytes decoded one row at a time. TField reads the current row's value by position
 * and converts it on request.
 */
#include "UniQuery.h"

#include "UniConnection.h"

#include <QDateTime>

namespace velmora {

// Scans once, skipping quoted text and both comment forms so that colons inside them are not taken
// as parameters. Names are kept once each in first-seen order, ignoring case: ':a + :A + :b' gives
// a, b.
QStringList ParseParamNames(const QString &sql, bool backslashEscapes) {
    QStringList names;
    const int n = sql.size();
    int i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') ||
            c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            ++i;
            while (i < n && sql[i] != close) {
                // With escapes on, a backslash skips the next character, so an escaped quote does
                // not end the text. Bracketed names never take escapes.
                if (backslashEscapes && sql[i] == QLatin1Char('\\') && c != QLatin1Char('['))
                    ++i;
                ++i;
            }
            // Steps past the closing quote; an unclosed quote runs to the end of the text.
            ++i;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            while (i < n && sql[i] != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            const int end = sql.indexOf(QLatin1String("*/"), i + 2);
            // An unclosed block comment swallows the rest of the text.
            i = end < 0 ? n : end + 2;
        } else if (c == QLatin1Char(':')) {
            // '::' is skipped whole, so 'x::int' yields no parameter.
            if (i + 1 < n && sql[i + 1] == QLatin1Char(':')) {
                i += 2;
                continue;
            }
            int j = i + 1;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == QLatin1Char('_')))
                ++j;
            // ':id)' gives 'id'; a lone ':' gives an empty name, which is dropped.
            const QString name = sql.mid(i + 1, j - i - 1);
            if (!name.isEmpty() && !names.contains(name, Qt::CaseInsensitive))
                names.append(name);
            i = j;
        } else {
            ++i;
        }
    }
    return names;
}

const TFieldDef &TField::Def() const { return m_query->FieldDefs()[m_index]; }

const QVariant &TField::Value() const { return m_query->CurrentRow()[m_index]; }

QString TField::AsString() const {
    const QVariant &v = Value();
    if (v.isNull())
        return QString();
    switch (v.typeId()) {
    case QMetaType::Double:
        // Fifteen significant digits, so 0.1 prints as 0.1 rather than its binary expansion.
        return QString::number(v.toDouble(), 'g', 15);
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QByteArray:
        // Bytes map one to one onto characters as Latin-1.
        return QString::fromLatin1(v.toByteArray());
    default:
        break;
    }
    // The fraction is appended as its plain number, with no padding.
    if (v.canConvert<TSQLTimeStamp>() && v.userType() == qMetaTypeId<TSQLTimeStamp>()) {
        const auto t = v.value<TSQLTimeStamp>();
        return QStringLiteral("%1-%2-%3 %4:%5:%6.%7")
            .arg(t.year, 4, 10, QLatin1Char('0'))
            .arg(t.month, 2, 10, QLatin1Char('0'))
            .arg(t.day, 2, 10, QLatin1Char('0'))
            .arg(t.hour, 2, 10, QLatin1Char('0'))
            .arg(t.minute, 2, 10, QLatin1Char('0'))
            .arg(t.second, 2, 10, QLatin1Char('0'))
            .arg(t.fraction);
    }
    return v.toString();
}

int TField::AsInteger() const { return Value().toInt(); }

qint64 TField::AsLargeInt() const { return Value().toLongLong(); }

double TField::AsFloat() const { return Value().toDouble(); }

bool TField::AsBoolean() const { return Value().toBool(); }

QDateTime TField::AsDateTime() const {
    const QVariant &v = Value();
    if (v.userType() == qMetaTypeId<TSQLTimeStamp>()) {
        const auto t = v.value<TSQLTimeStamp>();
        // The fraction is divided by 1000000 to give milliseconds, e.g. 123456789 gives 123. All
        // results are built as UTC.
        return QDateTime(QDate(t.year, t.month, t.day),
                         QTime(t.hour, t.minute, t.second, t.fraction / 1000000), Qt::UTC);
    }
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0), Qt::UTC);
    if (v.typeId() == QMetaType::QTime)
        return QDateTime(QDate(1899, 12, 30), v.toTime(), Qt::UTC);
    return v.toDateTime();
}

QByteArray TField::AsBytes() const { return Value().toByteArray(); }

TUniQuery::TUniQuery(TUniConnection *connection) : m_connection(connection) {}

TUniQuery::~TUniQuery() = default;

// Closes any open result first. Backslash escapes follow the provider: they are on with no
// connection or with MySQL, and off otherwise. A parameter whose name matches an old one, ignoring
// case, keeps that old parameter's value and settings.
void TUniQuery::SetSQL(const QString &sql) {
    Close();
    m_sql = sql;
    QVector<TParam> old = std::move(m_params);
    m_params.clear();
    const bool backslashEscapes =
        !m_connection || m_connection->ProviderName().compare(QLatin1String("MySQL"),
                                                              Qt::CaseInsensitive) == 0;
    for (const QString &name : ParseParamNames(sql, backslashEscapes)) {
        TParam param(name);
        for (const TParam &p : old)
            if (p.Name().compare(name, Qt::CaseInsensitive) == 0)
                param = p;
        m_params.append(param);
    }
}

TParam *TUniQuery::FindParam(const QString &name) {
    for (TParam &p : m_params)
        if (p.Name().compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

TParam &TUniQuery::ParamByName(const QString &name) {
    if (TParam *p = FindParam(name))
        return *p;
    throw EVelmora(QStringLiteral("Parameter '%1' not found").arg(name));
}

void TUniQuery::Execute() { Run(1); }

void TUniQuery::Execute(int iters) { Run(iters); }

void TUniQuery::Open() { Run(1); }

void TUniQuery::Run(int iters) {
    Close();
    if (!m_connection)
        throw EUniError(QStringLiteral("Connection is not defined"));
    QVector<TParamValue> params;
    params.reserve(m_params.size());
    for (TParam &p : m_params) {
        // Every parameter is resized to iters rows before its raw form is taken, so a plain
        // execution sends one row each.
        p.SetArrayLength(iters);
        params.append(p.Raw());
    }
    // Zeroed before the call, so it reads 0 unless the provider sets it.
    m_rowsAffected = 0;
    m_cursor = m_connection->Backend().Execute(m_sql, params, m_fetchRows, m_rowsAffected);
    if (!m_cursor)
        return;
    m_fields = m_cursor->Fields();
    m_fieldIndex.clear();
    // The first of duplicate names wins: two 'ID' columns map 'id' to the first one.
    for (int i = 0; i < m_fields.size(); ++i)
        if (!m_fieldIndex.contains(m_fields[i].name.toLower()))
            m_fieldIndex.insert(m_fields[i].name.toLower(), i);
    m_recordCount = m_queryRecCount ? m_cursor->RecordCount() : -1;
    // Raw rows are used only when wanted and trimming is off, since trimming works on decoded
    // rows. A cursor without a decoder leaves m_decoder null, so Fetch is used.
    if (m_rawWanted && !m_trimFixedChar)
        m_decoder = m_cursor->RawDecoder();
    FillBuffer();
}

void TUniQuery::FillBuffer() {
    m_buffer.clear();
    m_raw.Clear(int(m_fields.size()));
    m_decodedPos = -1;
    m_pos = 0;
    // A failure held back by the previous fill is thrown now, after the rows that came before it
    // have been read.
    if (m_fetchError)
        std::rethrow_exception(std::exchange(m_fetchError, nullptr));
    // This repeats because a fetch may return no rows without the result being exhausted.
    while (BufferedRows() == 0 && !m_exhausted) {
        try {
            m_exhausted = m_decoder ? !m_cursor->FetchRaw(m_fetchRows, m_raw)
                                    : !m_cursor->Fetch(m_fetchRows, m_buffer);
        } catch (...) {
            // Without any rows in hand, the failure goes straight to the caller.
            if (BufferedRows() == 0)
                throw;
            // The rows that arrived before the failure are read first.
            m_fetchError = std::current_exception();
        }
    }
    // Trailing spaces of fixed-length character columns are removed, so 'ab  ' becomes 'ab'; NULLs
    // stay NULL.
    if (m_trimFixedChar)
        for (TRow &row : m_buffer)
            for (int i = 0; i < row.size(); ++i)
                if (m_fields[i].dataType == ftFixedChar || m_fields[i].dataType == ftFixedWideChar)
                    if (!row[i].isNull()) {
                        QString s = row[i].toString();
                        while (s.endsWith(QLatin1Char(' ')))
                            s.chop(1);
                        row[i] = s;
                    }
}

// Decodes only the current raw row into the buffer's single slot and records its position. A
// missing value becomes an invalid QVariant.
void TUniQuery::DecodeCurrentRow() const {
    const int n = m_raw.columns;
    if (m_buffer.isEmpty())
        m_buffer.append(TRow());
    TRow &row = m_buffer[0];
    row.resize(n);
    for (int i = 0; i < n; ++i) {
        const char *data = nullptr;
        qsizetype size = 0;
        row[i] = RawValue(i, data, size) && data ? m_decoder->Value(i, data, size) : QVariant();
    }
    m_decodedPos = m_pos;
}

// Resets all fetch state, including a held fetch error, so the next run starts clean.
void TUniQuery::Close() {
    m_cursor.reset();
    m_decoder.reset();
    m_fields.clear();
    m_fieldIndex.clear();
    m_buffer.clear();
    m_raw.Clear(0);
    m_decodedPos = -1;
    m_pos = 0;
    m_exhausted = false;
    m_fetchError = nullptr;
    m_recordCount = -1;
}

bool TUniQuery::Eof() const { return !m_cursor || m_pos >= BufferedRows(); }

void TUniQuery::Next() {
    if (Eof())
        return;
    // Refills only when past the last buffered row and the cursor still has rows; otherwise Eof
    // becomes true.
    if (++m_pos >= BufferedRows() && !m_exhausted)
        FillBuffer();
}

int TUniQuery::FieldIndex(const QString &name) const {
    // Keys are lower-cased, so lookups ignore case; an unknown name gives -1.
    return m_fieldIndex.value(name.toLower(), -1);
}

TField TUniQuery::FieldByName(const QString &name) const {
    const int i = FieldIndex(name);
    if (i < 0)
        throw EVelmora(QStringLiteral("Field '%1' not found").arg(name));
    return Field(i);
}

} // namespace velmora
