/*
 * Builds the target-table wizard page and binds it to the destination options through UI packages,
 * views and controllers. The page's widgets carry object names that the packages look up. The
 * views turn widget signals into change events, and the controllers fill the schema and table
 * lists from the target connection's dictionary and copy widget values to and from the options.
 * TTableDestController combines a schema and a table controller that share one schema option, and
 * T1ItemDestSetController wraps the single item's target controller made by the session factory.
 * Result windows show the written SQL file or query the target table, and the classes are
 * registered by name for the factories.
 */
#include "DestPages.h"

#include "FieldMap.h"
#include "WizardClassInit.h"
#include "db/DBDictionary.h"
#include "db/DBGlobalStore.h"
#include "db/DBHelper.h"
#include "db/DBObjectFactory.h"
#include "db/SqlExecutor.h"
#include "db/uni/UniConnection.h"
#include "formats/tablecreate/DestTableCreation.h"
#include "formats/tablecreate/TableCreator.h"
#include "formats/typemap/DBFieldTypeMap.h"
#include "session/ConvertGlobalStore.h"
#include "session/SessionObjectFactory.h"
#include "session/dest/DestSetOptions.h"
#include "session/dest/TableDestOptions.h"
#include "session/source/SourceSetOptions.h"
#include "ui/workspace/CreateTableDlg.h"
#include "ui/workspace/SqlForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringDecoder>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora {

namespace {

// The target side's dictionary while its connection is up; null otherwise.
TDBDictionary *destDictionary() {
    // Each link of the chain is checked, so callers can treat null as "no target connection" and
    // leave their lists empty.
    TDBObjectFactory *dest = DBGlobalStore::DestDBObjectFactory;
    if (!dest || !dest->Dictionary() || !dest->Connection() || !dest->Connection()->Connected())
        return nullptr;
    return dest->Dictionary();
}

// The provider name is compared case-insensitively. These database kinds get no schema choice on
// the page.
bool isFileDatabase(const TDBDictionary *dictionary) {
    const QString p = dictionary->ProviderName().toLower();
    return p == QLatin1String("access") || p == QLatin1String("sqlite") ||
           p == QLatin1String("dbf");
}

// Sets the wait cursor for its scope and restores it once; copying is deleted so the restore
// cannot happen twice.
class TWaitCursor {
public:
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor &) = delete;
    TWaitCursor &operator=(const TWaitCursor &) = delete;
};

// The object name is what the UI packages search for with Find, so renaming a widget here breaks
// their Attach. The first parameter is not used.
template <class T> T *named(QWidget *, T *widget, const char *name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Tries a case-sensitive exact match first, then Qt's fixed-string match, which ignores case.
// Example: with items "Orders" and "ORDERS", "ORDERS" finds 1 exactly and "orders" finds 0 by the
// second search; no match gives -1.
int indexOfName(const QComboBox *combo, const QString &name) {
    const int exact = combo->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    return exact >= 0 ? exact : combo->findText(name, Qt::MatchFixedString);
}

// Sets an editable combo to name: the listed entry when there is one, else the typed text.
void setComboText(QComboBox *combo, const QString &name) {
    // An empty name clears the selection and, for an editable combo, the text. For a name that is
    // not listed there is no current entry, and only an editable combo shows the name as typed
    // text.
    const int index = name.isEmpty() ? -1 : indexOfName(combo, name);
    combo->setCurrentIndex(index);
    if (index < 0 && combo->isEditable())
        combo->setEditText(name);
}

} // namespace

// Page

