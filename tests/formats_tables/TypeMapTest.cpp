/*
 * Tests type-text conversion between database dialects. A TDBFieldTypeMap is given a source and a
 * destination dialect name, and optionally a destination server major version. ConvertType then
 * turns a source column type text into the destination's type text. A parameterised suite runs
 * each MySQL type through a fresh map to SQL Server. Further tests cover an old SQL Server
 * version, a map with no destination, the static parsing of a major version out of server version
 * strings, and TFieldKindTypeMap. TFieldKindTypeMap maps field-kind names to types and falls back
 * to the shared import-settings default field type.
 */
#include "base/settings/AppSettings.h"
#include "db/mssql/MsSqlDBClassInit.h"
#include "db/mysql/MysqlDBClassInit.h"
#include "formats/typemap/DBFieldTypeMap.h"

#include "TestServers.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// One parameter row: a MySQL type text and the SQL Server type text expected from it.
struct TypeCase {
    const char *mysql;
    const char *mssql;
};

// The suite setup registers both dialects' classes once, before any parameter row runs.
class MysqlToMsSql : public testing::TestWithParam<TypeCase> {
protected:
    static void SetUpTestSuite() {
        RegisterMysqlDBClasses();
        RegisterMsSqlDBClasses();
    }
};

} // namespace

// The rows show the length cut-offs. varchar(4000) stays nvarchar(4000), but varchar(5000) becomes
// nvarchar(MAX). bit(12) needs 12 bits, which fit in two bytes, so binary(2). A missing, zero or
// non-numeric length falls back to nvarchar(255).
TEST_P(MysqlToMsSql, ConvertsTypeTexts) {
    TDBFieldTypeMap map;
    // The display names used here and the short names "Mysql" and "MsSql" used in the later tests
    // both produce SQL Server output in these tests.
    map.SetSource("MySQL");
    map.SetDestination("SQL Server");
    // The source type text is streamed into the failure message, so a failing row names its input.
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
    // With destination major version 8, text and blob come out as NTEXT and IMAGE. A varchar
    // longer than the SQL Server limit becomes NTEXT instead of nvarchar(MAX).
    map.SetDestServerVersion(8);
    EXPECT_EQ(map.ConvertType("text"), "NTEXT");
    EXPECT_EQ(map.ConvertType("blob"), "IMAGE");
    EXPECT_EQ(map.ConvertType("varchar(9000)"), "NTEXT");
    // Before 2008 there are no date, time or datetime2 types.
    EXPECT_EQ(map.ConvertType("date"), "datetime");
    // The fractional-seconds precision is lost as well: datetime(6) becomes plain datetime.
    EXPECT_EQ(map.ConvertType("datetime(6)"), "datetime");

    TDBFieldTypeMap none;
    none.SetSource("Mysql");
    EXPECT_EQ(none.ConvertType("int"), ""); // no destination table

}

// The major version from every form a server reports, from SQL Server 2000 to 2022.
TEST(TypeMap, ServerVersionNumbers) {
    // Each pair is a version string and the major version expected from it. The values follow the
    // dotted version number, not the release year. 2008 R2 (10.50) gives 10, Azure reporting 12.0
    // gives 12, a bare "15.00.2000" gives 15, and text with no version number, including an empty
    // string, gives 12.
    const std::pair<const char *, int> cases[] = {
        {"Microsoft SQL Server  2000 - 8.00.2039 (Intel X86) \n\tMay  3 2005 23:18:38 \n\t"
         "Copyright (c) 1988-2003 Microsoft Corporation\n\tStandard Edition on Windows NT 5.2 "
         "(Build 3790: Service Pack 2)\n",
         8},
        {"Microsoft SQL Server 2005 - 9.00.5000.00 (Intel X86) \n\tDec 10 2010 10:56:29 \n\t"
         "Copyright (c) 1988-2005 Microsoft Corporation\n\tExpress Edition on Windows NT 6.1 "
         "(Build 7601: Service Pack 1)\n",
         9},
        {"Microsoft SQL Server 2008 (SP4) - 10.0.6000.29 (X64)", 10},
        {"Microsoft SQL Server 2008 R2 (SP3) - 10.50.6000.34 (X64) \n\tAug 19 2014 12:21:34 ",
         10},
        {"Microsoft SQL Server 2012 - 11.0.2100.60 (X64) \n\tFeb 10 2012 19:39:15 ", 11},
        {"Microsoft SQL Server 2014 (SP3) (KB4022619) - 12.0.6024.0 (X64)", 12},
        {"Microsoft SQL Server 2016 (RTM) - 13.0.1601.5 (X64) \n\tApr 29 2016 23:23:58 ", 13},
        {"Microsoft SQL Server 2017 (RTM-CU31) (KB5016884) - 14.0.3456.2 (X64) \n\tSep  2 2022 "
         "11:01:50 \n\tCopyright (C) 2017 Microsoft Corporation\n\tDeveloper Edition (64-bit) on "
         "Linux (Ubuntu 18.04.6 LTS) <X64>",
         14},
        {"Microsoft SQL Server 2019 (RTM-CU22) (KB5027702) - 15.0.4322.2 (X64) \n\tJul 27 2023 "
         "18:11:00 \n\tCopyright (C) 2019 Microsoft Corporation\n\tDeveloper Edition (64-bit) on "
         "Windows Server 2019 Standard 10.0 <X64> (Build 17763: ) (Hypervisor)\n",
         15},
        {"Microsoft SQL Server 2022 (RTM) - 16.0.1000.6 (X64) \n\tOct  8 2022 05:58:25 ", 16},
        {"Microsoft SQL Azure (RTM) - 12.0.2000.8 \n\tMay 20 2024 15:12:23 ", 12},
        {"15.00.2000", 15},
        {"Microsoft SQL Server  8.00.2039", 8},
        {"garbage", 12},
        {"", 12},
    };
    // The version text is streamed into the failure message so that a failing case can be
    // identified.
    for (const auto &[text, version] : cases)
        EXPECT_EQ(TDBFieldTypeMap::ParseServerVersion(QString::fromUtf8(text)), version) << text;
}

TEST(TypeMap, FieldKinds) {
    TFieldKindTypeMap map;
    map.SetDestination("SQL Server");
    // Kinds without their own entry, such as ftSmallint, ftWideMemo and ftBCD, are expected to
    // give varchar(255).
    const std::pair<const char *, const char *> kinds[] = {
        {"ftInteger", "int"},          {"ftLargeint", "bigint"}, {"ftWideString", "nvarchar(255)"},
        {"ftDateTime", "datetime"},    {"ftBlob", "varbinary(MAX)"}, {"ftGuid", "uniqueidentifier"},
        {"ftSmallint", "varchar(255)"}, {"ftWideMemo", "varchar(255)"}, {"ftBCD", "varchar(255)"}};
    for (auto [kind, type] : kinds)
        EXPECT_EQ(map.MapKind(kind), type) << kind;
    // DefaultFieldType is a static setting shared by every test in the process. It is cleared
    // again below so that later tests see it empty.
    TDBImportSettings::DefaultFieldType = "nvarchar(400)";
    EXPECT_EQ(map.MapKind("ftString"), "nvarchar(400)");
    TDBImportSettings::DefaultFieldType.clear();
    // With the setting empty, ftString falls back to varchar(255).
    EXPECT_EQ(map.MapKind("ftString"), "varchar(255)");
}
