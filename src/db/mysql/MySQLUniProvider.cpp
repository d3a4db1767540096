/*
 * Each MySQL provider connection is a newly made TMysqlProviderConnection.
 */
#include "MySQLUniProvider.h"

#include "MysqlProviderConnection.h"

namespace velmora {

std::unique_ptr<TProviderConnection> TMySQLUniProvider::CreateConnection() const {
    return std::make_unique<TMysqlProviderConnection>();
}

} // namespace velmora
