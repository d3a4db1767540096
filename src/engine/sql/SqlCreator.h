// The statements that write rows into one destination table: per-row INSERT, UPDATE and
// upsert with named parameters, the array INSERT, the emptying statements, and the literal
// forms for paths that cannot bind. Also classifies the written columns and converts number
// and date texts for them.
#pragma once

#include "db/uni/FieldTypes.h"
#include "formats/numbers/NumberFormatParser.h"

#include <QDateTime>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>

namespace velmora {

class TDBHelper;
class TTableStruct;

// How a written column's values are bound and spelled.
enum class TColumnClass {
    String,  // text of any length
    Integer, // exact whole numbers up to 64 bits
    Float,   // approximate numbers
    Decimal, // exact numbers with a fraction, carried as decimal text
    Boolean,
    Date,      // date and time kinds
    Binary,    // fixed-length bytes
    BinaryLob, // variable bytes and binary large objects
    TextLob,   // text large objects
};

TColumnClass ColumnClassOf(TFieldType type);
// A date kind, for the batch weight and the date rules.
bool IsLargeObjectClass(TColumnClass c);

class TSqlCreator {
public:
    TSqlCreator();
    virtual ~TSqlCreator();

    // Makes the DB helper of the structure's dialect; the structure is not owned.
    void SetTableStruct(TTableStruct *structure);
    TTableStruct *TableStruct() const { return m_struct; }
    const TDBHelper &DBHelper() const { return *m_helper; }

    // Re-reads the structure: parameter names, column classes, expressions, number formats.
    void PrepareColumns();

    int ColumnCount() const { return int(m_columns.size()); }
    const QString &ColumnName(int i) const { return m_columns[i]; }
    const QString &ParamName(int i) const { return m_paramNames[i]; }
    TFieldType FieldType(int i) const { return m_fieldTypes[i]; }
    TColumnClass ColumnClass(int i) const { return m_classes[i]; }
    const QString &ParamExpression(int i) const { return m_expressions[i]; }
    QString DBTypeText(int i) const;
    // A binary large object among the written columns (the writers then go row by row).
    bool HasBinaryColumns() const;
    bool HasLargeObjectColumns() const;
    QStringList &ExtraNumberColumns() { return m_extraNumberColumns; }

    QString QualifiedTableName() const;
    QString QuoteName(const QString &name) const;

    // Each runs PrepareColumns first.
    QString RowStatement();
    QString InsertStatement();
    QString UpdateStatement();
    QString UpsertStatement();
    QString BatchInsertStatement();
    QString TruncateStatement() const;
    QString DeleteStatement() const;

    // "insert into T (cols) values" and one literal row "(v1,v2,...)" built from per-column
    // tokens, so no value or name can be mistaken for a parameter.
    QString LiteralInsertPrefix() const;
    QString LiteralRow(const QStringList &tokens) const;
    // The token of column i for value: its parameter expression with the literal in place of
    // the parameter, or null. Throws EVelmora when the value cannot be written in the column.
    // wideEmptyDates: the texts IsEmptyDate names ("null", the zero date spelt
    // "0000-00-00 00:00:00.0", ...) are NULL too; the batch paths bind only "", "-", "--" and
    // "N/A" as NULL, and their retried rows must store them alike.
    QString LiteralToken(int i, const QVariant &value, bool wideEmptyDates = true);
    // The literal UPDATE of a row (simple upsert), with tokens in column order.
    QString LiteralUpdate(const QStringList &tokens) const;
    // Writes value as a literal for column i into statement, at every ":param" of that column.
    virtual QString SubstituteValue(const QString &statement, int i, const QString &value);