TSetTableDlg::TSetTableDlg(QWidget *parent) : TWizardDlg(parent) {
    // Grid rows: 0 schema, 1 table with its buttons, 2 load type and update key, 3 SQL file
    // options, 4 map label and buttons, 5 the column grid, which takes the extra height.
    setObjectName(QStringLiteral("SetTableDlg"));
    QWidget *w = WorkPanel();
    QGridLayout *g = WorkLayout();

    auto *schemaLabel = named(w, new QLabel(QStringLiteral("Schema"), w), "lblDestSchema");
    auto *schema = named(w, new QComboBox(w), "cbbDestSchema");
    g->addWidget(schemaLabel, 0, 0);
    g->addWidget(schema, 0, 1);

    auto *tableLabel = named(w, new QLabel(QStringLiteral("Table"), w), "lblDestTable");
    auto *table = named(w, new QComboBox(w), "cbbDestTable");
    table->setEditable(true);
    // NoInsert keeps a typed name out of the list, so the list holds only the catalog's tables and
    // indexOfName finds only those.
    table->setInsertPolicy(QComboBox::NoInsert);
    auto *newTable = named(w, new QToolButton(w), "btnNewTable");
    newTable->setText(QStringLiteral("New..."));
    newTable->setToolTip(QStringLiteral("Create New Table"));
    auto *refresh = named(w, new QToolButton(w), "btnRefreshTables");
    refresh->setText(QStringLiteral("Refresh"));
    refresh->setToolTip(QStringLiteral("Refresh Tables"));
    auto *tableButtons = new QHBoxLayout;
    tableButtons->addWidget(newTable);
    tableButtons->addWidget(refresh);
    tableButtons->addStretch(1);
    g->addWidget(tableLabel, 1, 0);
    g->addWidget(table, 1, 1);
    g->addLayout(tableButtons, 1, 2, 1, 2);

    auto *loadLabel = named(w, new QLabel(QStringLiteral("Load Type"), w), "lblLoadType");
    auto *loadType = named(w, new QComboBox(w), "cbbLoadType");
    // LoadOptions falls back to index 0, Append, for an empty or unknown write mode. ShowUpdateKey
    // and CheckInput compare against these texts.
    loadType->addItems({QStringLiteral("Append"), QStringLiteral("Replace"),
                        QStringLiteral("Update"), QStringLiteral("Upsert")});
    auto *keyLabel = named(w, new QLabel(QStringLiteral("Update Key"), w), "lblUpdateKey");
    auto *key = named(w, new QComboBox(w), "cbbUpdateKey");
    key->setEditable(true);
    key->setInsertPolicy(QComboBox::NoInsert);
    g->addWidget(loadLabel, 2, 0);
    g->addWidget(loadType, 2, 1);
    g->addWidget(keyLabel, 2, 2);
    g->addWidget(key, 2, 3);

    auto *saveToSql =
        named(w, new QCheckBox(QStringLiteral("Save To SQL File"), w), "chkSaveToSql");
    m_sqlFile = named(w, new QLineEdit(w), "edtSqlFile");
    auto *chooseFile = named(w, new QToolButton(w), "btnSqlFile");
    chooseFile->setText(QStringLiteral("..."));
    auto *fileRow = new QHBoxLayout;
    fileRow->setSpacing(2);
    fileRow->addWidget(m_sqlFile, 1);
    fileRow->addWidget(chooseFile);
    auto *encodingLabel = named(w, new QLabel(QStringLiteral("Encoding"), w), "lblEncoding");
    auto *encoding = named(w, new QComboBox(w), "cbbEncoding");
    // The options store the chosen text. LoadOptions falls back to index 0 for an unknown
    // encoding.
    encoding->addItems({QStringLiteral("ANSI"), QStringLiteral("UTF-8"),
                        QStringLiteral("UTF-8 + BOM"), QStringLiteral("Unicode")});
    g->addWidget(saveToSql, 3, 0);
    g->addLayout(fileRow, 3, 1);
    g->addWidget(encodingLabel, 3, 2);
    g->addWidget(encoding, 3, 3);
    // The file edit and its button go together.
    connect(saveToSql, &QCheckBox::toggled, chooseFile, &QWidget::setEnabled);
    // The checkbox starts unchecked, so the button starts disabled to match. The edit and the
    // encoding combo follow through TDestTableView::EnableSqlFile.
    chooseFile->setEnabled(false);
    connect(chooseFile, &QToolButton::clicked, this, [this] { ChooseSqlFile(); });

    auto *mapLabel = named(w, new QLabel(QStringLiteral("Columns Map"), w), "lblFieldMap");
    auto *selectAll = named(w, new QPushButton(QStringLiteral("Select All"), w), "btnSelectAll");
    auto *selectNone = named(w, new QPushButton(QStringLiteral("Select None"), w), "btnSelectNone");
    auto *mapButtons = new QHBoxLayout;
    mapButtons->addStretch(1);
    mapButtons->addWidget(selectAll);
    mapButtons->addWidget(selectNone);
    g->addWidget(mapLabel, 4, 0, 1, 2);
    g->addLayout(mapButtons, 4, 2, 1, 2);

    auto *grid = named(w, new QTableWidget(0, 5, w), "grdFields");
    grid->setHorizontalHeaderLabels(
        {QStringLiteral("Include"), QStringLiteral("File Column"), QStringLiteral("Table Field"),
         QStringLiteral("Date/Number Format"), QStringLiteral("NULLIF")});
    g->addWidget(grid, 5, 0, 1, 4);
    g->setRowStretch(5, 1);
    g->setColumnStretch(1, 3);
    g->setColumnStretch(3, 2);
    // Long entries (key columns, table names) must not widen the page beyond its size.
    for (QComboBox *combo : w->findChildren<QComboBox *>()) {
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(6);
    }
}

