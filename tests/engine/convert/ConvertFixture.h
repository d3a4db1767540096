// What the whole-conversion tests share: the classes a run needs, both test servers logged on
// as the run's two sides, and scripts on either side.
#pragma once

#include "TestDatabases.h"

#include "db/DBGlobalStore.h"
#include "db/DBObjectFactory.h"
#include "db/mssql/MsSqlDBClassInit.h"
#include "db/mysql/MysqlDBClassInit.h"
#include "engine/EngineClassInit.h"
#include "engine/output/LogConvertOutputer.h"
#include "formats/dates/FormatsClassInit.h"
#include "formats/tablecreate/TableCreator.h"
#include "session/ConvertGlobalStore.h"
#include "session/DBSessionDataAccess.h"
#include "session/SessionClassInit.h"

#include <gtest/gtest.h>
#include <memory>

namespace velmora::test {

// Registers every class family a conversion run looks up by name: both database kinds, the
// formats, the table creator, the session and the engine.
inline void RegisterConvertClasses() {
    RegisterMysqlDBClasses();
    RegisterMsSqlDBClasses();
    RegisterFormatsClasses();
    RegisterTableCreatorClasses();
    RegisterSessionClasses();
    RegisterEngineClasses();
}

// Keeps every line a run sends to its outputer.
class TLinesOutputer : public TLogConvertOutputer {
public:
    // Each line is appended in the order it arrives, so tests can check the first and last lines.
    void Output(const QString &text) override { Lines.append(text); }
    QStringList Lines;
};

class TConvertFixture : public testing::Test {
protected:
    // The registration runs once for the whole suite rather than before each test.
    static void SetUpTestSuite() { RegisterConvertClasses(); }

    void SetUp() override {
        m_source = connectedFactory(QStringLiteral("Mysql"));
        m_dest = connectedFactory(QStringLiteral("MsSql"));
        m_db = mysql().database;
        // The run finds both sides through these globals, so they must be set before any executor
        // runs.
        DBGlobalStore::SourceDBObjectFactory = m_source.get();
        DBGlobalStore::DestDBObjectFactory = m_dest.get();
        ConvertGlobalStore::DataAccess = &m_access;
        m_dir = tempDir();
    }

    // The globals are cleared here, before the fixture's unique_ptrs free the factories they point
    // at.
    void TearDown() override {
        ConvertGlobalStore::DataAccess = nullptr;
        DBGlobalStore::SourceDBObjectFactory = nullptr;
        DBGlobalStore::DestDBObjectFactory = nullptr;
    }

    void Source(const QString &script) { runScript(*m_source->Connection(), script); }
    void Dest(const QString &script) { runScript(*m_dest->Connection(), script); }
    // The object_id check keeps a drop of a missing table from failing; the brackets let names
    // with spaces or dots through.
    void DropDest(const QString &table) {
        Dest(QStringLiteral("if object_id('dbo.%1') is not null drop table dbo.[%1]").arg(table));
    }

    // These are built connected in SetUp, with the source on MariaDB and the destination on SQL
    // Server.
    std::unique_ptr<TDBObjectFactory> m_source, m_dest;
    TDBSessionDataAccess m_access;
    QString m_db, m_dir;
};

} // namespace velmora::test
