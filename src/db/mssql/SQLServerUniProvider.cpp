/*
 * Each new SQL Server provider connection is an ODBC-based TMsSqlOdbcConnection.
 */
#include "SQLServerUniProvider.h"

#include "MsSqlOdbcConnection.h"

namespace velmora {

std::unique_ptr<TProviderConnection> TSQLServerUniProvider::CreateConnection() const {
    return std::make_unique<TMsSqlOdbcConnection>();
}

} // namespace velmora
