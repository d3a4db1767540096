#include "app/settings/AppSettings.h"
#include "db/mssql/MsSqlDBClassInit.h"
#include "db/mysql/MysqlDBClassInit.h"
#include "formats/typemap/DBFieldTypeMap.h"

#include "TestServers.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

struct TypeCase {
    const char *mysql;
    const char *mssql;
};

class MysqlToMsSql : public testing::TestWithParam<TypeCase> {
protected:
    static void SetUpTestSuite() {
        RegisterMysqlDBClasses();
        RegisterMsSqlDBClasses();
    }
};

} // namespace

TEST_P(MysqlToMsSql, ConvertsTypeTexts) {
    TDBFieldTypeMap map;
    map.SetSource("MySQL");
    map.SetDestination("SQL Server");
    EXPECT_EQ(map.ConvertType(GetParam().mysql), GetParam().mssql) << GetParam().mysql;
}

// Types as the MySQL table information gives them. Where the older mapping lost or changed
// values, the sound form is built: double keeps its precision, SET its text, unsigned ranges
// and bit widths fit, binary lengths stay, and dates and times keep range and fractions.
INSTANTIATE_TEST_SUITE_P(
    TypeMap, MysqlToMsSql,
    testing::Values(TypeCase{"varchar(50)", "nvarchar(50)"},
                    TypeCase{"varchar(5000)", "nvarchar(MAX)"},
                    TypeCase{"varchar(4000)", "nvarchar(4000)"}, TypeCase{"char(10)", "nchar(10)"},
                    TypeCase{"char", "nchar(255)"}, TypeCase{"enum(7)", "nvarchar(7)"},
                    TypeCase{"set(11)", "nvarchar(11)"}, TypeCase{"text", "nvarchar(MAX)"},
                    TypeCase{"longtext", "nvarchar(MAX)"}, TypeCase{"mediumint", "int"},
                    TypeCase{"year", "int"}, TypeCase{"bigint", "bigint"},
                    TypeCase{"int unsigned", "bigint"}, TypeCase{"mediumint unsigned", "bigint"},
                    TypeCase{"tinyint unsigned", "int"},
                    TypeCase{"bigint unsigned", "decimal(20,0)"},
                    TypeCase{"decimal(10,2)", "decimal(10,2)"}, TypeCase{"decimal(50,10)", "float"},
                    TypeCase{"double", "float"}, TypeCase{"float", "float"},
                    TypeCase{"date", "date"}, TypeCase{"time", "time(0)"},
                    TypeCase{"time(3)", "time(3)"}, TypeCase{"datetime", "datetime2(0)"},
                    TypeCase{"datetime(6)", "datetime2(6)"}, TypeCase{"timestamp", "datetime2(0)"},
                    TypeCase{"bit(1)", "bit"}, TypeCase{"bit", "bit"}, TypeCase{"bit(12)", "binary(2)"},
                    TypeCase{"longblob", "varbinary(MAX)"}, TypeCase{"binary(16)", "binary(16)"},
                    TypeCase{"varbinary(255)", "varbinary(255)"},
                    TypeCase{"varbinary(9000)", "varbinary(MAX)"},
                    TypeCase{"json", "nvarchar(MAX)"}, TypeCase{"varchar(0)", "nvarchar(255)"},
                    TypeCase{"varchar(abc)", "nvarchar(255)"}));

TEST(TypeMap, OldServersAndUnknownDialects) {
    RegisterMsSqlDBClasses();
    TDBFieldTypeMap map;
    map.SetSource("Mysql");
    map.SetDestination("MsSql");
    map.SetDestServerVersion(8);
    EXPECT_EQ(map.ConvertType("text"), "NTEXT");
    EXPECT_EQ(map.ConvertType("blob"), "IMAGE");
    EXPECT_EQ(map.ConvertType("varchar(9000)"), "NTEXT");
    // Before 2008 there are no date, time or datetime2 types.
    EXPECT_EQ(map.ConvertType("date"), "datetime");
    EXPECT_EQ(map.ConvertType("datetime(6)"), "datetime");

    TDBFieldTypeMap none;
    none.SetSource("Mysql");
    EXPECT_EQ(none.ConvertType("int"), ""); // no destination table

    EXPECT_EQ(TDBFieldTypeMap::ParseServerVersion("15.00.2000"), 15);
    EXPECT_EQ(TDBFieldTypeMap::ParseServerVersion("Microsoft SQL Server  8.00.2039"), 8);
    EXPECT_EQ(TDBFieldTypeMap::ParseServerVersion("garbage"), 12);
}

TEST(TypeMap, FieldKinds) {
    TFieldKindTypeMap map;
    map.SetDestination("SQL Server");
    const std::pair<const char *, const char *> kinds[] = {
        {"ftInteger", "int"},          {"ftLargeint", "bigint"}, {"ftWideString", "nvarchar(255)"},
        {"ftDateTime", "datetime"},    {"ftBlob", "varbinary(MAX)"}, {"ftGuid", "uniqueidentifier"},
        {"ftSmallint", "varchar(255)"}, {"ftWideMemo", "varchar(255)"}, {"ftBCD", "varchar(255)"}};
    for (auto [kind, type] : kinds)
        EXPECT_EQ(map.MapKind(kind), type) << kind;
    TDBImportSettings::DefaultFieldType = "nvarchar(400)";
    EXPECT_EQ(map.MapKind("ftString"), "nvarchar(400)");
    TDBImportSettings::DefaultFieldType.clear();
    EXPECT_EQ(map.MapKind("ftString"), "varchar(255)");
}
