// The MySQL provider component ("MySQLUniProvider.TMySQLUniProvider").
#pragma once

#include "db/uni/UniProvider.h"

namespace velmora {

class TMySQLUniProvider : public TUniProvider {
    Q_OBJECT
public:
    using TUniProvider::TUniProvider;
    // Returns the same text, "MySQL", that RegisterMysqlDBClasses passes to
    // TUniProvider::RegisterBackend.
    QString ProviderName() const override { return QStringLiteral("MySQL"); }
    std::unique_ptr<TProviderConnection> CreateConnection() const override;
};

} // namespace velmora
