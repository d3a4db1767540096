/*
 * Registers the SQL Server classes. It registers a backend that makes a TMsSqlOdbcConnection under
 * the provider name "SQL Server". It also registers the provider component under
 * ProviderClassName("MsSql"). The logon option, helper and dictionary classes are registered under
 * QualifiedName("MsSql", suffix), e.g. "UMsSqlDBHelper.TMsSqlDBHelper", the names TDBObjectFactory
 * later composes to create them.
 */
#include "MsSqlDBClassInit.h"

#include "MsSqlDBDictionary.h"
#include "MsSqlDBHelper.h"
#include "MsSqlDBLogonOption.h"
#include "MsSqlOdbcConnection.h"
#include "SQLServerUniProvider.h"

#include "db/DBObjectFactory.h"

namespace velmora {

void RegisterMsSqlDBClasses() {
    TUniProvider::RegisterBackend(QStringLiteral("SQL Server"),
                                  [] { return std::make_unique<TMsSqlOdbcConnection>(); });
    const QString name = QStringLiteral("MsSql");
    TRttiUtil::RegisterComponentClass<TSQLServerUniProvider>(
        TDBObjectFactory::ProviderClassName(name));
    TRttiUtil::RegisterClass<TMsSqlDBLogonOption>(
        TDBObjectFactory::QualifiedName(name, QStringLiteral("DBLogonOption")));
    TRttiUtil::RegisterClass<TMsSqlDBHelper>(
        TDBObjectFactory::QualifiedName(name, QStringLiteral("DBHelper")));
    TRttiUtil::RegisterClass<TMsSqlDBDictionary>(
        TDBObjectFactory::QualifiedName(name, QStringLiteral("DBDictionary")));
}

} // namespace velmora