void TSetTableDlg::ChooseSqlFile() {
    // Starts from the current text, and a cancelled dialog changes nothing. A name without a
    // suffix gets ".sql", so "out" becomes "out.sql" while "out.txt" stays.
    QString name = QFileDialog::getSaveFileName(this, QString(), m_sqlFile->text(),
                                                QStringLiteral("SQL files (*.sql)"));
    if (name.isEmpty())
        return;
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".sql");
    m_sqlFile->setText(name);
}

// Packages

void TDestSchemaUIPackage::Attach(QWidget *form) {
    m_form = form;
    // Find looks the widgets up by the names TSetTableDlg gave them.
    m_label = Find<QLabel>(form, QStringLiteral("lblDestSchema"));
    m_combo = Find<QComboBox>(form, QStringLiteral("cbbDestSchema"));
}

void TDestTableUIPackage::Attach(QWidget *form) {
    m_form = form;
    // These are public fields because the table controller and its view reach them directly.
    Table = Find<QComboBox>(form, QStringLiteral("cbbDestTable"));
    NewTable = Find<QAbstractButton>(form, QStringLiteral("btnNewTable"));
    RefreshTables = Find<QAbstractButton>(form, QStringLiteral("btnRefreshTables"));
    LoadType = Find<QComboBox>(form, QStringLiteral("cbbLoadType"));
    UpdateKeyLabel = Find<QLabel>(form, QStringLiteral("lblUpdateKey"));
    UpdateKey = Find<QComboBox>(form, QStringLiteral("cbbUpdateKey"));
    SaveToSql = Find<QCheckBox>(form, QStringLiteral("chkSaveToSql"));
    SqlFile = Find<QLineEdit>(form, QStringLiteral("edtSqlFile"));
    Encoding = Find<QComboBox>(form, QStringLiteral("cbbEncoding"));
}

TTableDestUIPackage::TTableDestUIPackage()
    : m_schema(std::make_unique<TDestSchemaUIPackage>()),
      m_table(std::make_unique<TDestTableUIPackage>()) {}

TTableDestUIPackage::~TTableDestUIPackage() = default;

// Both sub-packages attach to the same form, each finding its own widgets.
void TTableDestUIPackage::Attach(QWidget *form) {
    m_form = form;
    m_schema->Attach(form);
    m_table->Attach(form);
}

// Views

TDestSchemaView::TDestSchemaView(TDestSchemaUIPackage &package) : m_package(package) {
    RegisterEvent(package.Combo(), &QComboBox::currentIndexChanged, QStringLiteral("OnChange"),
                  [this] { DoChange(); });
}

TDestTableView::TDestTableView(TDestTableUIPackage &package) : m_package(package) {
    // The table combo's own event is registered by TDestTableController::InitUI, because its
    // handler needs the controller.
    RegisterEvent(package.UpdateKey, &QComboBox::currentTextChanged, QStringLiteral("OnChange"),
                  [this] { DoChange(); });
    RegisterEvent(package.LoadType, &QComboBox::currentIndexChanged, QStringLiteral("OnChange"),
                  [this] {
                      ShowUpdateKey();
                      DoChange();
                  });
    RegisterEvent(package.SaveToSql, &QCheckBox::toggled, QStringLiteral("OnClick"), [this] {
        EnableSqlFile();
        DoChange();
    });
    RegisterEvent(package.SqlFile, &QLineEdit::textChanged, QStringLiteral("OnChange"),
                  [this] { DoChange(); });
    RegisterEvent(package.Encoding, &QComboBox::currentIndexChanged, QStringLiteral("OnChange"),
                  [this] { DoChange(); });
    // Visibility and enablement are set to match the widgets' starting values before any options
    // are loaded.
    ShowUpdateKey();
    EnableSqlFile();
}

void TDestTableView::ShowUpdateKey() {
    const QString mode = m_package.LoadType->currentText();
    // Only the Update and Upsert modes need a key column; the label is hidden along with the
    // combo.
    const bool visible = mode == QLatin1String("Update") || mode == QLatin1String("Upsert");
    m_package.UpdateKey->setVisible(visible);
    m_package.UpdateKeyLabel->setVisible(visible);
}

