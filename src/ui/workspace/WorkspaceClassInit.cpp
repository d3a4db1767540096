/*
 * Registers each logon form class under its database type's qualified "LogonForm" name, with a
 * creator that builds the form parented to the owner when that owner is a widget.
 */
#include "WorkspaceClassInit.h"

#include "MsSqlLogonForm.h"
#include "MysqlLogonForm.h"
#include "db/DBObjectFactory.h"

namespace velmora {

namespace {

template <class T> void registerForm(const QString &dbType) {
    TRttiUtil::RegisterComponentClass(
        TDBObjectFactory::QualifiedName(dbType, QStringLiteral("LogonForm")),
        [](QObject *owner) -> QObject * { return new T(qobject_cast<QWidget *>(owner)); });
}

} // namespace

void RegisterWorkspaceClasses() {
    registerForm<TMysqlLogonForm>(QStringLiteral("Mysql"));
    registerForm<TMsSqlLogonForm>(QStringLiteral("MsSql"));
}

} // namespace velmora
