// A statement on a connection: run it, read its result forward, bind ":name" parameters.
#pragma once

#include "ProviderBackend.h"

#include <QHash>
#include <exception>

namespace velmora {

class TUniConnection;
class TUniQuery;

// One field of the current row.
class TField {
public:
    TField(const TUniQuery *query, int index) : m_query(query), m_index(index) {}
    const TFieldDef &Def() const;
    const QString &FieldName() const { return Def().name; }
    TFieldType DataType() const { return Def().dataType; }
    int Size() const { return Def().size; }
    int Index() const { return m_index; }

    const QVariant &Value() const;
    bool IsNull() const { return Value().isNull(); }
    // The platform text form of the value (empty for null).
    QString AsString() const;
    int AsInteger() const;
    qint64 AsLargeInt() const;
    double AsFloat() const;
    bool AsBoolean() const;
    QDateTime AsDateTime() const;
    QByteArray AsBytes() const;

private:
    const TUniQuery *m_query;
    int m_index;
};

// A named parameter: one value, or an array of values for array execution.
class TParam {
public:
    explicit TParam(QString name) : m_value{std::move(name), ftUnknown, {QVariant()}, {}} {}
    const QString &Name() const { return m_value.name; }
    TFieldType DataType() const { return m_value.dataType; }
    void SetDataType(TFieldType t) { m_value.dataType = t; }
    const QVariant &Value(int row = 0) const { return m_value.values[row]; }
    void SetValue(const QVariant &v, int row = 0) {
        Unset(row);
        m_value.values[row] = v;
    }
    void SetValue(QVariant &&v, int row = 0) {
        Unset(row);
        m_value.values[row] = std::move(v);
    }
    void Clear(int row = 0) { SetValue(QVariant(), row); }
    void SetArrayLength(int n) {
        m_value.values.resize(qMax(1, n));
        if (m_value.column)
            m_value.column->Reserve(n);
    }
    // Empties the texts of the rows set in their bound form, for the next batch.
    void ClearColumnTexts() {
        if (m_value.column)
            m_value.column->ClearTexts();
    }
    // The rows' values in their bound form (see TParamColumn), made on first use.
    TParamColumn &Column() {
        if (!m_value.column) {
            m_value.column = std::make_shared<TParamColumn>();
            m_value.column->Reserve(ArrayLength());
        }
        return *m_value.column;
    }
    int ArrayLength() const { return int(m_value.values.size()); }
    const TParamValue &Raw() const { return m_value; }

private:
    void Unset(int row) {
        if (m_value.column)
            m_value.column->set[size_t(row)] = 0;
    }

    TParamValue m_value;
};

class TUniQuery {
public:
    explicit TUniQuery(TUniConnection *connection = nullptr);
    ~TUniQuery();

    TUniConnection *Connection() const { return m_connection; }
    void SetConnection(TUniConnection *c) { m_connection = c; }

    const QString &SQL() const { return m_sql; }
    // Sets the text and finds its ":name" parameters (outside quotes and comments; "::" is a
    // literal colon). Values of parameters that keep their name are kept.
    void SetSQL(const QString &sql);

    // Reading settings: rows per round trip, and whether Open asks for the record count.
    int FetchRows() const { return m_fetchRows; }
    void SetFetchRows(int n) { m_fetchRows = qMax(1, n); }
    bool UniDirectional() const { return true; }
    void SetUniDirectional(bool) {}
    bool QueryRecCount() const { return m_queryRecCount; }
    void SetQueryRecCount(bool v) { m_queryRecCount = v; }
    bool TrimFixedChar() const { return m_trimFixedChar; }
    void SetTrimFixedChar(bool v) { m_trimFixedChar = v; }
    // Whether Open reads the rows as the source sends them (when its provider can), making a
    // row's values only when they are asked for; RawValue then gives the bytes of a value.
    void SetRawRows(bool v) { m_rawWanted = v; }
    bool RawRows() const { return m_decoder != nullptr; }

    int ParamCount() const { return int(m_params.size()); }
    TParam &Param(int i) { return m_params[i]; }
    // Throws EVelmora "Parameter '<name>' not found" for an unknown name.
    TParam &ParamByName(const QString &name);
    TParam *FindParam(const QString &name);

    // Runs the statement; a statement producing rows leaves the result open.
    void Execute();
    // Array execution: every parameter holds iters values; all rows or none are written.
    void Execute(int iters);
    // Runs the statement and opens its result.
    void Open();
    void Close();
    bool Active() const { return m_cursor != nullptr; }

    bool Eof() const;
    void Next();
    int FieldCount() const { return int(m_fields.size()); }
    TField Field(int i) const { return TField(this, i); }
    // Throws EVelmora "Field '<name>' not found".
    TField FieldByName(const QString &name) const;
    int FieldIndex(const QString &name) const; // -1 when absent
    const QVector<TFieldDef> &FieldDefs() const { return m_fields; }
    const TRow &CurrentRow() const {
        if (m_decoder && m_decodedPos != m_pos)
            DecodeCurrentRow();
        return m_buffer[m_decoder ? 0 : m_pos];
    }
    // The current row's value i as the source sent it (data null for NULL); false without a
    // current raw row or such a value.
    bool RawValue(int i, const char *&data, qsizetype &size) const {
        if (m_pos >= m_raw.count || i < 0 || i >= m_raw.columns)
            return false;
        data = m_raw.Data(m_pos, i, size);
        return true;
    }
    // What reads raw values; null without RawRows.
    const std::shared_ptr<const TRawDecoder> &RawDecoder() const { return m_decoder; }

    // Rows of the open result when QueryRecCount was set (or the provider knows), else -1.
    qint64 RecordCount() const { return m_recordCount; }
    qint64 RowsAffected() const { return m_rowsAffected; }

private:
    void Run(int iters);
    void FillBuffer();
    void DecodeCurrentRow() const;
    int BufferedRows() const { return m_decoder ? m_raw.count : int(m_buffer.size()); }

    TUniConnection *m_connection;
    QString m_sql;
    QVector<TParam> m_params;
    int m_fetchRows = 50;
    bool m_queryRecCount = false;
    bool m_trimFixedChar = false;

    std::unique_ptr<TProviderCursor> m_cursor;
    QVector<TFieldDef> m_fields;
    QHash<QString, int> m_fieldIndex;
    // Rows read; with raw rows m_buffer holds the current row once it is made.
    mutable QVector<TRow> m_buffer;
    TRawRows m_raw;
    std::shared_ptr<const TRawDecoder> m_decoder;
    mutable int m_decodedPos = -1;
    bool m_rawWanted = false;
    int m_pos = 0;
    bool m_exhausted = false;
    // A fetch that failed after it had received rows: raised once those rows are read.
    std::exception_ptr m_fetchError;
    qint64 m_recordCount = -1;
    qint64 m_rowsAffected = 0;
};

// The ":name" parameter names of a statement in order of first appearance. backslashEscapes:
// a backslash escapes the next character inside quotes (MySQL), not so in T-SQL.
QStringList ParseParamNames(const QString &sql, bool backslashEscapes);

} // namespace velmora