void TDestTableView::EnableSqlFile() {
    const bool on = m_package.SaveToSql->isChecked();
    m_package.SqlFile->setEnabled(on);
    m_package.Encoding->setEnabled(on);
}

// Checks run top to bottom and stop at the first failure, pointing at that widget. The update key
// is required only for Update or Upsert, and the file name only when saving to SQL.
bool TDestTableView::CheckInput() {
    if (m_package.Table->currentText().trimmed().isEmpty()) {
        Inform(QStringLiteral("select table name"), m_package.Table);
        return false;
    }
    const QString mode = m_package.LoadType->currentText();
    if (m_package.LoadType->currentIndex() < 0 || mode.isEmpty()) {
        Inform(QStringLiteral("select load type"), m_package.LoadType);
        return false;
    }
    if ((mode == QLatin1String("Update") || mode == QLatin1String("Upsert")) &&
        m_package.UpdateKey->currentText().trimmed().isEmpty()) {
        Inform(QStringLiteral("select update key"), m_package.UpdateKey);
        return false;
    }
    if (m_package.SaveToSql->isChecked() && m_package.SqlFile->text().trimmed().isEmpty()) {
        Inform(QStringLiteral("enter SQL file name"), m_package.SqlFile);
        return false;
    }
    return true;
}

// Schema

TDestSchemaOptions &TDestSchemaController::Schema() const {
    // The static_cast relies on SetOptions having been given a TDestSchemaOptions, as
    // TTableDestController::SetOptions does.
    return *static_cast<TDestSchemaOptions *>(m_options);
}

QString TDestSchemaController::SchemaName() const {
    return Schema().SchemaName;
}

void TDestSchemaController::InitUI() {
    // A package of the wrong kind throws, naming the class actually given.
    auto *package = dynamic_cast<TDestSchemaUIPackage *>(m_package);
    if (!package)
        throw TRttiUtil::CastError(QStringLiteral("TUIPackage"),
                                   QStringLiteral("TDestSchemaUIPackage"),
                                   m_package ? m_package->ClassName() : QString());
    SetView(std::make_unique<TDestSchemaView>(*package));
    // The view is muted while the options are loaded and saved back. The save stores any fallback
    // schema the load picked.
    TMutedView muted(View());
    LoadOptions();
    SaveOptions();
}

void TDestSchemaController::LoadOptions() {
    TDestSchemaUIPackage &package = SchemaView()->Package();
    QComboBox *combo = package.Combo();
    // The list is cleared first, so a missing connection leaves it empty, which SaveOptions treats
    // as "keep the stored name".
    combo->clear();
    TDBDictionary *dictionary = destDictionary();
    if (!dictionary)
        return;
    // File-database kinds hide the schema choice, and their list stays empty.
    const bool visible = !isFileDatabase(dictionary);
    combo->setVisible(visible);
    package.Label()->setVisible(visible);
    if (!visible)
        return;
    combo->addItems(dictionary->GetSchemas());
    // Example: a stored "sales" that is not in ["dbo", "hr"] gives -1, so index 0 is chosen and
    // SchemaName becomes "dbo". An empty stored name is replaced by the dictionary's default
    // schema first.
    QString wanted = Schema().SchemaName;
    if (wanted.isEmpty())
        wanted = dictionary->GetDefaultSchema();
    const int index = indexOfName(combo, wanted);
    combo->setCurrentIndex(index >= 0 ? index : (combo->count() > 0 ? 0 : -1));
    // A schema that is gone falls back to the first one, which the table list then uses.
    if (combo->count() > 0)
        Schema().SchemaName = combo->currentText();
}

void TDestSchemaController::SaveOptions() {
    // Without a listed schema (not connected, a database kind without schemas) the stored
    // name stays.
    QComboBox *combo = SchemaView()->Package().Combo();
    if (combo->count() > 0)
        Schema().SchemaName = combo->currentText();
}

// Table

TDestTableOptions &TDestTableController::Table() const {
    // The static_cast relies on TDestTableOptions having been bound, as
    // TTableDestController::SetOptions does.
    return *static_cast<TDestTableOptions *>(m_options);
}

