/*
 * Implements the SQL Server writer's checks around a run. CheckDestination refuses the run when
 * any written column has a timestamp or rowversion type. PrepareDestination looks up the table's
 * identity columns and turns IDENTITY_INSERT on when a written column is one of them.
 * ReleaseDestination commits a leftover transaction and turns IDENTITY_INSERT off again. All three
 * statements share m_query, and m_identityInsert carries the choice from PrepareDestination to
 * ReleaseDestination, so the release must come after the prepare on the same writer.
 */
#include "MsSqlWriter.h"

#include "base/log/Log.h"
#include "db/DBHelper.h"
#include "db/uni/UniConnection.h"
#include "db/uni/UniQuery.h"
#include "engine/sql/SqlCreator.h"
#include "engine/struct/TableStruct.h"

namespace velmora {

void TMsSqlWriter::CheckDestination() {
    // Only a written row-version column is refused; the server fills an unwritten one.
    for (const QString &name : FieldNames()) {
        // Case and surrounding blanks are ignored, so a type of " TimeStamp" is refused as well.
        const QString type = m_tableStruct->DBTypes.Value(name).trimmed().toLower();
        if (type == QLatin1String("timestamp") || type == QLatin1String("rowversion")) {
            // m_skipWork is set before the throw, so it is already true when the exception reaches
            // the caller.
            m_skipWork = true;
            throw EVelmora(
                QStringLiteral("Cannot insert an explicit value into a timestamp column."));
        }
    }
}

QStringList TMsSqlWriter::IdentityColumns() {
    const TDBHelper &h = m_sqlCreator->DBHelper();
    const QString schema = h.QuoteString(m_tableStruct->Schema);
    const QString table = h.QuoteString(m_tableStruct->TableName);
    // Two catalog queries are run in turn, one on the sys views and one on INFORMATION_SCHEMA, and
    // their names are merged; if one of them fails, the other's result is still used.
    const QStringList statements = {
        QStringLiteral("select c.name as column_name from sys.objects o inner join "
                       "SYS.IDENTITY_COLUMNS c on o.object_id = c.object_id join sys.schemas s on "
                       "s.schema_id = o.schema_id and s.name=") +
            schema + QStringLiteral(" and o.name=") + table,
        QStringLiteral("select COLUMN_NAME from INFORMATION_SCHEMA.COLUMNS where TABLE_SCHEMA = ") +
            schema + QStringLiteral(" and TABLE_NAME=") + table +
            QStringLiteral(" and COLUMNPROPERTY(object_id(QUOTENAME(TABLE_SCHEMA) + '.' + "
                           "QUOTENAME(TABLE_NAME)), COLUMN_NAME, 'IsIdentity') = 1")};
    QStringList identity;
    for (const QString &sql : statements) {
        try {
            m_query->SetSQL(sql);
            m_query->Open();
            for (; !m_query->Eof(); m_query->Next()) {
                // Names are uppercased and deduplicated, and PrepareDestination uppercases the
                // written names in the same way before comparing them.
                const QString name = m_query->Field(0).AsString().toUpper();
                if (!identity.contains(name))
                    identity.append(name);
            }
            m_query->Close();
        } catch (const EVelmora &e) {
            // Closing here leaves m_query ready for the next statement. A failure is only logged,
            // so if both queries fail the list is empty and IDENTITY_INSERT stays off.
            m_query->Close();
            TLog::GlobalLogger()->debug(QStringLiteral("DetectIdentifyField: ") + e.message());
        }
    }
    return identity;
}

void TMsSqlWriter::PrepareDestination() {
    m_identityInsert = false;
    const QStringList identity = IdentityColumns();
    // One written identity column is enough to turn IDENTITY_INSERT on for the whole run.
    for (const QString &name : FieldNames())
        if (identity.contains(name.toUpper()))
            m_identityInsert = true;
    if (!m_identityInsert)
        return;
    try {
        m_query->SetSQL(QStringLiteral("SET IDENTITY_INSERT ") +
                        m_sqlCreator->QualifiedTableName() + QStringLiteral(" ON"));
        m_query->Execute();
    } catch (const EVelmora &e) {
        // Without it the server rejects each row that carries an identity value.
        TLog::GlobalLogger()->debug(QStringLiteral("SET IDENTITY_INSERT ON: ") + e.message());
    }
}

void TMsSqlWriter::ReleaseDestination() {
    // A batch writer may leave an empty transaction open for its next batch: end it with the run.
    if (TUniConnection *connection = m_query->Connection();
        connection && connection->Connected() && !connection->InTransaction()) {
        // A failed commit is only logged, so it does not stop IDENTITY_INSERT from being switched
        // off below.
        try {
            connection->Commit();
        } catch (const EVelmora &e) {
            TLog::GlobalLogger()->debug(QStringLiteral("End of writing: ") + e.message());
        }
    }
    if (!m_identityInsert)
        return;
    // The flag is cleared before the OFF statement, which has no handler. If that statement
    // throws, a later release finds nothing left to switch off.
    m_identityInsert = false;
    m_query->SetSQL(QStringLiteral("SET IDENTITY_INSERT ") + m_sqlCreator->QualifiedTableName() +
                    QStringLiteral(" OFF"));
    m_query->Execute();
}

} // namespace velmora
