/*
 * Connects the program's own data-access classes to the test servers and runs SQL through them.
 * logOn fills a connection from the MySQL or SQL Server test address and connects it.
 * connectedFactory, selectRows and runScript build on that connection.
 */
#include "TestDatabases.h"

#include "db/DBObjectFactory.h"
#include "db/uni/UniConnection.h"
#include "db/uni/UniQuery.h"
#include "db/uni/UniScript.h"

namespace velmora::test {

void logOn(TUniConnection &c, const QString &dbType, bool unicode) {
    // Any dbType other than exactly "MsSql" uses the MySQL address.
    const bool msSql = dbType == QLatin1String("MsSql");
    const ServerAddress a = msSql ? mssql() : mysql();
    c.SetServer(a.host);
    c.SetPort(a.port);
    c.SetUsername(a.user);
    c.SetPassword(a.password);
    c.SetDatabase(a.database);
    // SQL Server logs on with server authentication. MySQL gets the Unicode choice as a
    // "True"/"False" option.
    if (msSql)
        c.SpecificOptions().insert(QStringLiteral("Authentication"), QStringLiteral("auServer"));
    else
        c.SpecificOptions().insert(QStringLiteral("UseUnicode"),
                                   unicode ? QStringLiteral("True") : QStringLiteral("False"));
    c.Connect();
}

std::unique_ptr<TDBObjectFactory> connectedFactory(const QString &dbType) {
    auto factory = std::make_unique<TDBObjectFactory>(dbType);
    // The factory's connection always uses unicode false, unlike logOn's default of true.
    logOn(*factory->Connection(), dbType, false);
    return factory;
}

QList<QVector<QVariant>> selectRows(TUniConnection &connection, const QString &sql) {
    TUniQuery q(&connection);
    q.SetSQL(sql);
    q.Open();
    QList<QVector<QVariant>> rows;
    // Each row is copied before Next moves on. An empty result gives an empty list.
    for (; !q.Eof(); q.Next())
        rows.append(q.CurrentRow());
    q.Close();
    return rows;
}

void runScript(TUniConnection &connection, const QString &script) {
    TUniScript s(&connection);
    s.SetSQL(script);
    s.Execute();
}

} // namespace velmora::test