void TDestTableController::InitUI() {
    auto *package = dynamic_cast<TDestTableUIPackage *>(m_package);
    if (!package)
        throw TRttiUtil::CastError(QStringLiteral("TUIPackage"),
                                   QStringLiteral("TDestTableUIPackage"),
                                   m_package ? m_package->ClassName() : QString());
    auto view = std::make_unique<TDestTableView>(*package);
    TDestTableView *v = view.get();
    // A table change refills the update keys before notifying, so listeners see the keys of the
    // new table.
    v->RegisterEvent(package->Table, &QComboBox::currentTextChanged, QStringLiteral("OnChange"),
                     [this, v] {
                         TableChanged();
                         v->DoChange();
                     });
    v->RegisterEvent(package->RefreshTables, &QAbstractButton::clicked, QStringLiteral("OnClick"),
                     [this] { RefreshTables(); });
    v->RegisterEvent(package->NewTable, &QAbstractButton::clicked, QStringLiteral("OnClick"),
                     [this] { NewTable(); });
    SetView(std::move(view));
    TMutedView muted(View());
    LoadOptions();
    SaveOptions();
}

void TDestTableController::FillTables() {
    // Muted so that clearing and refilling fire no table change. The user's text, listed or typed,
    // is put back afterward.
    TMutedView muted(View());
    QComboBox *combo = TableView()->Package().Table;
    const QString text = combo->currentText();
    combo->clear();
    if (TDBDictionary *dictionary = destDictionary()) {
        // The wait cursor covers only the dictionary query.
        TWaitCursor wait;
        combo->addItems(dictionary->GetTables(SchemaName()));
    }
    setComboText(combo, text);
}

// The keys are rebuilt from scratch and left unchosen; LoadOptions sets the stored key after this
// call.
void TDestTableController::FillUpdateKeys() {
    TMutedView muted(View());
    TDestTableUIPackage &package = TableView()->Package();
    QComboBox *keys = package.UpdateKey;
    keys->clear();
    const QString table = package.Table->currentText().trimmed();
    TDBDictionary *dictionary = destDictionary();
    // Only a listed table is asked about, so typing a name does not query every prefix.
    if (dictionary && !table.isEmpty() && indexOfName(package.Table, table) >= 0) {
        // The listed spelling, not the typed one, is passed to the dictionary.
        const QString name = package.Table->itemText(indexOfName(package.Table, table));
        // Unique key columns come first, then the remaining columns, skipping case-insensitive
        // repeats. Example: keys ["ID"] and fields ["id", "Name"] give ["ID", "Name"].
        QStringList entries = dictionary->GetUniqueKeyColumns(SchemaName(), name);
        for (const QString &column : dictionary->GetFieldNames(SchemaName(), name))
            if (!entries.contains(column, Qt::CaseInsensitive))
                entries.append(column);
        keys->addItems(entries);
    }
    keys->setCurrentIndex(-1);
    keys->setEditText(QString());
}

void TDestTableController::TableChanged() {
    FillUpdateKeys();
}

bool TDestTableController::SelectTable(const QString &name) {
    QComboBox *combo = TableView()->Package().Table;
    // Returns false for an empty or unlisted name, and when that entry is already current, so
    // callers notify only on a real change. The entry is selected while muted, and TableChanged is
    // then called directly.
    const int index = name.trimmed().isEmpty() ? -1 : indexOfName(combo, name.trimmed());
    if (index < 0 || combo->itemText(index) == combo->currentText())
        return false;
    {
        TMutedView muted(View());
        combo->setCurrentIndex(index);
    }
    TableChanged();
    return true;
}

void TDestTableController::RefreshTables() {
    FillTables();
    // The table's columns may have changed: the options re-read them through the report.
    TableView()->DoChange();
}

namespace {

// The columns of a source that has no table to copy (a query): its sampled names, each of the
// creator's default type; an empty name becomes "Field_" + its position, a repeated one gets
// "_2", "_3", ...
TNameValueList rawColumns(const QStringList &names, const QString &type) {
    TNameValueList columns;
    // Example: ["", "A", "A"] gives "Field_0", "A", "A_2"; a later "A_2" would become "A_2_2".
    for (int i = 0; i < names.size(); ++i) {
        QString name =
            names[i].isEmpty() ? QStringLiteral("Field_") + QString::number(i) : names[i];
        if (columns.Contains(name)) {
            int n = 2;
            while (columns.Contains(name + QLatin1Char('_') + QString::number(n)))
                ++n;
            name += QLatin1Char('_') + QString::number(n);
        }
        columns.Append(name, type);
    }
    return columns;
}

} // namespace

