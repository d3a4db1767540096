#include "SessionTestSupport.h"

#include "session/dest/ConvertMiscOptions.h"
#include "session/dest/DestSetOptions.h"
#include "session/dest/TableDestOptions.h"
#include "session/map/NToNItemMapOptions.h"
#include "session/source/ConvertRowsSelectOptions.h"
#include "session/source/QuerySourceOptions.h"
#include "session/source/SourceSetOptions.h"
#include "session/source/TableSourceOptions.h"

#include <QFile>

namespace velmora::test {

// Builds the sessions and file helpers that the session tests share. Factory keeps one factory for
// the whole process, NewSession creates an empty session for a convert type code, and
// FilledSession fills each options object the chosen type has. FilledSession picks its branches
// with dynamic_cast, so one function serves single-table, query and set sessions. ReadText,
// WriteText and KeysOf give raw UTF-8 text, raw byte writes and the key names of a section, used
// for checks against golden files and hand-written files.
TTessaroSessionObjectFactory &Factory() {
    // Function-local static: created on the first call and shared by every test in the process.
    static TTessaroSessionObjectFactory factory;
    return factory;
}

std::unique_ptr<TConvertSession> NewSession(const QString &convertType) {
    // FromCode turns a code such as "TableToTable" into the type options the factory needs.
    return Factory().NewSession(TConvertTypeOptions::FromCode(convertType));
}

namespace {

void fillColumns(TSourceOptions &source) {
    // Selected indexes 1 and 2 pair with the names "b" and "c".
    source.SelectedColumnIndexes = {1, 2};
    source.SelectedColumnNames = {QStringLiteral("b"), QStringLiteral("c")};
    source.MapColumns = true;
}

void fillTableDest(TDestOptions &options) {
    // A reference dynamic_cast throws std::bad_cast if this is not a table dest; FilledSession
    // calls this only when the dest set is not a TNItemDestSetOptions.
    auto &dest = dynamic_cast<TTableDestOptions &>(options);
    dest.SetSchemaName(QStringLiteral("dbo"));
    dest.TableOptions().TableName = QStringLiteral("orders copy");
    dest.TableOptions().WriteMode = QStringLiteral("Upsert");
    dest.TableOptions().UpdateKey = QStringLiteral("id");
    dest.TableOptions().SaveToSql = true;
    dest.TableOptions().SqlFileName = QStringLiteral("/tmp/out.sql");
    dest.TableOptions().SqlFileEncoding = QStringLiteral("UTF-8");
    // Two fields: the first has only the second argument set, the second only the third.
    dest.AddFieldFromFile(QStringLiteral("b"), QStringLiteral("yyyy-mm-dd"), QString());
    dest.AddFieldFromFile(QStringLiteral("c"), QString(), QStringLiteral("N/A"));
}

} // namespace

// Each cast below is tried on its own, so a session gets every block that its type matches; the
// values are the ones the file tests check, such as "shop", "dbo" and 7.
std::unique_ptr<TConvertSession> FilledSession(const QString &convertType) {
    auto session = NewSession(convertType);
    TSourceOptions &source = session->SourceSetOptions().SourceOptions();
    if (auto *table = dynamic_cast<TTableSourceOptions *>(&source)) {
        table->SetSchemaName(QStringLiteral("shop"));
        table->SchemaOptions().ShowViews = true;
        table->SetItemName(QStringLiteral("orders"));
    }
    if (auto *query = dynamic_cast<TQuerySourceOptions *>(&source))
        query->SetSql(QStringLiteral("select a,\r\n b from t where x = 'y z';"));
    // A set session keeps its schema and chosen items in the choice options; the item names
    // include a blank and a slash.
    if (auto *set = dynamic_cast<TNItemSourceSetOptions *>(&session->SourceSetOptions())) {
        auto &choice = dynamic_cast<TSchemaChoiceOptions &>(set->ChoiceOptions());
        choice.SchemaOptions().SchemaName = QStringLiteral("shop");
        choice.SchemaOptions().ShowViews = true;
        choice.SetChosenItems(
            {QStringLiteral("orders"), QStringLiteral("order items"), QStringLiteral("a/b")});
    }
    fillColumns(source);

    // Set dests take their schema and import type on the contain options; any other dest gets the
    // full table dest through fillTableDest.
    if (auto *destSet = dynamic_cast<TNItemDestSetOptions *>(&session->DestSetOptions())) {
        auto &contain = dynamic_cast<TSchemaContainOptions &>(destSet->ContainOptions());
        contain.SchemaOptions().SchemaName = QStringLiteral("dbo");
        contain.BatchOptions().ImportType = QStringLiteral("Struct Only");
    } else {
        fillTableDest(session->DestSetOptions().DestOptions());
    }

    if (auto *map = dynamic_cast<TNToNItemMapOptions *>(&session->ItemMapOptions())) {
        // Three map rows, one for each chosen item name set above.
        map->Items() = {{true, QStringLiteral("orders"), QStringLiteral("orders_new")},
                        {true, QStringLiteral("order items"), QStringLiteral("To Be Created")},
                        {true, QStringLiteral("a/b"), QStringLiteral("a_b")}};
        map->DestColumnOptions().FieldsMaps = {
            {QStringLiteral("orders"), QStringLiteral("-1;id;id;;-1|0;note;;;0")},
            {QStringLiteral("order items"), QStringLiteral("-1;d;d;yyyy-mm-dd;0")}};
    }

    // Row and misc values are set for every convert type; ErrorsToAllow 7 differs from the 50 the
    // damaged-file tests expect after loading.
    session->RowsSelectOptions().LoadRowsType = QStringLiteral("Part");
    session->RowsSelectOptions().LoadRows = 1000;
    session->RowsSelectOptions().SkipRows = 5;
    session->MiscOptions().ErrorsToAllow = 7;
    session->MiscOptions().LogFile = QStringLiteral("/var/log/velmora run.log");
    return session;
}

QString ReadText(const QString &path) {
    QFile file(path);
    // A file that cannot be opened gives an empty string instead of an error.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

void WriteText(const QString &path, const QByteArray &content) {
    QFile file(path);
    // The bytes go out as given, with no line-end conversion; if the file cannot be opened,
    // nothing is written.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
}

QStringList KeysOf(const QString &path, const QString &section) {
    // Only the key names, in file order, which is what the key-order checks compare.
    return TIniFile(path).ReadSection(section);
}

} // namespace velmora::test
