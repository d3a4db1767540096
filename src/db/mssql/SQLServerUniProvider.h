// The provider component of SQL Server connections, made by name
// ("SQLServerUniProvider.TSQLServerUniProvider").
#pragma once

#include "db/uni/UniProvider.h"

namespace velmora {

class TSQLServerUniProvider : public TUniProvider {
    Q_OBJECT
public:
    using TUniProvider::TUniProvider;
    QString ProviderName() const override { return QStringLiteral("SQL Server"); }
    std::unique_ptr<TProviderConnection> CreateConnection() const override;
};

} // namespace velmora
