// The SQL Server writer: refuses tables with a written row-version column and switches
// IDENTITY_INSERT on while identity values are written.
#pragma once

#include "UniDBWriter.h"

namespace velmora {

class TMsSqlWriter : public TUniDBWriter {
public:
    bool IdentityInsert() const { return m_identityInsert; }

protected:
    void ChooseStrategy() override { ChooseByColumnsAndMode(); }
    void CheckDestination() override;
    void PrepareDestination() override;
    void ReleaseDestination() override;

private:
    QStringList IdentityColumns();
    bool m_identityInsert = false;
};

class TMysqlWriter : public TUniDBWriter {
protected:
    void ChooseStrategy() override { ChooseByColumnsAndMode(); }
};

} // namespace velmora
