// Options objects: key forms, legacy keys and defaults, and the per-item selection of the
// many-item item maps against a scripted database.
#include "SessionTestSupport.h"

#include "session/ConvertGlobalStore.h"
#include "session/DBSessionDataAccess.h"
#include "session/SessionDataAccess.h"
#include "session/dest/DestSetOptions.h"
#include "session/dest/TableDestOptions.h"
#include "session/files/SessionManager.h"
#include "session/map/FieldsMapStringTranslator.h"
#include "session/map/NToNItemMapOptions.h"
#include "session/source/QuerySourceOptions.h"
#include "session/source/SourceSetOptions.h"
#include "session/source/TableSourceOptions.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace velmora::test {
namespace {

// Loads section text (after "[Load]") into a fresh session of the convert type.
std::unique_ptr<TConvertSession> LoadText(const QString &convertType, const QByteArray &keys) {
    // The directory is static, so it lives for the whole test program, and each call overwrites
    // the same t.ses file in it.
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.ses"));
    WriteText(path, "[Load]\r\n" + keys);
    auto session = NewSession(convertType);
    session->Load(path);
    return session;
}

// The reference dynamic_cast throws std::bad_cast if the destination options are of another type.
TTableDestOptions &TableDest(TConvertSession &session) {
    return dynamic_cast<TTableDestOptions &>(session.DestSetOptions().DestOptions());
}

TEST(SourceOptions, ColumnsQueryAndLegacyKeys) {
    // Columns are one-based in the file, so "2|3" loads as indexes {1, 2}. The older keys Schema
    // and Table give the schema and the item name.
    auto s = LoadText("TableToTable", "Columns=2|3\r\nSelectedColumnNames=b|c\r\n"
                                      "Schema=old\r\nTable=t1\r\n");
    auto &source = dynamic_cast<TTableSourceOptions &>(s->SourceSetOptions().SourceOptions());
    EXPECT_EQ(source.SelectedColumnIndexes, (QList<int>{1, 2}));
    EXPECT_EQ(source.SelectedColumnNames, (QStringList{"b", "c"}));
    EXPECT_EQ(source.SchemaName(), "old");
    EXPECT_EQ(source.GetItemName(), "t1");

    // A selection past the last column is dropped as a whole: every column converts.
    source.AllColumnNames = {"a", "b"};
    source.DropInvalidColumns();
    EXPECT_TRUE(source.SelectedColumnIndexes.isEmpty());

    // "{<br>}" in the stored SQL loads as CRLF, and the sample statement drops the trailing
    // semicolon.
    auto q = LoadText("QueryToTable", "Sql=select a{<br>}from t;\r\n");
    auto &query = dynamic_cast<TQuerySourceOptions &>(q->SourceSetOptions().SourceOptions());
    EXPECT_EQ(query.Sql(), "select a\r\nfrom t;");
    EXPECT_EQ(query.SampleStatement(), "select a\r\nfrom t");
    // For a 100-character query, the source name shows the first 80 characters followed by " ...".
    query.SetSql(QString(100, QLatin1Char('q')));
    EXPECT_EQ(query.GetSourceName(), QString(80, QLatin1Char('q')) + " ...");
}

TEST(SourceOptions, ChosenItemsFallBackToOlderKeys) {
    const struct {
        QByteArray keys;
        QStringList items;
    } cases[] = {
        {"SelectedItems=\r\nTables=a,b\r\n", {"a", "b"}},
        {"SelectedItems=a,\"x y\",\"q,r\"\r\nTables=a\r\n", {"a", "x y", "q,r"}},
        {"TableMaps=True#t1|False#t2\r\n", {"t1"}},
        {"TableMaps=-1;t1;d1|0;t2;d2|1;t3;d3\r\n", {"t1", "t3"}},
    };
    for (const auto &c : cases) {
        auto s = LoadText("TableSetToTable", c.keys);
        auto &set = dynamic_cast<TNItemSourceSetOptions &>(s->SourceSetOptions());
        EXPECT_EQ(set.ChoiceOptions().ChosenItems(), c.items) << c.keys.constData();
    }
}

TEST(DestOptions, WriteModesAndFieldLists) {
    auto upsert = LoadText("TableToTable", "LoadType=3\r\nUpdateKey=id\r\n");
    // LoadType 3 loads as the Upsert write mode, and UpdateKey is kept with it.
    EXPECT_EQ(TableDest(*upsert).TableOptions().WriteMode, "Upsert");
    EXPECT_EQ(TableDest(*upsert).TableOptions().UpdateKey, "id");

    // A key left over from an update mode is not saved, and does not make the session differ
    // from its file (found by fuzzing).
    QTemporaryDir keyDir;
    const QString keyPath = keyDir.filePath("k.uld");
    auto append = LoadText("TableToTable", "LoadType=0\r\nUpdateKey=id\r\n");
    append->Save(keyPath);
    EXPECT_FALSE(TSessionManager::IsChanged(*append));

    // An unknown LoadType keeps the mode the object had.
    auto session = NewSession("TableToTable");
    TableDest(*session).TableOptions().WriteMode = "Update";
    QTemporaryDir dir;
    const QString path = dir.filePath("m.uld");
    WriteText(path, "[Load]\r\nLoadType=7\r\n");
    session->Load(path);
    EXPECT_EQ(TableDest(*session).TableOptions().WriteMode, "Update");

    // "," as separator when there is no ";"; three parts: name, type, null-if.
    auto commas = LoadText("TableToTable", "DestFields=a,int,,NULL|b,datetime,dd.mm.yyyy,\r\n");
    auto &dest = TableDest(*commas);
    EXPECT_EQ(dest.DestFieldNames, (QStringList{"a", "b"}));
    EXPECT_EQ(dest.FieldDateFormat(1), "dd.mm.yyyy");
    EXPECT_EQ(dest.FieldNullIf(0), "NULL");
    auto three = LoadText("TableToTable", "Fields=a;int;none\r\n");
    EXPECT_EQ(TableDest(*three).FieldNullIf(0), "none");
    EXPECT_EQ(TableDest(*three).FieldDateFormat(0), QString());

    // A destination writes to a SQL file only when SaveToSql is set and it also has a file name.
    EXPECT_FALSE(dest.WritesToSqlFile());
    dest.TableOptions().SaveToSql = true;
    EXPECT_FALSE(dest.WritesToSqlFile()); // no file name: rows go to the database
}

TEST(DestOptions, BatchImportType) {
    // "0" gives Replace and "1" gives Append. Other text such as "Struct Only" is kept as it is.
    const char *const cases[][2] = {
        {"0", "Replace"}, {"1", "Append"}, {"Struct Only", "Struct Only"}};
    for (const auto &c : cases) {
        auto s = LoadText("TableSetToTableSet", QByteArray("LoadType=") + c[0] + "\r\n");
        auto &set = dynamic_cast<TNItemDestSetOptions &>(s->DestSetOptions());
        EXPECT_EQ(set.ContainOptions().ImportType(), QLatin1String(c[1]));
    }
    // DestItemName replaces both "/" and "\" with "_".
    EXPECT_EQ(TDestSetContainOptions::DestItemName("a/b\\c"), "a_b_c");
}

TEST(ItemMap, TableMapsAndOlderManyToManyFiles) {
    // The disabled second table is dropped: two items, index 1 is the third table.
    auto s = LoadText("TableSetToTableSet", "SelectedItems=t1,t2,t3\r\n"
                                            "TableMaps=-1;t1;d1|0;t2;d2|-1;t3;d3\r\n");
    auto &map = dynamic_cast<TNToNItemMapOptions &>(s->ItemMapOptions());
    // Only the two enabled maps count. Position 1 among them maps back to index 2 of all the maps,
    // which is t3.
    EXPECT_EQ(s->ItemCount(), 2);
    EXPECT_EQ(map.Items()[map.GetOriginIndex(1)].SourceName, "t3");
    try {
        // Position 2 is past the two enabled items, so it throws a message that names the
        // position.
        map.GetOriginIndex(2);
        FAIL();
    } catch (const EVelmora &e) {
        EXPECT_EQ(e.message(), "TNToNItemMapOptions.GetOriginIndex(2)");
    }

    // Without "MapColumns=" the per-item source options keep their defaults.
    auto old = LoadText("TableSetToTableSet", "SelectedItems=t1\r\nColumns=2\r\n");
    EXPECT_TRUE(old->SourceSetOptions().SourceOptions().SelectedColumnIndexes.isEmpty());
    // ... but take the chosen schema, so the session still equals its file after a save
    // (found by fuzzing).
    auto views = LoadText("TableSetToTableSet", "SourceSchema=shop\r\nShowViews=1\r\n");
    QTemporaryDir viewDir;
    views->Save(viewDir.filePath("v.ula"));
    EXPECT_FALSE(TSessionManager::IsChanged(*views));
    // With MapColumns present, the one-based "Columns=2" is applied to the item and loads as index
    // 1.
    auto mapped =
        LoadText("TableSetToTableSet", "SelectedItems=t1\r\nColumns=2\r\nMapColumns=0\r\n");
    EXPECT_EQ(mapped->SourceSetOptions().SourceOptions().SelectedColumnIndexes, QList<int>{1});
}

TEST(FieldMapText, WritesAndReadsTheSelection) {
    TTableSourceOptions source;
    TTableDestOptions dest;
    source.AllColumnNames = {"id", "note", "created"};
    source.AddColumn(0, "id");
    source.AddColumn(2, "created");
    dest.AddFieldFromFile("ID", QString(), QString(), true);
    dest.AddFieldFromFile("Created", "yyyy-mm-dd", QString());
    const QString text = TFieldsMapStringTranslator::Write(source, dest);
    // Write emits one entry per source column with five parts: enabled flag, source name,
    // destination name, date format and key flag. An unselected column gets flag 0 and an empty
    // destination name.
    EXPECT_EQ(text, "-1;id;ID;;-1|0;note;;;0|-1;created;Created;yyyy-mm-dd;0");

    TTableSourceOptions source2;
    TTableDestOptions dest2;
    // Read rebuilds the selected indexes {0, 2} from the enabled entries and takes the key column
    // from the fifth part.
    TFieldsMapStringTranslator::Read(text, source2, dest2);
    EXPECT_EQ(source2.SelectedColumnIndexes, (QList<int>{0, 2}));
    EXPECT_EQ(dest2.DestFieldNames, (QStringList{"ID", "Created"}));
    EXPECT_EQ(dest2.KeyFields, QStringList{"ID"});
    EXPECT_EQ(dest2.FieldDateFormat(1), "yyyy-mm-dd");

    // Three parts: no date format, no key.
    TFieldsMapStringTranslator::Read("True;a;A|0;b;", source2, dest2);
    EXPECT_EQ(dest2.DestFieldNames, QStringList{"A"});
    EXPECT_TRUE(dest2.KeyFields.isEmpty());
}

TEST(DBSessionDataAccess, DateTypeTexts) {
    // Matching ignores case. The list includes smalldatetime and datetimeoffset but leaves out
    // timestamp.
    for (const char *type :
         {"date", "datetime2(7)", "DATETIME", "smalldatetime", "time(3)", "datetimeoffset"})
        EXPECT_TRUE(TDBSessionDataAccess::IsDateTypeText(type)) << type;
    for (const char *type : {"timestamp", "int", "varchar(10)", "nvarchar(max)", ""})
        EXPECT_FALSE(TDBSessionDataAccess::IsDateTypeText(type)) << type;
}

// A database with a source schema "shop" and a destination schema "dbo" that has one table.
class ScriptedDatabase : public TSessionDataAccess {
public:
    QString SourceDefaultSchema() override { return "shop"; }
    QStringList SourceTables(const QString &) override { return {"orders", "items", "a/b"}; }
    QStringList SourceViews(const QString &) override { return {}; }
    QString SourceLogonDescription() override { return "root@localhost"; }
    QString SourceDatabaseName() override { return "shop"; }
    QString SourceQualifiedName(const QString &s, const QString &t) override {
        return "`" + s + "`.`" + t + "`";
    }
    QString SourceColumnList(const QStringList &c) override { return "`" + c.join("`,`") + "`"; }
    // Records every sampled statement. It returns two columns named after the table and one row
    // whose second value is a date.
    TSourceSample ReadSourceSample(const QString &, const QString &, const QString &table,
                                   const QString &statement, int) override {
        sampled.append(statement);
        return {{table + "_id", table + "_at"}, {{"1", "2024-01-01"}}};
    }
    QString DestDefaultSchema() override { return "dbo"; }
    QStringList DestTables(const QString &) override { return tables; }
    QString DestLogonDescription() override { return "sa@standin"; }
    QString DestDatabaseName() override { return "target"; }
    // Fields are returned only for listed tables, matched case-insensitively, so "orders_new"
    // finds "ORDERS_NEW".
    QList<TSessionFieldDesc> DestTableFields(const QString &, const QString &table) override {
        if (!tables.contains(table, Qt::CaseInsensitive))
            return {};
        return {{table + "_id", "int", false}, {table + "_at", "datetime2", true}};
    }
    // When fail is set, creation throws. Otherwise it records "source->dest" and adds the cleaned
    // name to the table list, so later lookups find the new table.
    QString CreateDestTable(const QString &, const QString &sourceTable, const QStringList &,
                            const QString &, const QString &destTable) override {
        if (fail)
            throw EVelmora("create failed");
        created.append(sourceTable + "->" + destTable);
        const QString name = TDestSetContainOptions::DestItemName(destTable);
        tables.append(name);
        return name;
    }
    void RunWaitingIndexes(const QString &, const QString &table) override {
        indexed.append(table);
    }

