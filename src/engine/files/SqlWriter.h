// Writes rows as SQL statements with literal values into a text file instead of executing
// them: one INSERT, UPDATE or upsert per row (after one DELETE in "Replace" mode), each ended
// by ";" and "\r\n".
#pragma once

#include "FlatFileWriter.h"

#include <memory>

namespace velmora {

class TSqlCreator;

class TSqlWriter : public TFlatFileWriter {
public:
    TSqlWriter();
    ~TSqlWriter() override;

    TSqlCreator &SqlCreator() { return *m_creator; }
    // The destination table (not owned); the output columns become its FieldNames.
    void SetTableStruct(TTableStruct *destination);
    // As the file writer; number columns of the source mark the destination columns at the
    // same positions as numbers when the destination has no field kinds.
    void InitBySourceTableStruct(TTableStruct &source) override;
    bool NeedReadSourceSample() const override { return true; }
    // Date formats and number columns of the destination from the source samples.
    void ReadSourceSample(const QList<QStringList> &samples) override;

    // Opens the file, writes the DELETE in "Replace" mode, checks the row statement (an
    // update key that is not written throws).
    void BeforeWork() override;
    void BeginRecord() override;
    // The literal of value for column (null, bytes and texts kept apart); throws EVelmora when
    // the value cannot be written in the column.
    void SetValue(int column, const QVariant &value) override;
    void Write() override;
    // The statement of the last row written, without ";\r\n".
    const QString &RowText() const { return m_rowText; }

private:
    QString RowStatementText() const;

    std::unique_ptr<TSqlCreator> m_creator;
    QString m_mode;
    QStringList m_tokens;
    QString m_rowText;
};

} // namespace velmora
