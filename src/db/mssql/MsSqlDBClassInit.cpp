#include "MsSqlDBClassInit.h"

#include "MsSqlOdbcConnection.h"
#include "SQLServerUniProvider.h"

#include "app/RttiUtil.h"

namespace velmora {

void RegisterMsSqlDBClasses() {
    TUniProvider::RegisterBackend(QStringLiteral("SQL Server"),
                                  [] { return std::make_unique<TMsSqlOdbcConnection>(); });
    TRttiUtil::RegisterComponentClass<TSQLServerUniProvider>(
        QStringLiteral("SQLServerUniProvider.TSQLServerUniProvider"));
}

} // namespace velmora
