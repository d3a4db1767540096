/*
 * Helpers for the MySQL tests: opening a logged-on MySQL connection to the test MariaDB, running a
 * statement or reading one value through a TUniQuery, capturing the message of an EVelmora, and
 * reading this process's resident memory from /proc.
 */
#include "MysqlTestSupport.h"

#include "TestDatabases.h"

#include "db/mysql/MysqlDBClassInit.h"

#include <QFile>
#include <gtest/gtest.h>

namespace velmora::test {

std::unique_ptr<TUniConnection> mysqlConnection(bool unicode) {
    RegisterMysqlDBClasses();
    const ServerAddress s = mysql();
    // EXPECT rather than ASSERT, so a missing server is reported but the logon below is still
    // tried.
    EXPECT_TRUE(s.valid()) << "the test MariaDB is not running";
    auto c = std::make_unique<TUniConnection>();
    c->SetProviderName("MySQL");
    logOn(*c, QStringLiteral("Mysql"), unicode);
    return c;
}

void exec(TUniConnection &c, const QString &sql) {
    TUniQuery q(&c);
    q.SetSQL(sql);
    q.Execute();
}

QString scalar(TUniConnection &c, const QString &sql) {
    TUniQuery q(&c);
    q.SetSQL(sql);
    q.Open();
    // An empty result gives the marker text "<no row>" rather than throwing, so tests can compare
    // it.
    return q.Eof() ? QStringLiteral("<no row>") : q.Field(0).AsString();
}

QString messageOf(const std::function<void()> &f) {
    try {
        f();
    } catch (const EVelmora &e) {
        return e.message();
    }
    return QStringLiteral("<no exception>");
}

long rssKb() {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

} // namespace velmora::test
