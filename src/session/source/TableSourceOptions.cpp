/*
 * Implements a source read from one table or view: the column selection of TSourceOptions plus a
 * schema part and a table part, saved and loaded in the same section in that order. The table part
 * keeps copies of the schema name and view flag, which the constructor, LoadFromIni and
 * SetSchemaName refresh. Statements and the listed check need the global data access to qualify
 * and quote names, and give an empty text or false without it.
 */
#include "TableSourceOptions.h"

#include "session/ConvertGlobalStore.h"
#include "session/SessionDataAccess.h"

namespace velmora {

namespace {
// Trims each comma-separated name and removes one pair of surrounding double quotes: ' "A", B'
// gives A and B; a lone '"' is kept, since the check needs two characters.
QStringList unquotedNames(const QString &text) {
    QStringList names;
    for (QString name : text.split(QLatin1Char(','))) {
        name = name.trimmed();
        if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) &&
            name.endsWith(QLatin1Char('"')))
            name = name.mid(1, name.size() - 2);
        names.append(name);
    }
    return names;
}
} // namespace

TTableSourceOptions::TTableSourceOptions()
    : m_schema(std::make_unique<TSourceSchemaOptions>()),
      m_table(std::make_unique<TSourceTableOptions>()) {
    // The schema part may already hold the connection's default schema; the copy follows it.
    m_table->SchemaName = m_schema->SchemaName;
}

void TTableSourceOptions::SaveToIni(TIniFile &ini, const QString &section) const {
    TSourceOptions::SaveToIni(ini, section);
    m_schema->SaveToIni(ini, section);
    m_table->SaveToIni(ini, section);
}

void TTableSourceOptions::LoadFromIni(const TMyIniFile &ini, const QString &section) {
    // The base keys are loaded first, so the unload fallback below knows whether names were found.
    TSourceOptions::LoadFromIni(ini, section);
    m_schema->LoadFromIni(ini, section);
    m_table->LoadFromIni(ini, section);
    m_table->SchemaName = m_schema->SchemaName;
    m_table->ShowViews = m_schema->ShowViews;
    // Reset so a flag left by an earlier load does not survive a load without "UnloadFields".
    m_namesFinal = false;
    // Only for a section named "unload" in any case, and only when the base keys gave no names;
    // "SelectedFields" is tried first, and only names taken from "UnloadFields" set the flag.
    if (section.toLower() == QLatin1String("unload") && SelectedColumnNames.isEmpty()) {
        QString names = ini.ReadString(section, QStringLiteral("SelectedFields"), QString());
        if (names.trimmed().isEmpty()) {
            names = ini.ReadString(section, QStringLiteral("UnloadFields"), QString());
            m_namesFinal = !names.trimmed().isEmpty();
        }
        // A value of only spaces counts as absent.
        if (!names.trimmed().isEmpty())
            SelectedColumnNames = unquotedNames(names);
    }
}

bool TTableSourceOptions::Equals(const TDataConvertModel &other) const {
    const auto &o = SameClass<TTableSourceOptions>(other);
    // The schema and table parts are compared before the base column selection.
    return m_schema->Equals(*o.m_schema) && m_table->Equals(*o.m_table) &&
           TSourceOptions::Equals(other);
}

QString TTableSourceOptions::GetDescription() const {
    return BaseDescription() + QStringLiteral("\r\nSource:") + GetSourceName() +
           QStringLiteral("\r\nSource field types:\r\n") +
           SelectedColumnNames.join(QLatin1Char(','));
}

QString TTableSourceOptions::SampleStatement() const {
    TSessionDataAccess *access = ConvertGlobalStore::DataAccess;
    // No table chosen yet (a new page, or a schema without it): nothing to sample.
    if (!access || m_table->TableName.trimmed().isEmpty())
        return QString();
    // The access qualifies and quotes the name for the source dialect.
    return QStringLiteral("select * from ") +
           access->SourceQualifiedName(m_schema->SchemaName, m_table->TableName);
}

bool TTableSourceOptions::ItemListed() const {
    TSessionDataAccess *access = ConvertGlobalStore::DataAccess;
    const QString &table = m_table->TableName;
    if (!access || table.trimmed().isEmpty())
        return false;
    const QString &schema = m_schema->SchemaName;
    // An exact, case-sensitive match; views are searched even when ShowViews is off.
    return access->SourceTables(schema).contains(table) ||
           access->SourceViews(schema).contains(table);
}

QString TTableSourceOptions::ConvertStatement() const {
    TSessionDataAccess *access = ConvertGlobalStore::DataAccess;
    if (!access)
        return QString();
    // The select list is built by the access from SelectedColumnNames, so names, not indexes,
    // decide the converted columns.
    return QStringLiteral("select ") +
           access->SourceSelectList(m_schema->SchemaName, m_table->TableName, SelectedColumnNames) +
           QStringLiteral(" from ") +
           access->SourceQualifiedName(m_schema->SchemaName, m_table->TableName);
}

QString TTableSourceOptions::GetSourceName() const {
    QString logon;
    if (TSessionDataAccess *access = ConvertGlobalStore::DataAccess)
        logon = access->SourceLogonDescription();
    const QString schema = m_schema->SchemaName.trimmed();
    // Gives e.g. "DB: <logon>, Table: sales.orders"; an empty schema leaves out the dot, and
    // without a connection the logon part is empty.
    return QStringLiteral("DB: ") + logon + QStringLiteral(", Table: ") +
           (schema.isEmpty() ? QString() : schema + QLatin1Char('.')) +
           m_table->TableName.trimmed();
}

void TTableSourceOptions::SetItemName(const QString &name) {
    // Only the table changes; ApplyItem applies the schema first through SetSchemaName.
    m_table->TableName = name;
}

void TTableSourceOptions::SetSchemaName(const QString &schema) {
    // Both parts are set so the table part's copy never lags behind the schema part.
    m_schema->SchemaName = schema;
    m_table->SchemaName = schema;
}

} // namespace velmora
