// The test servers as the program's own data-access objects.
#pragma once

#include "TestServers.h"

#include <QList>
#include <QVariant>
#include <QVector>
#include <memory>

namespace velmora {
class TDBObjectFactory;
class TUniConnection;
} // namespace velmora

namespace velmora::test {

// Points connection at the test server of dbType ("Mysql" or "MsSql"; MySQL with Unicode
// field kinds unless unicode is false) and connects it.
void logOn(TUniConnection &connection, const QString &dbType, bool unicode = true);
// A DB object factory of dbType ("Mysql" or "MsSql") logged on to the test server of its kind;
// the dialect's classes must be registered.
std::unique_ptr<TDBObjectFactory> connectedFactory(const QString &dbType);
// Every row of a statement's result.
QList<QVector<QVariant>> selectRows(TUniConnection &connection, const QString &sql);
// Runs a script (several statements; "GO" lines on SQL Server).
void runScript(TUniConnection &connection, const QString &script);

} // namespace velmora::test
