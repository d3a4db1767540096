/*
 * Runs the MySQL-family dictionary against a live server reached through the test support helpers.
 * Each test creates its own tables, reads them back through a dictionary made by TDBObjectFactory,
 * and checks the names, types, keys, indexes and defaults it reports, along with the SQL it
 * generates. Yes/no facts come back as the strings "-1" and "0" in name/value lists. Default texts
 * are also checked without a server, through the static CatalogDefault.
 */
#include "MysqlTestSupport.h"
#include "db/DBObjectFactory.h"
#include "db/mysql/MysqlDBDictionary.h"

#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {
// The dictionary works on a borrowed connection, so each test keeps its connection alive for as
// long as the dictionary is used.
std::unique_ptr<TDBDictionary> dictionaryOn(TUniConnection *c) {
    return TDBObjectFactory::CreateDictionary(c);
}
} // namespace

TEST(MysqlDBDictionary, CompositeKeyUniqueIndexDefaultsAndTypes) {
    auto c = mysqlConnection();
    exec(*c, "DROP TABLE IF EXISTS dbm_dict");
    exec(*c, "CREATE TABLE dbm_dict (a int NOT NULL, b varchar(100) NOT NULL, c int(10) unsigned, "
             "d decimal(10,2) DEFAULT 1.50, e enum('x','long') NULL, f char(4), g varbinary(8), "
             "h text, id bigint NOT NULL AUTO_INCREMENT, PRIMARY KEY (a, b), UNIQUE KEY u (c), "
             "UNIQUE KEY k (id), KEY two (d, f))");
    auto dict = dictionaryOn(c.get());
    const QString schema = mysql().database;
    auto info = dict->GetTableInfo(schema, "dbm_dict");
    // Field order follows the column order of the CREATE statement.
    EXPECT_EQ(info->FieldNames, QStringList({"a", "b", "c", "d", "e", "f", "g", "h", "id"}));
    // e shows as enum(4), the length of its longest member, 'long'. c shows as "int unsigned"
    // here, while GetDBFieldTypes below keeps the server's own "int(10) unsigned".
    EXPECT_EQ(info->FieldTypes.ToStringList(),
              QStringList({"a=int", "b=varchar(100)", "c=int unsigned", "d=decimal(10,2)", "e=enum(4)",
                           "f=char(4)", "g=varbinary(8)", "h=text", "id=bigint"}));
    EXPECT_EQ(info->NotNulls.Value("a"), "-1");
    EXPECT_EQ(info->NotNulls.Value("c"), "0");
    // The composite key lists both columns, each flagged "-1". The PRIMARY index is kept out of
    // IndexFields and shows up only here.
    EXPECT_EQ(info->PrimaryKeys.ToStringList(), QStringList({"a=-1", "b=-1"}));
    EXPECT_EQ(info->AutoIncrements.Value("id"), "-1");
    EXPECT_EQ(info->AutoIncrements.Value("a"), "0");
    EXPECT_EQ(info->Defaults.Value("d"), "1.50");
    EXPECT_EQ(info->IndexFields.Value("u"), "c");
    EXPECT_EQ(info->IndexFields.Value("two"), "d,f");
    EXPECT_EQ(info->IndexKinds.Value("u"), "UNIQUE");
    EXPECT_EQ(info->IndexKinds.Value("two"), "NON_UNIQUE");
    EXPECT_FALSE(info->IndexFields.Contains("PRIMARY"));

    EXPECT_EQ(dict->GetDBFieldTypes(schema, "dbm_dict").Value("c"), "int(10) unsigned");
    // Only the UNIQUE KEY columns c and id are returned, not the primary key columns. The list is
    // sorted because its order is not part of the contract.
    QStringList unique = dict->GetUniqueKeyColumns(schema, "dbm_dict");
    unique.sort();
    EXPECT_EQ(unique, QStringList({"c", "id"}));
    EXPECT_EQ(dict->GetFieldNames(schema, "dbm_dict").size(), 9);
    EXPECT_EQ(dict->GetFieldNames(schema, "no_such_table"), QStringList());

    // For an unknown table the info object is non-null and all its lists are empty, so the test
    // can read it without a check.
    auto none = dict->GetTableInfo(schema, "no_such_table");
    EXPECT_TRUE(none->FieldNames.isEmpty());
    EXPECT_TRUE(none->PrimaryKeys.IsEmpty());
}