void TDestTableController::NewTable() {
    TDestTableView *view = TableView();
    TSourceOptions *source = m_sourceSet ? &m_sourceSet->SourceOptions() : nullptr;
    TDBObjectFactory *from = DBGlobalStore::SourceDBObjectFactory;
    TDBObjectFactory *to = DBGlobalStore::DestDBObjectFactory;
    TDBDictionary *dictionary = destDictionary();
    // Only a source of kind "Table" has a structure to copy; any other source supplies its sampled
    // column names.
    const bool table = source && source->SourceKind() == QLatin1String("Table");
    // A non-null dictionary implies DestDBObjectFactory is set, so to can be dereferenced here.
    // The same message covers a missing target connection or executor.
    if (!source || !dictionary || !to->Executor() ||
        (table && (source->TableName().trimmed().isEmpty() || !from || !from->Dictionary()))) {
        view->Tell(QStringLiteral("Choose a source table first: the new table takes its columns."),
                   view->Package().NewTable);
        return;
    }
    QString created;
    try {
        // The creator is picked from the TableCreator family by the target's database type name.
        auto creator = TDBObjectFactory::CreateFamilyObject<TTableCreator>(
            to->DBTypeName(), QStringLiteral("TableCreator"), QStringLiteral("TTableCreator"));
        creator->SetExecutor(to->Executor());
        TCreateTableDlg dialog(view->Package().Table->window());
        dialog.SetCreator(creator.get());
        dialog.SetDictionary(dictionary);
        if (table) {
            // The source table's structure as the target takes it, under the same name.
            TTableInfoMapper mapper(from->Dictionary());
            mapper.SetDestServerVersion(
                TDBFieldTypeMap::ParseServerVersion(to->Connection()->ServerVersionFull()));
            const QString name = source->TableName().trimmed();
            const auto info = mapper.Map(from->DBTypeName(), source->SchemaName(), name,
                                         to->DBTypeName(), SchemaName(), name);
            dialog.LoadTableInfo(*info);
        } else {
            // A non-table source has no table to copy, so its sampled names become columns of the
            // creator's default type, and the table is named after the source item.
            dialog.SetColumns(rawColumns(source->AllColumnNames, creator->DefaultFieldType()));
            dialog.LoadColumnList();
            dialog.SetSchema(SchemaName());
            dialog.SetTableName(source->GetItemName());
        }
        dialog.exec();
        // A dialog closed without creating a table returns without touching the list.
        if (!dialog.Created())
            return;
        created = dialog.GetTableName();
    } catch (const std::exception &e) {
        view->Tell(exceptionMessage(e), view->Package().NewTable);
        return;
    }
    // The list is refilled so the new table is listed. If SelectTable declines, the name is set as
    // text and the keys are refreshed directly.
    FillTables();
    if (!SelectTable(created)) {
        TMutedView muted(View());
        setComboText(view->Package().Table, created);
        TableChanged();
    }
    view->DoChange();
}

void TDestTableController::LoadOptions() {
    TDestTableUIPackage &package = TableView()->Package();
    // Tables are listed before the stored name is set, so the name selects a listed entry when it
    // can. FillUpdateKeys clears the key, which is why the stored key is set after it.
    FillTables();
    setComboText(package.Table, Table().TableName);
    FillUpdateKeys();
    // An empty write mode means Append, and an unknown one also ends at index 0.
    const int mode = package.LoadType->findText(
        Table().WriteMode.isEmpty() ? QStringLiteral("Append") : Table().WriteMode);
    package.LoadType->setCurrentIndex(mode >= 0 ? mode : 0);
    setComboText(package.UpdateKey, Table().UpdateKey);
    package.SaveToSql->setChecked(Table().SaveToSql);
    package.SqlFile->setText(Table().SqlFileName);
    const int encoding = package.Encoding->findText(Table().SqlFileEncoding);
    package.Encoding->setCurrentIndex(encoding >= 0 ? encoding : 0);
    // These are called directly rather than left to the load type and checkbox handlers.
    TableView()->ShowUpdateKey();
    TableView()->EnableSqlFile();
}

QString TDestTableController::SchemaName() const {
    // The shared schema options win when they are bound, so the table follows the schema combo.
    return m_schemaOptions ? m_schemaOptions->SchemaName : Table().SchemaName;
}

// Text values are trimmed, and the schema is copied in, so the table options carry the schema they
// were chosen under.
void TDestTableController::SaveOptions() {
    TDestTableUIPackage &package = TableView()->Package();
    Table().SchemaName = SchemaName();
    Table().TableName = package.Table->currentText().trimmed();
    Table().WriteMode = package.LoadType->currentText();
    Table().UpdateKey = package.UpdateKey->currentText().trimmed();
    Table().SaveToSql = package.SaveToSql->isChecked();
    Table().SqlFileName = package.SqlFile->text().trimmed();
    Table().SqlFileEncoding = package.Encoding->currentText();
}

