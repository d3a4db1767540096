/*
 * Models a single destination table by joining schema options, table options and the inherited
 * field list. Saving writes all three into one section, the fields as a "DestFields" line.
 * AfterLoad fetches the table's field descriptions through ConvertGlobalStore::DataAccess.
 * IsDateField, FieldDBType, GetDescription and SelectAllFieldsAutoDetect all rely on those
 * descriptions.
 */
#include "TableDestOptions.h"

#include "session/ConvertGlobalStore.h"

namespace velmora {

TTableDestOptions::TTableDestOptions()
    : m_schema(std::make_unique<TDestSchemaOptions>()),
      m_table(std::make_unique<TDestTableOptions>()) {
    // The table options keep a copy of the schema name. LoadFromIni and SetSchemaName keep the two
    // in step.
    m_table->SchemaName = m_schema->SchemaName;
}

void TTableDestOptions::SaveToIni(TIniFile &ini, const QString &section) const {
    m_schema->SaveToIni(ini, section);
    m_table->SaveToIni(ini, section);
    QStringList entries;
    for (const QString &name : DestFieldNames)
        entries.append(name + QLatin1Char(';') + FieldDBType(name) + QLatin1Char(';') +
                       ValueOf(DateFormats, name) + QLatin1Char(';') + ValueOf(NullIfs, name));
    WriteText(ini, section, QStringLiteral("DestFields"), entries.join(QLatin1Char('|')));
}

void TTableDestOptions::LoadFromIni(const TMyIniFile &ini, const QString &section) {
    m_schema->LoadFromIni(ini, section);
    m_table->LoadFromIni(ini, section);
    m_table->SchemaName = m_schema->SchemaName;

    ClearFields();
    QString text = ini.ReadString(section, QStringLiteral("DestFields"), QString());
    if (text.isEmpty())
        text = ini.ReadString(section, QStringLiteral("Fields"), QString());
    if (text.isEmpty())
        return;
    // ';' is the separator when present; otherwise the first of ',', '#' and '*' found in the
    // text.
    QChar separator = QLatin1Char(';');
    if (!text.contains(separator))
        for (QChar candidate : {QLatin1Char(','), QLatin1Char('#'), QLatin1Char('*')})
            if (text.contains(candidate)) {
                separator = candidate;
                break;
            }
    for (const QString &entry : SplitTrimmed(text, '|')) {
        const QStringList parts = entry.split(separator);
        // The second part (the db type) and the key flag are never read back, so loaded fields are
        // not key fields.
        if (parts.size() < 3)
            throw EVelmora(QStringLiteral("TTableDestOptions.LoadFromFile, Parse Fields Error."));
        // With three parts the date format is empty and the third part is the null-if text. With
        // four or more, parts 3 and 4 are the date format and null-if text.
        if (parts.size() == 3)
            AddFieldFromFile(parts[0], QString(), parts[2]);
        else
            AddFieldFromFile(parts[0], parts[2], parts[3]);
    }
}

bool TTableDestOptions::Equals(const TDataConvertModel &other) const {
    const auto &o = SameClass<TTableDestOptions>(other);
    // The field lists are compared too, through TDestOptions::Equals.
    return m_schema->Equals(*o.m_schema) && m_table->Equals(*o.m_table) &&
           TDestOptions::Equals(other);
}

void TTableDestOptions::AfterLoad() {
    m_fields.clear();
    TSessionDataAccess *access = ConvertGlobalStore::DataAccess;
    // Without data access or a table name, the field descriptions stay empty.
    if (!access || m_table->TableName.trimmed().isEmpty())
        return;
    m_fields = access->DestTableFields(m_schema->SchemaName, m_table->TableName.trimmed());
}

QString TTableDestOptions::GetDescription() const {
    QStringList types;
    for (const TSessionFieldDesc &field : m_fields)
        types.append(field.Name + QLatin1Char('=') + field.DBType);
    return TDataConvertModel::GetDescription() + QStringLiteral("\r\nDest field names:\r\n") +
           DestFieldNames.join(QLatin1Char(',')) +
           QStringLiteral("\r\nDest All Field DB Type:\r\n") + types.join(QStringLiteral("\r\n"));
}

bool TTableDestOptions::IsDateField(const QString &name) const {
    // With no field descriptions, and for a name not found, every field counts as a date field, so
    // AddFieldFromMap keeps its format.
    if (m_fields.isEmpty())
        return true;
    for (const TSessionFieldDesc &field : m_fields)
        if (field.Name.compare(name, Qt::CaseInsensitive) == 0)
            return field.IsDate;
    return true;
}

QString TTableDestOptions::FieldDBType(const QString &name) const {
    for (const TSessionFieldDesc &field : m_fields)
        if (field.Name.compare(name, Qt::CaseInsensitive) == 0)
            return field.DBType;
    return QString();
}

QString TTableDestOptions::GetDestName() const {
    QString logon;
    if (TSessionDataAccess *access = ConvertGlobalStore::DataAccess)
        logon = access->DestLogonDescription();
    const QString schema = m_schema->SchemaName.trimmed();
    // Example: "DB: <logon>, Table: dbo.Orders". The schema and dot are left out when the schema
    // is blank.
    return QStringLiteral("DB: ") + logon + QStringLiteral(", Table: ") +
           (schema.isEmpty() ? QString() : schema + QLatin1Char('.')) +
           m_table->TableName.trimmed();
}

void TTableDestOptions::SelectAllFieldsAutoDetect() {
    ClearFields();
    for (const TSessionFieldDesc &field : m_fields)
        AddFieldFromMap(field.Name, QStringLiteral("auto detect"), QString(), false);
}

void TTableDestOptions::SetSchemaName(const QString &schema) {
    m_schema->SchemaName = schema;
    m_table->SchemaName = schema;
}

} // namespace velmora