    // "null", "(null)" or the column's null text (any case); a null QVariant is always NULL.
    bool IsNullValue(int i, const QVariant &value) const;
    bool IsNullText(int i, const QString &value) const;
    static bool IsEmptyDate(const QString &value);
    bool HasColumnOfDBType(const QString &type) const;
    // The date text of value for column i: rewritten by the column's date format, and its
    // fraction cut to what the column's type keeps (the dialect's DateFractionLimit).
    QString ConvertDate(int i, const QString &value);
    // ConvertDate of a QDate or QDateTime's FieldValueText, built from its parts without the
    // text; false until column i's first value has shown that its dates need no format, and
    // for a value without a canonical text (an invalid date, a year beyond 9999).
    bool ConvertTypedDate(int i, const QVariant &value, QString &text) const;
    // Whether column i's first value has shown that its dates need no format.
    bool CanonicalDates(int i) const {
        return i < m_canonicalDates.size() && m_canonicalDates[i] == 1;
    }
    // Whether column i has a text that stands for NULL besides "null" and "(null)".
    bool HasNullText(int i) const { return i < m_nullTexts.size() && !m_nullTexts[i].isEmpty(); }
    // The ISO text the SQL Server date parser gives a valid "yyyy-mm-dd" ("yyyymmdd") or
    // "yyyy-mm-dd hh:mm:ss[.f to fffffffff]" ("yyyy-mm-ddThh:mm:ss[.fffffff]", the fraction cut
    // to 7 digits without trailing zeros), found without detecting its layout; false for any
    // other text.
    static bool CanonicalDateIso(const QString &value, QString &iso);
    // Cuts the fraction of an ISO date/time text ("...hh:mi:ss.fffffff") to limit digits, never
    // rounding up, so that a value stays in its second, day and the type's range.
    static void CutFraction(QString &text, int limit);
    // Plain number text (C locale) of value; the first value of a column fixes its format.
    QString ParseNumber(int i, const QString &value, const QString &target);
    // Whether column i's format is the plain one, in which a text "-?digits[.digits]" is its
    // own plain number text.
    bool PlainNumbers(int i) const {
        return i < m_numberFormats.size() && m_numberFormats[i] == nfNormal;
    }
    QDateTime ParseDateTime(int i, const QString &value);
    // The literal spelling of bytes in this dialect.
    QString BinaryLiteral(const QByteArray &bytes) const;
    // Characters or bytes a sized character or binary column i holds ("nvarchar(50)" -> 50);
    // 0 for (max), other types and when unknown.
    int DeclaredLength(int i) const;
    // A number (a bit field's value) as the big-endian bytes of binary column i: as many as
    // the column holds, else eight.
    QByteArray IntegerBytes(int i, qint64 value) const;

private:
    QString Expression(int i) const;
    int KeyIndex() const;

    TTableStruct *m_struct = nullptr;
    std::unique_ptr<TDBHelper> m_helper;
    TNumberFormatParser m_numberParser;
    QStringList m_columns;
    QStringList m_paramNames;
    QVector<TFieldType> m_fieldTypes;
    QVector<TColumnClass> m_classes;
    QStringList m_expressions;
    QStringList m_nullTexts; // per column, empty when none
    QVector<TNumberFormat> m_numberFormats;
    QVector<int> m_fractionLimits; // per column, the dialect's DateFractionLimit of its type
    // Per date column, decided at its first value: whether it has no format and the SQL Server
    // parser, so that canonical texts skip detection (-1 undecided, 0 no, 1 yes).
    QVector<signed char> m_canonicalDates;
    QStringList m_extraNumberColumns;
};

// The text between the first "(" and the next ")", trimmed; the text itself without "(".
QString TextInBrackets(const QString &text);

// "true"/"false", "yes"/"no", "t"/"f", "y"/"n", "on"/"off" and numbers (non-zero is true);
// throws EVelmora for anything else.
bool ReadBoolean(const QString &text);

// The cleaned parameter names of columns: safe characters, "p_" prefix, "_0" suffix, at most
// 30 characters, made unique.
QStringList MakeParamNames(const QStringList &columns);

} // namespace velmora
