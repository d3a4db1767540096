// Connections to the test MariaDB for the MySQL tests.
#pragma once

#include "TestServers.h"
#include "db/uni/UniConnection.h"
#include "db/uni/UniQuery.h"

#include <functional>
#include <memory>

namespace velmora::test {

// A connected MySQL connection to the test server (registers the MySQL classes first).
std::unique_ptr<TUniConnection> mysqlConnection(bool unicode = true);
// Runs statements that return no rows.
void exec(TUniConnection &c, const QString &sql);
// The first column of the first row as text.
QString scalar(TUniConnection &c, const QString &sql);
// The message of the EVelmora f throws, or "<no exception>".
QString messageOf(const std::function<void()> &f);
// Resident set size of this process in kB.
long rssKb();

} // namespace velmora::test
