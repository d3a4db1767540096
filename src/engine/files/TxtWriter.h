// Writes rows as delimited text (CSV): quoted values, optional header line, "\r\n" line ends.
#pragma once

#include "FlatFileWriter.h"

namespace velmora {

class TTxtWriter : public TFlatFileWriter {
public:
    // Quote numbers too (otherwise number columns go unquoted).
    bool QuoteAll() const { return m_quoteAll; }
    void SetQuoteAll(bool on) { m_quoteAll = on; }
    // Carriage returns become blanks and line feeds go, so each row stays on one line.
    bool StripLineBreaks() const { return m_stripLineBreaks; }
    void SetStripLineBreaks(bool on) { m_stripLineBreaks = on; }
    const QString &Delimiter() const { return m_delimiter; }
    void SetDelimiter(const QString &text) { m_delimiter = text; }
    // One character or empty; a double quote inside a value is doubled.
    const QString &QuoteChar() const { return m_quoteChar; }
    void SetQuoteChar(const QString &text) { m_quoteChar = text; }
    bool WriteHeader() const { return m_writeHeader; }
    void SetWriteHeader(bool on) { m_writeHeader = on; }
    // A delimiter after the last value too.
    bool TrailingDelimiter() const { return m_trailingDelimiter; }
    void SetTrailingDelimiter(bool on) { m_trailingDelimiter = on; }

    // Opens the file and writes the header line when asked.
    void BeforeWork() override;
    void BeginRecord() override;
    // Writes the values set since BeginRecord as one line.
    void Write() override;
    // The line Write would write, without its line end.
    QString Line() const;

    // value as it stands in the line for source column column.
    QString FormatValue(int column, const QString &value) const;

protected:
    void SetTextValue(int column, const QString &value) override;

private:
    QString JoinLine(const QStringList &values) const;

    bool m_quoteAll = true;
    bool m_stripLineBreaks = true;
    QString m_delimiter = QStringLiteral(",");
    QString m_quoteChar = QStringLiteral("\"");
    bool m_writeHeader = false;
    bool m_trailingDelimiter = false;
    QStringList m_values;
};

} // namespace velmora