    // The destination starts with one table. The lists below record every creation, index run and
    // sample request.
    QStringList tables{"ORDERS_NEW"};
    QStringList created, indexed, sampled;
    bool fail = false;
};

// Installs the scripted database as the global data access for each test and resets it to null
// afterwards.
class WithDatabase : public ::testing::Test {
protected:
    void SetUp() override { ConvertGlobalStore::DataAccess = &db; }
    void TearDown() override { ConvertGlobalStore::DataAccess = nullptr; }
    ScriptedDatabase db;
};

TEST_F(WithDatabase, ManyToManySelectCreatesMissingTablesAndMapsFields) {
    // orders maps to the existing ORDERS_NEW. items is marked "To Be Created". a/b has an empty
    // destination name. FieldsMaps stores a field map only for orders, keyed by its source name.
    auto s = LoadText("TableSetToTableSet",
                      "SelectedItems=orders,items,a/b\r\n"
                      "TableMaps=-1;orders;orders_new|-1;items;To Be Created|-1;a/b;\r\n"
                      "FieldsMaps=orders=-1;orders_id;orders_new_id;;-1|0;orders_at;;;0\r\n");
    auto &map = dynamic_cast<TNToNItemMapOptions &>(s->ItemMapOptions());
    TSourceOptions &source = s->SourceSetOptions().SourceOptions();
    TDestOptions &dest = s->DestSetOptions().DestOptions();

    // Existing table: the stored field map applies.
    s->ConfigOne(0);
    EXPECT_EQ(source.GetItemName(), "orders");
    EXPECT_EQ(dest.GetItemName(), "orders_new");
    // Only orders_id is enabled in the stored map, and its last part "-1" makes orders_new_id a
    // key.
    EXPECT_EQ(source.SelectedColumnNames, QStringList{"orders_id"});
    EXPECT_EQ(dest.DestFieldNames, QStringList{"orders_new_id"});
    EXPECT_EQ(dest.KeyFields, QStringList{"orders_new_id"});
    EXPECT_TRUE(db.created.isEmpty());
    EXPECT_EQ(s->ConvertItem().SourceOptions, &source);
    EXPECT_TRUE(s->ConvertItem().IsMultiItem);

    // "To Be Created": a table named after the source is created and mapped in full, and its
    // indexes run after the item.
    s->ConfigOne(1);
    EXPECT_EQ(db.created, QStringList{"items->items"});
    EXPECT_EQ(dest.GetItemName(), "items");
    EXPECT_EQ(source.SelectedColumnNames, (QStringList{"items_id", "items_at"}));
    // The generated map enables both columns under their source names. It gives items_at the date
    // format "auto detect", and neither column is a key.
    EXPECT_EQ(ValueOf(map.DestColumnOptions().FieldsMaps, "items"),
              "-1;items_id;items_id;;0|-1;items_at;items_at;auto detect;0");
    s->AfterConvertOne(1);
    EXPECT_EQ(db.indexed, QStringList{"items"});
    // A second call for the same item runs no more indexes, so the index list still has one entry.
    s->AfterConvertOne(1);
    EXPECT_EQ(db.indexed.size(), 1);

    // An empty destination name takes the source name; slashes become underscores.
    s->ConfigOne(2);
    EXPECT_EQ(dest.GetItemName(), "a_b");

    // A failed creation is logged and the item goes on as an existing table.
    db.fail = true;
    // Removing "items" from the table list makes item 1 missing again. ConfigOne then tries to
    // create it, the creation throws, and the destination name stays "items".
    db.tables.removeAll("items");
    s->ConfigOne(1);
    EXPECT_EQ(dest.GetItemName(), "items");
}

TEST_F(WithDatabase, ManyToOneFlagsAndNames) {
    // All three items write to the single destination table "all".
    auto s = LoadText("TableSetToTable", "SelectedItems=orders,items,a/b\r\nDestTable=all\r\n");
    TDestOptions &dest = s->DestSetOptions().DestOptions();
    EXPECT_EQ(s->ItemCount(), 3);
    for (int i = 0; i < 3; ++i) {
        s->ConfigOne(i);
        EXPECT_TRUE(dest.NTo1Part);
        // NTo1First is true only for item 0, and NTo1Last only for item 2.
        EXPECT_EQ(dest.NTo1First, i == 0);
        EXPECT_EQ(dest.NTo1Last, i == 2);
    }
    EXPECT_EQ(s->CurrentSourceName(), "a/b");
    // The sample statement uses the scripted backquote qualification, which keeps the slash in
    // "a/b".
    EXPECT_EQ(db.sampled.last(), "select * from `shop`.`a/b`");
    s->SourceSetOptions().SourceOptions().PrepareConvert();
    // After PrepareConvert, the column list comes from the sampled column names of the last
    // configured item.
    EXPECT_EQ(s->SourceSetOptions().SourceOptions().ConvertStatement(),
              "select `a/b_id`,`a/b_at` from `shop`.`a/b`");
    // The source part is the scripted database name. The destination part joins the logon
    // description with the default schema dbo and the table "all".
    EXPECT_EQ(s->GetDescription(), "From : shop\r\nTo : DB: sa@standin, Table: dbo.all");
}

} // namespace
} // namespace velmora::test
