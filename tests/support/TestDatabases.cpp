#include "TestDatabases.h"

#include "db/DBObjectFactory.h"
#include "db/uni/UniConnection.h"
#include "db/uni/UniQuery.h"
#include "db/uni/UniScript.h"

namespace velmora::test {

std::unique_ptr<TDBObjectFactory> connectedFactory(const QString &dbType) {
    const bool msSql = dbType == QLatin1String("MsSql");
    const ServerAddress a = msSql ? mssql() : mysql();
    auto factory = std::make_unique<TDBObjectFactory>(dbType);
    TUniConnection *c = factory->Connection();
    c->SetServer(a.host);
    c->SetPort(a.port);
    c->SetUsername(a.user);
    c->SetPassword(a.password);
    c->SetDatabase(a.database);
    if (msSql)
        c->SpecificOptions().insert(QStringLiteral("Authentication"), QStringLiteral("auServer"));
    c->Connect();
    return factory;
}

QList<QVector<QVariant>> selectRows(TUniConnection &connection, const QString &sql) {
    TUniQuery q(&connection);
    q.SetSQL(sql);
    q.Open();
    QList<QVector<QVariant>> rows;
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
