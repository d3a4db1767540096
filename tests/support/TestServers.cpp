/*
 * Resolves test server settings by the key VELMORA_<name>. A non-empty environment variable wins;
 * otherwise the value comes from the KEY=VALUE file named by VELMORA_TEST_SERVERS_ENV, read once.
 * address gathers a kind's six settings, such as MSSQL_HOST and MSSQL_PORT, into a ServerAddress,
 * and mysql, mssql and ssh wrap it for each kind.
 */
#include "TestServers.h"

#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTextStream>
#include <memory>

namespace velmora::test {

namespace {

const QHash<QString, QString> &fileSettings() {
    // The static is initialised on first use, so the file is read once per process and later
    // changes to it are not seen.
    static const QHash<QString, QString> values = [] {
        QHash<QString, QString> map;
        QFile file(qEnvironmentVariable("VELMORA_TEST_SERVERS_ENV"));
        // A missing or unreadable file leaves the map empty.
        if (file.open(QIODevice::ReadOnly)) {
            QTextStream in(&file);
            while (!in.atEnd()) {
                const QString line = in.readLine();
                const int eq = line.indexOf(QLatin1Char('='));
                // eq > 0 skips lines without '=' and lines with an empty key. For example,
                // "VELMORA_MSSQL_PORT = 1433" becomes key "VELMORA_MSSQL_PORT" with value "1433".
                // A later duplicate key replaces the earlier one.
                if (eq > 0)
                    map.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
            }
        }
        return map;
    }();
    return values;
}

ServerAddress address(const QString &kind) {
    ServerAddress a;
    a.host = serverSetting(kind + QStringLiteral("_HOST"));
    // An empty or non-numeric port becomes 0, which valid() rejects.
    a.port = serverSetting(kind + QStringLiteral("_PORT")).toInt();
    a.user = serverSetting(kind + QStringLiteral("_USER"));
    a.password = serverSetting(kind + QStringLiteral("_PASSWORD"));
    a.database = serverSetting(kind + QStringLiteral("_DATABASE"));
    a.socket = serverSetting(kind + QStringLiteral("_SOCKET"));
    return a;
}

} // namespace

QString serverSetting(const QString &name) {
    const QString key = QStringLiteral("VELMORA_") + name;
    const QByteArray env = qgetenv(key.toLatin1().constData());
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    // A key found in neither place gives an empty string.
    return fileSettings().value(key);
}

ServerAddress mysql() { return address(QStringLiteral("MYSQL")); }

ServerAddress mssql() { return address(QStringLiteral("MSSQL")); }

ServerAddress ssh() { return address(QStringLiteral("SSH")); }

QString odbcConnectionString(const QString &tdsVersion) {
    const ServerAddress a = mssql();
    // The first two arg calls fill %1 and %2. The four-string arg then fills %3 to %6 in order.
    return QStringLiteral("DRIVER=/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so;SERVER=%1;PORT=%2;"
                          "UID=%3;PWD=%4;DATABASE=%5;TDS_Version=%6;ClientCharset=UTF-8")
        .arg(a.host)
        .arg(a.port)
        .arg(a.user, a.password, a.database, tdsVersion);
}

QString tempDir() {
    // All callers in the process share one folder, created on the first call and removed when the
    // static is destroyed at exit.
    static std::unique_ptr<QTemporaryDir> dir;
    if (!dir)
        dir = std::make_unique<QTemporaryDir>();
    return dir->path();
}

} // namespace velmora::test