// Defaults come in one form from both servers: literals quoted, expressions bare. MariaDB's own
// catalog is read live; MySQL's forms (bare literals, DEFAULT_GENERATED expressions) by table.
TEST(MysqlDBDictionary, DefaultsInOneFormFromBothServers) {
    auto c = mysqlConnection();
    exec(*c, "DROP TABLE IF EXISTS dbm_defaults");
    exec(*c, "CREATE TABLE dbm_defaults (a varchar(20) DEFAULT 'hello world', b varchar(20) "
             "DEFAULT 'f(x)', c varchar(20) DEFAULT 'it''s', d int DEFAULT 7, e datetime DEFAULT "
             "CURRENT_TIMESTAMP, f varchar(40) DEFAULT (uuid()), g varchar(5), h date DEFAULT "
             "'2024-02-29')");
    auto info = dictionaryOn(c.get())->GetTableInfo(mysql().database, "dbm_defaults");
    EXPECT_EQ(info->Defaults.Value("a"), "'hello world'");
    EXPECT_EQ(info->Defaults.Value("b"), "'f(x)'");
    EXPECT_EQ(info->Defaults.Value("c"), "'it''s'");
    EXPECT_EQ(info->Defaults.Value("d"), "7");
    EXPECT_EQ(info->Defaults.Value("e").toLower(), "current_timestamp()");
    EXPECT_EQ(info->Defaults.Value("f"), "uuid()");
    EXPECT_EQ(info->Defaults.Value("g"), "NULL");
    EXPECT_EQ(info->Defaults.Value("h"), "'2024-02-29'");

    // These rows feed CatalogDefault directly, standing in for MySQL's catalog, which this server
    // does not produce.
    struct Case {
        const char *value; // COLUMN_DEFAULT as MySQL reports it; nullptr for SQL NULL
        const char *type, *extra, *expected;
    };
    const Case cases[] = {
        {"hello world", "varchar", "", "'hello world'"},
        {"f(x)", "varchar", "", "'f(x)'"},
        {"it's", "char", "", "'it''s'"},
        {"2024-02-29", "date", "", "'2024-02-29'"},
        {"7", "int", "", "7"},
        {"1.50", "decimal", "", "1.50"},
        {"b'1'", "bit", "", "b'1'"},
        {"CURRENT_TIMESTAMP", "timestamp", "DEFAULT_GENERATED", "CURRENT_TIMESTAMP"},
        {"CURRENT_TIMESTAMP(3)", "datetime", "", "CURRENT_TIMESTAMP(3)"},
        {"uuid()", "varchar", "DEFAULT_GENERATED", "uuid()"},
        {nullptr, "varchar", "", ""},
    };
    for (const Case &k : cases) {
        // A nullptr value becomes a null QString, and an SQL NULL default is expected to come back
        // as an empty text. The live column g above reports "NULL" instead.
        const QString value = k.value ? QString::fromUtf8(k.value) : QString();
        // With false (MySQL form), bare literals are quoted, and inner quotes are doubled, as in
        // it's → 'it''s'. Numbers, bit literals, CURRENT_TIMESTAMP forms and DEFAULT_GENERATED
        // expressions stay bare. The second call checks that text already in that form passes
        // through unchanged with true.
        EXPECT_EQ(TMysqlDBDictionary::CatalogDefault(value, k.type, k.extra, false), k.expected)
            << k.value;
        // MariaDB's texts are already in this form.
        EXPECT_EQ(TMysqlDBDictionary::CatalogDefault(k.expected, k.type, "", true), k.expected);
    }
}

// Names holding quotes, backslashes, blanks and non-ASCII letters read their own table only.
TEST(MysqlDBDictionary, HostileNamesReadTheirOwnTable) {
    auto c = mysqlConnection();
    auto dict = dictionaryOn(c.get());
    const QString schema = mysql().database;
    const QString names[] = {"dbm_it's", "dbm_back\\slash", "dbm_x' OR '1'='1",
                             QString::fromUtf8("dbm_tbl \u00e9\u00df"), "dbm_tick`name"};
    exec(*c, "DROP TABLE IF EXISTS dbm_plain");
    // A table with a column named secret, so a lookup that matched more than the named table would
    // show an extra column.
    exec(*c, "CREATE TABLE dbm_plain (secret int)");
    for (const QString &name : names) {
        // DDL uses the dictionary's own quoting, so every lookup below must also keep the name
        // inside its literal and match that single table.
        const QString quoted = dict->Helper()->QuoteName(name);
        exec(*c, "DROP TABLE IF EXISTS " + quoted);
        exec(*c, "CREATE TABLE " + quoted + " (own int primary key)");
        auto info = dict->GetTableInfo(schema, name);
        EXPECT_EQ(info->FieldNames, QStringList({"own"})) << name.toStdString();
        EXPECT_EQ(info->PrimaryKeys.Value("own"), "-1");
        EXPECT_EQ(dict->GetDBFieldTypes(schema, name).Names(), QStringList({"own"}));
        EXPECT_EQ(dict->GetFieldNames(schema, name), QStringList({"own"}));
        EXPECT_TRUE(dict->GetTables(schema).contains(name));
        // The table is dropped with the dictionary's own DROP SQL. Checking afterwards that the
        // OR-shaped name reads as empty shows that a lookup for it matches no other table, such as
        // dbm_plain.
        exec(*c, dict->GetDropTableSql(schema, name));
    }
    EXPECT_TRUE(dict->GetTableInfo(schema, "dbm_x' OR '1'='1")->FieldNames.isEmpty());
}

// Views come only from GetViews. The DROP SQL quotes both schema and table with backticks. With an
// empty schema, the count SQL has no schema prefix.
TEST(MysqlDBDictionary, SchemasTablesAndViews) {
    auto c = mysqlConnection();
    auto dict = dictionaryOn(c.get());
    const QString schema = mysql().database;
    exec(*c, "DROP VIEW IF EXISTS dbm_view");
    exec(*c, "DROP TABLE IF EXISTS dbm_table");
    exec(*c, "CREATE TABLE dbm_table (a int)");
    exec(*c, "CREATE VIEW dbm_view AS SELECT a FROM dbm_table");
    EXPECT_TRUE(dict->GetSchemas().contains(schema));
    EXPECT_EQ(dict->GetDefaultSchema(), schema);
    EXPECT_TRUE(dict->GetTables(schema).contains("dbm_table"));
    EXPECT_FALSE(dict->GetTables(schema).contains("dbm_view"));
    EXPECT_TRUE(dict->GetViews(schema).contains("dbm_view"));
    EXPECT_EQ(dict->GetDropTableSql(schema, "t"), "drop table `" + schema + "`.`t`");
    EXPECT_EQ(dict->GetCountSql("", "t"), "select count(1) from `t`");
    EXPECT_TRUE(dict->IsServerDatabase());
    EXPECT_EQ(dict->ProviderName(), "MySQL");
}
