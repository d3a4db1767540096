/*
 * Writes each row as an SQL statement whose text a TSqlCreator it owns produces. Calls go in this
 * order: SetTableStruct, then InitBySourceTableStruct and ReadSourceSample, then BeforeWork. After
 * that, each row takes BeginRecord, one SetValue per column, and Write. The mode read in
 * BeforeWork picks UPDATE, upsert or INSERT text for every row.
 */
#include "SqlWriter.h"

#include "base/Exception.h"
#include "db/DBHelper.h"
#include "engine/sql/SqlCreator.h"
#include "engine/struct/TableStruct.h"

namespace velmora {

TSqlWriter::TSqlWriter() : m_creator(std::make_unique<TSqlCreator>()) {}

TSqlWriter::~TSqlWriter() = default;

void TSqlWriter::SetTableStruct(TTableStruct *destination) {
    m_creator->SetTableStruct(destination);
    if (destination)
        SetFieldNames(destination->FieldNames);
}

void TSqlWriter::InitBySourceTableStruct(TTableStruct &source) {
    // A script for a table that is not there yet takes the source's columns.
    TTableStruct *destination = m_creator->TableStruct();
    // Only a destination without columns is filled, AllFieldNames included, and the output columns
    // follow it.
    if (destination && destination->FieldNames.isEmpty()) {
        destination->FieldNames = source.FieldNames;
        destination->AllFieldNames = source.FieldNames;
        SetFieldNames(source.FieldNames);
    }
    // The base call runs afterwards. It keeps the output columns set just above because that list
    // is no longer empty.
    TFileWriter::InitBySourceTableStruct(source);
    QStringList &numbers = m_creator->ExtraNumberColumns();
    // Rebuilt on every call and paired by position. Source column i marks output column i, and the
    // loop stops at the shorter list. Example: source ID (integer) and NAME (text) with outputs A
    // and B marks only A.
    numbers.clear();
    const QStringList outputs = FieldNames();
    for (int i = 0; i < source.FieldNames.size() && i < outputs.size(); ++i) {
        const TColumnClass c = ColumnClassOf(source.FieldType(source.FieldNames[i]));
        if (c == TColumnClass::Integer || c == TColumnClass::Float || c == TColumnClass::Decimal)
            numbers.append(outputs[i]);
    }
}

void TSqlWriter::ReadSourceSample(const QList<QStringList> &samples) {
    if (TTableStruct *destination = m_creator->TableStruct())
        destination->ReadSourceSampleForToFile(samples);
}

void TSqlWriter::BeforeWork() {
    TTableStruct *destination = m_creator->TableStruct();
    if (!destination)
        throw EVelmora(QStringLiteral("TSqlWriter: no destination table structure"));
    // Lower-cased, so "Replace" and "REPLACE" both match.
    m_mode = destination->WriteMode.toLower();
    // Runs before OpenFile, so a bad update key throws before any file is moved aside or created.
    m_creator->RowStatement(); // prepares the columns and checks the update key
    OpenFile();
    if (m_mode == QLatin1String("replace"))
        WriteText(m_creator->DeleteStatement() + QStringLiteral(";\r\n"));
}

void TSqlWriter::BeginRecord() {
    // Every column starts as the literal null; a column never set stays null in the statement.
    m_tokens = QStringList(m_creator->ColumnCount(), QStringLiteral("null"));
}

void TSqlWriter::SetValue(int column, const QVariant &value) {
    // The index must lie within the column count taken at BeginRecord. Before any BeginRecord the
    // list is empty, so every index throws.
    if (column < 0 || column >= m_tokens.size())
        throw EVelmora(QStringLiteral("TSqlWriter: column %1 is not written (%2 columns)")
                           .arg(column)
                           .arg(m_tokens.size()));
    m_tokens[column] = m_creator->LiteralToken(column, value);
}

QString TSqlWriter::RowStatementText() const {
    if (m_mode == QLatin1String("update"))
        return m_creator->LiteralUpdate(m_tokens);
    if (m_mode == QLatin1String("upsert")) {
        const TTableStruct *destination = m_creator->TableStruct();
        // Column names are gathered in creator order, matching token positions. The lambda hands
        // GetUpsertSql the literal of column i.
        const QStringList tokens = m_tokens;
        QStringList columns;
        for (int i = 0; i < m_creator->ColumnCount(); ++i)
            columns.append(m_creator->ColumnName(i));
        return m_creator->DBHelper().GetUpsertSql(
            destination->Schema, destination->TableName, [&](int i) { return tokens[i]; }, columns,
            destination->UpdateKey.trimmed());
    }
    // Any other mode, "replace" and an empty mode included, writes the INSERT prefix and the row
    // literals.
    return m_creator->LiteralInsertPrefix() + QLatin1Char(' ') + m_creator->LiteralRow(m_tokens);
}

void TSqlWriter::Write() {
    // Stored before writing, so RowText shows the statement even when the write throws.
    m_rowText = RowStatementText();
    WriteText(m_rowText + QStringLiteral(";\r\n"));
}

} // namespace velmora
