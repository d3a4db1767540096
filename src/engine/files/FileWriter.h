// A writer whose destination is a file: output columns, the source's columns and kinds, an
// encoding and a file name that may carry date placeholders.
#pragma once

#include "db/uni/FieldTypes.h"
#include "engine/write/DataWriter.h"

#include <QDateTime>
#include <QHash>

namespace velmora {

class TFileWriter : public TDataWriter {
public:
    QStringList FieldNames() const override { return m_fieldNames; }
    void SetFieldNames(const QStringList &names) { m_fieldNames = names; }
    const QStringList &SourceFieldNames() const { return m_sourceFieldNames; }
    void SetSourceFieldNames(const QStringList &names) { m_sourceFieldNames = names; }
    const QString &SourceTableName() const { return m_sourceTableName; }

    // Kind of a source column (any case); ftUnknown when not known.
    TFieldType SourceFieldType(const QString &column) const;
    void SetSourceFieldType(const QString &column, TFieldType type);

    // "ANSI", "UTF-8", "UTF-8 + BOM", "Unicode" or "Unicode Big Endian".
    const QString &Encoding() const { return m_encoding; }
    void SetEncoding(const QString &name) { m_encoding = name; }

    // Keeps name as the template and fills its "#yyyy#", "#mm#", "#dd#", "#hh#", "#mi#" and
    // "#ss#" (any case) with the current time.
    void SetFileName(const QString &name);
    void SetFileName(const QString &name, const QDateTime &now);
    static QString ExpandFileName(const QString &name, const QDateTime &now);
    const QString &FileName() const { return m_fileName; }
    const QString &FileNameTemplate() const { return m_fileNameTemplate; }

    QString Description() const override;
    bool NeedInitBySourceTableStruct() const override { return true; }
    // Source table name, source columns and kinds; the output columns too when none are set.
    void InitBySourceTableStruct(TTableStruct &source) override;

    // Hands the text of value to SetTextValue.
    void SetValue(int column, const QVariant &value) override;
    // Null → empty, bytes → upper-case hex (as a reader's RawValue spells them), else the text.
    static QString ValueText(const QVariant &value);

protected:
    virtual void SetTextValue(int /*column*/, const QString & /*value*/) {}

private:
    QString m_sourceTableName;
    QHash<QString, TFieldType> m_fieldTypes; // by upper-cased source column name
    QString m_encoding = QStringLiteral("UTF-8");
    QString m_fileNameTemplate;
    QString m_fileName;
    QStringList m_fieldNames;
    QStringList m_sourceFieldNames;
};

} // namespace velmora
