// Addresses of the servers the tests use: from the environment when set there (to point the
// tests at real servers), else from the file the test support wrote when it started them.
#pragma once

#include "QtPrinters.h"

#include <QString>

namespace velmora::test {

struct ServerAddress {
    QString host;
    int port = 0;
    QString user;
    QString password;
    QString database;
    QString socket;
    bool valid() const { return !host.isEmpty() && port > 0; }
};

// The value of VELMORA_<name> (environment first, then the servers file); empty when unknown.
QString serverSetting(const QString &name);

ServerAddress mysql();
ServerAddress mssql();
// The sshd for tunnel tests; serverSetting("SSH_HOSTKEY") is its public host key file.
ServerAddress ssh();

// DSN-less ODBC connection string for the SQL Server under test through the FreeTDS driver.
QString odbcConnectionString(const QString &tdsVersion = QStringLiteral("7.4"));

// A folder of its own for one test, removed when the process ends.
QString tempDir();

} // namespace velmora::test
