/*
 * Registers the MySQL classes under names built from the prefix "Mysql". The provider is
 * registered as a component class, and the logon option, helper and dictionary as plain classes,
 * each named through TDBObjectFactory. A backend factory is also registered under "MySQL"; it
 * makes a new TMysqlProviderConnection on each call.
 */
#include "MysqlDBClassInit.h"

#include "MySQLUniProvider.h"
#include "MysqlDBDictionary.h"
#include "MysqlDBHelper.h"
#include "MysqlDBLogonOption.h"
#include "MysqlProviderConnection.h"
#include "db/DBObjectFactory.h"

namespace velmora {

void RegisterMysqlDBClasses() {
    const QString name = QStringLiteral("Mysql");
    TRttiUtil::RegisterComponentClass<TMySQLUniProvider>(TDBObjectFactory::ProviderClassName(name));
    TRttiUtil::RegisterClass<TMysqlDBLogonOption>(
        TDBObjectFactory::QualifiedName(name, QStringLiteral("DBLogonOption")));
    TRttiUtil::RegisterClass<TMysqlDBHelper>(
        TDBObjectFactory::QualifiedName(name, QStringLiteral("DBHelper")));
    TRttiUtil::RegisterClass<TMysqlDBDictionary>(
        TDBObjectFactory::QualifiedName(name, QStringLiteral("DBDictionary")));
    TUniProvider::RegisterBackend(QStringLiteral("MySQL"),
                                  [] { return std::make_unique<TMysqlProviderConnection>(); });
}

} // namespace velmora