// One destination table

TTableDestController::TTableDestController() {
    // The schema controller is added before the table controller, so it comes first among the
    // sub-controllers.
    auto schema = std::make_unique<TDestSchemaController>();
    auto table = std::make_unique<TDestTableController>();
    m_schema = schema.get();
    m_table = table.get();
    AddSubController(std::move(schema));
    AddSubController(std::move(table));
    // A change of the schema combo refreshes the table list.
    m_schema->OnChange = [this] { SchemaChanged(); };
}

TTableDestOptions &TTableDestController::Dest() const {
    return *static_cast<TTableDestOptions *>(m_options);
}

void TTableDestController::SetOptions(TDataConvertModel *options) {
    // Options that are not TTableDestOptions throw, naming the class given.
    auto *dest = dynamic_cast<TTableDestOptions *>(options);
    if (!dest)
        throw TRttiUtil::CastError(QStringLiteral("TDataConvertModel"),
                                   QStringLiteral("TTableDestOptions"),
                                   options ? options->ClassName() : QString());
    TDataConvertController::SetOptions(options);
    m_schema->SetOptions(&dest->SchemaOptions());
    m_table->SetOptions(&dest->TableOptions());
    // The table controller reads the schema options it shares with the schema controller through
    // SchemaName.
    m_table->SetSchemaOptions(&dest->SchemaOptions());
}

void TTableDestController::SetSourceSetOptions(TSourceSetOptions *sourceSet) {
    m_sourceSet = sourceSet;
    m_table->SetSourceSetOptions(sourceSet);
}

// The schema goes first: its InitUI loads the list and settles SchemaName. That name is pushed
// into the destination options and then used when the table controller fills its list.
void TTableDestController::InitUIForSubControllers() {
    auto *package = dynamic_cast<TTableDestUIPackage *>(m_package);
    if (!package)
        throw TRttiUtil::CastError(QStringLiteral("TUIPackage"),
                                   QStringLiteral("TTableDestUIPackage"),
                                   m_package ? m_package->ClassName() : QString());
    m_schema->SetUIPackage(&package->SchemaPart());
    Dest().SetSchemaName(m_schema->SchemaName());
    m_table->SetUIPackage(&package->TablePart());
}

// Keys are refilled after the tables, since they depend on the selected table; one DoChange
// reports both.
void TTableDestController::SchemaChanged() {
    Dest().SetSchemaName(m_schema->SchemaName());
    m_table->FillTables();
    m_table->FillUpdateKeys();
    m_table->TableView()->DoChange();
}

void TTableDestController::SourceChanged() {
    // Before the view exists there are no combos to change. The target table follows the source
    // item's name only when a table of that name is listed.
    if (!m_sourceSet || !m_table->View())
        return;
    if (m_table->SelectTable(m_sourceSet->SourceOptions().GetItemName()))
        m_table->TableView()->DoChange();
}

void TTableDestController::ViewResult() {
    TTableDestOptions &dest = Dest();
    QWidget *parent = m_package ? m_package->Form() : nullptr;
    // With SQL file output, the written file is shown instead of querying the database.
    if (dest.WritesToSqlFile()) {
        TFileViewDlg viewer(dest.TableOptions().SqlFileName, QApplication::activeWindow());
        viewer.exec();
        return;
    }
    TDBDictionary *dictionary = destDictionary();
    if (!dictionary)
        throw EVelmora(QStringLiteral("The target database is not connected."));
    // The names are the catalog's (the table list), quoted exactly as listed.
    const QString statement =
        QStringLiteral("select * from ") +
        dictionary->Helper()->GetExactQualifiedName(dest.SchemaOptions().SchemaName,
                                                    dest.TableOptions().TableName.trimmed());
    // The parent is the active window when there is one, else the package's form (null when there
    // is no package).
    TSqlWindowDlg window(statement,
                         QApplication::activeWindow() ? QApplication::activeWindow() : parent);
    window.exec();
}

// The destination set of one item

