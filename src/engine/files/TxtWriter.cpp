/*
 * Builds delimited text lines. BeginRecord clears the row, SetTextValue stores each formatted
 * value at its column, and Write joins them with the delimiter and adds "\r\n". Whether a value is
 * quoted depends on the kind of the source column at the same position.
 */
#include "TxtWriter.h"

#include "engine/sql/SqlCreator.h"

namespace velmora {

namespace {

bool isNumberKind(TFieldType type) {
    const TColumnClass c = ColumnClassOf(type);
    return c == TColumnClass::Integer || c == TColumnClass::Float || c == TColumnClass::Decimal;
}

} // namespace

void TTxtWriter::BeforeWork() {
    OpenFile();
    if (!m_writeHeader)
        return;
    QStringList names;
    for (const QString &name : FieldNames())
        names.append(m_quoteChar + name + m_quoteChar);
    WriteText(JoinLine(names) + QStringLiteral("\r\n"));
}

void TTxtWriter::BeginRecord() {
    m_values.clear();
}

QString TTxtWriter::FormatValue(int column, const QString &value) const {
    // A value stays bare only when QuoteAll is off and the source column at that index is an
    // integer, float or decimal. Indexes outside the source columns are quoted.
    if (!m_quoteAll && column >= 0 && column < SourceFieldNames().size() &&
        isNumberKind(SourceFieldType(SourceFieldNames()[column])))
        return value;
    QString e = value;
    // Only a double quote is doubled: a"b becomes "a""b". Other quote characters are left inside
    // as they are.
    if (m_quoteChar == QLatin1String("\""))
        e.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    if (m_stripLineBreaks) {
        // A "\r\n" pair thus becomes a single blank.
        e.replace(QLatin1Char('\r'), QLatin1Char(' '));
        e.remove(QLatin1Char('\n'));
    }
    return m_quoteChar + e + m_quoteChar;
}

void TTxtWriter::SetTextValue(int column, const QString &value) {
    if (column < 0)
        return;
    // Gaps stay empty strings with no quotes. Setting only column 2 to x gives ,,"x".
    while (m_values.size() <= column)
        m_values.append(QString());
    m_values[column] = FormatValue(column, value);
}

QString TTxtWriter::JoinLine(const QStringList &values) const {
    QString line = values.join(m_delimiter);
    // With no values, no delimiter is added.
    if (m_trailingDelimiter && !values.isEmpty())
        line += m_delimiter;
    return line;
}

QString TTxtWriter::Line() const {
    return JoinLine(m_values);
}

void TTxtWriter::Write() {
    WriteText(Line() + QStringLiteral("\r\n"));
}

} // namespace velmora