void T1ItemDestSetController::SetOptions(TDataConvertModel *options) {
    // Options that are not TDestSetOptions throw, naming the class given.
    auto *destSet = dynamic_cast<TDestSetOptions *>(options);
    if (!destSet)
        throw TRttiUtil::CastError(QStringLiteral("TDataConvertModel"),
                                   QStringLiteral("TDestSetOptions"),
                                   options ? options->ClassName() : QString());
    TDataConvertController::SetOptions(options);
    // The item controller is made only on the first call, from the item type, through the factory
    // in the global store. Later calls rebind the existing controller to the new options.
    if (SubControllers().empty()) {
        auto *factory =
            dynamic_cast<TConvertSessionObjectFactory *>(ConvertGlobalStore::SessionObjectFactory);
        if (!factory)
            throw EVelmora(QStringLiteral("No session object factory."));
        std::unique_ptr<TObject> made = factory->NewDestController(destSet->ItemType());
        auto *controller = dynamic_cast<TDataConvertController *>(made.get());
        if (!controller)
            throw TRttiUtil::CastError(QStringLiteral("TObject"),
                                       QStringLiteral("TDataConvertController"),
                                       made ? made->ClassName() : QString());
        // Ownership moves from made to the sub-controller list only after the cast has succeeded;
        // a failed cast leaves made to delete the object.
        made.release();
        AddSubController(std::unique_ptr<TDataConvertController>(controller));
    }
    DestController()->SetOptions(&destSet->DestOptions());
    // The source set is passed on only if it was set earlier. When SetSourceSetOptions comes
    // later, as in the wizard's Build, it forwards the set itself.
    if (m_sourceSet)
        DestController()->SetSourceSetOptions(m_sourceSet);
}

TDataConvertController *T1ItemDestSetController::DestController() const {
    // The single sub-controller is the item's target controller. It is null until SetOptions makes
    // it, and each method below then does nothing.
    return SubControllers().empty() ? nullptr : SubControllers().front().get();
}

void T1ItemDestSetController::SetSourceSetOptions(TSourceSetOptions *sourceSet) {
    m_sourceSet = sourceSet;
    if (DestController())
        DestController()->SetSourceSetOptions(sourceSet);
}

void T1ItemDestSetController::InitUIForSubControllers() {
    // The item's controller is given this controller's own package.
    if (DestController())
        DestController()->SetUIPackage(m_package);
}

void T1ItemDestSetController::SourceChanged() {
    if (DestController())
        DestController()->SourceChanged();
}

void T1ItemDestSetController::ViewResult() {
    if (DestController())
        DestController()->ViewResult();
}

// Result windows

TFileViewDlg::TFileViewDlg(const QString &fileName, QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FileViewDlg"));
    setWindowTitle(QStringLiteral("File"));
    resize(640, 480);
    QFile file(fileName);
    // A file that cannot be opened throws with Qt's error text.
    if (!file.open(QIODevice::ReadOnly))
        throw EVelmora(QStringLiteral("Cannot open ") + fileName + QStringLiteral(": ") +
                       file.errorString());
    const QByteArray data = file.readAll();
    QString text;
    // A byte order mark selects the decoding. Without one the data is read as UTF-8, and a
    // decoding error falls back to the local 8-bit encoding.
    if (const auto bom = QStringConverter::encodingForData(data)) {
        QStringDecoder decoder(*bom);
        text = decoder(data);
    } else {
        QStringDecoder utf8(QStringConverter::Utf8);
        text = utf8(data);
        if (utf8.hasError())
            text = QString::fromLocal8Bit(data);
    }
    auto *layout = new QVBoxLayout(this);
    auto *memo = new QPlainTextEdit(this);
    memo->setObjectName(QStringLiteral("memFile"));
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setPlainText(text);
    layout->addWidget(memo);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

TSqlWindowDlg::TSqlWindowDlg(const QString &statement, QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SqlWindowDlg"));
    setWindowTitle(QStringLiteral("Target: ") + statement);
    resize(760, 520);
    auto *layout = new QVBoxLayout(this);
    // The form works on the target connection. The statement runs as soon as the window is built,
    // before exec shows it.
    auto *form = new TSqlForm(DBGlobalStore::DestDBObjectFactory, this);
    layout->addWidget(form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    form->SetSqlText(statement);
    form->RunNow();
}

// Registration

void RegisterDestPageClasses() {
    // These are the names the factories create the classes by. RegisterFieldMapClasses adds the
    // field map's classes together with the page classes.
    RegisterWizardPage<TSetTableDlg>("SetTableDlg");
    RegisterWizardPart<TTableDestUIPackage>("TableDestUIPackage");
    RegisterWizardPart<TTableDestController>("TableDestController");
    RegisterWizardPart<T1ItemDestSetController>("1ItemDestSetController");
    RegisterFieldMapClasses();
}

} // namespace velmora
