/*
 * Builds the wizard's source pages, one that picks a table and one that takes a query, each with a
 * capped preview grid. UI packages find a page's controls by object name. Views check input and
 * raise change events. Controllers bind session options to those views. SetOptions binds options
 * down the controller tree, InitUI creates each view on its attached package, and
 * SaveOptions/LoadOptions copy values between controls and options. A control change climbs back
 * up through OnChange and NotifyChange, and each level refreshes what depends on it, such as the
 * table list after a schema change or the preview grid after Show Data.
 */
#include "SourcePages.h"
#include "ui/workspace/SqlEditor.h"

#include "WizardClassInit.h"
#include "db/DBDictionary.h"
#include "db/DBGlobalStore.h"
#include "db/DBObjectFactory.h"
#include "db/mysql/MysqlProviderConnection.h"
#include "db/uni/UniConnection.h"
#include "session/ConvertGlobalStore.h"
#include "session/ConvertTypeOptions.h"
#include "session/DBSessionDataAccess.h"
#include "session/SessionObjectFactory.h"
#include "session/source/QuerySourceOptions.h"
#include "session/source/SourceSetOptions.h"
#include "session/source/TableSourceOptions.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>

namespace velmora {

namespace {

// Throws EVelmora when no convert type is being edited or its source type is empty, so callers
// never go on with an empty source type.
QString currentSourceType() {
    const TConvertTypeOptions *type = ConvertGlobalStore::CurrentConvertType;
    if (!type || type->SourceType.isEmpty())
        throw EVelmora(QStringLiteral("No convert type is being edited."));
    return type->SourceType;
}

// Returns null when no source factory is set; callers then leave the schema list empty instead of
// failing.
TDBDictionary *sourceDictionary() {
    TDBObjectFactory *factory = DBGlobalStore::SourceDBObjectFactory;
    return factory ? factory->Dictionary() : nullptr;
}

// Databases of a single file have no schemas to choose from.
bool isFileDatabase(const QString &providerName) {
    // The provider name is lowercased before comparing, so "SQLite" and "SQLITE" both count as
    // file databases.
    const QString p = providerName.toLower();
    return p == QLatin1String("access") || p == QLatin1String("sqlite") ||
           p == QLatin1String("dbf");
}

// The views' information box, for messages of the controllers.
struct TInformer : TDataConvertView {
    using TDataConvertView::Inform;
};

// Wraps a name in double quotes for the "not exists." messages, e.g. sales becomes "sales"; quotes
// inside the name are not escaped.
QString quoted(const QString &name) {
    return QLatin1Char('"') + name + QLatin1Char('"');
}

// Read-only preview grid: no editing, fixed row height of the font height plus 6 pixels, no word
// wrap and left-aligned column headers.
QTableWidget *newPreviewGrid(QWidget *parent, const QString &name) {
    auto *grid = new QTableWidget(parent);
    grid->setObjectName(name);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::ContiguousSelection);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grid->setWordWrap(false);
    return grid;
}

// The object name is set only when one is given, so a label created without a name cannot be
// looked up by a UI package.
QLabel *newLabel(const QString &caption, QWidget *parent, const QString &name = QString()) {
    auto *label = new QLabel(caption, parent);
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

} // namespace

// Preview grid

void FitPreviewColumn(QTableWidget *grid, int column, const QString &text) {
    // Text width plus 12 pixels of margin. A column already wider than PreviewColumnMaxWidth is
    // cut back to the cap; otherwise it only widens. Example: width 20 and text 80 pixels wide
    // give 92, capped at PreviewColumnMaxWidth.
    const int wanted = grid->fontMetrics().horizontalAdvance(text) + 12;
    const int width = grid->columnWidth(column);
    if (width > PreviewColumnMaxWidth)
        grid->setColumnWidth(column, PreviewColumnMaxWidth);
    else if (wanted > width)
        grid->setColumnWidth(column, std::min(wanted, PreviewColumnMaxWidth));
}

void FillPreviewGrid(QTableWidget *grid, const QStringList &columns,
                     const QList<QStringList> &rows) {
    // Pages without a grdData grid pass null here; nothing is filled.
    if (!grid)
        return;
    // clear() drops the old items and header labels before the new fill, so a shorter result
    // leaves nothing stale behind.
    grid->clear();
    // At most 10 rows are shown, matching the pages' "Max show 10 records" label; 25 fetched rows
    // show as 10.
    const int rowCount = int(std::min<qsizetype>(rows.size(), 10));
    grid->setColumnCount(int(columns.size()));
    // With no column names no rows are shown, so values never appear under missing headers.
    grid->setRowCount(columns.isEmpty() ? 0 : rowCount);
    grid->setHorizontalHeaderLabels(columns);
    // Row headers are numbered from 1, one per shown row.
    QStringList numbers;
    for (int r = 0; r < grid->rowCount(); ++r)
        numbers.append(QString::number(r + 1));
    grid->setVerticalHeaderLabels(numbers);
    // Each column is reset to 20 pixels and then fitted to its header, so widths from an earlier
    // fill do not carry over; the cell fits below can only widen it.
    for (int c = 0; c < columns.size(); ++c) {
        grid->setColumnHidden(c, false);
        grid->setColumnWidth(c, 20);
        FitPreviewColumn(grid, c, columns[c]);
    }
    // A row shorter than the column list leaves its later cells empty; extra values beyond the
    // columns are ignored.
    for (int r = 0; r < grid->rowCount(); ++r)
        for (int c = 0; c < columns.size() && c < rows[r].size(); ++c) {
            grid->setItem(r, c, new QTableWidgetItem(rows[r][c]));
            FitPreviewColumn(grid, c, rows[r][c]);
        }
}

// Whitespace-only text is never a preview query.
bool IsPreviewQuery(const QString &statement) {
    if (statement.trimmed().isEmpty())
        return false;
    QStringList statements;
    TDBObjectFactory *factory = DBGlobalStore::SourceDBObjectFactory;
    // A connected source uses its own backend's script splitter; without one the MySQL splitter is
    // used. The final verdict comes from IsSampleSafeQuery, which gets both the raw text and the
    // split statements.
    if (factory && factory->Connection() && factory->Connection()->Connected())
        statements = factory->Connection()->Backend().SplitScript(statement);
    else
        statements = SplitMysqlScript(statement);
    return TDBSessionDataAccess::IsSampleSafeQuery(statement, statements);
}

// Pages

TOpenTableDlg::TOpenTableDlg(QWidget *parent) : TWizardDlg(parent) {
    // The object names below are what TSourceSchemaUIPackage and TSourceTableUIPackage look up in
    // Attach; renaming a control breaks that lookup.
    setObjectName(QStringLiteral("OpenTableDlg"));
    QWidget *work = WorkPanel();
    QGridLayout *grid = WorkLayout();
    auto *schema = new QComboBox(work);
    schema->setObjectName(QStringLiteral("cbbSourceSchema"));
    auto *views = new QCheckBox(QStringLiteral("Show Views"), work);
    views->setObjectName(QStringLiteral("chkShowViews"));
    auto *table = new QComboBox(work);
    table->setObjectName(QStringLiteral("cbbSourceTable"));
    // Both combos show up to 20 entries at once and reserve room for 20 characters.
    for (QComboBox *combo : {schema, table}) {
        combo->setMaxVisibleItems(20);
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(20);
    }
    // Row 0 holds the schema label, combo and Show Views; row 1 the table; row 2 the note; row 3
    // the preview grid. A span of -1 reaches the last column, and row 3 takes the extra height.
    grid->addWidget(newLabel(QStringLiteral("Schema"), work, QStringLiteral("lblSourceSchema")), 0,
                    0);
    grid->addWidget(schema, 0, 1);
    grid->addWidget(views, 0, 2);
    grid->addWidget(newLabel(QStringLiteral("Table"), work, QStringLiteral("lblSourceTable")), 1,
                    0);
    grid->addWidget(table, 1, 1);
    grid->addWidget(newLabel(QStringLiteral("Max show 10 records in this grid"), work), 2, 0, 1,
                    -1);
    grid->addWidget(newPreviewGrid(work, QStringLiteral("grdData")), 3, 0, 1, -1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(3, 1);
}

TOpenQueryDlg::TOpenQueryDlg(QWidget *parent) : TWizardDlg(parent) {
    setObjectName(QStringLiteral("OpenQueryDlg"));
    QWidget *work = WorkPanel();
    QGridLayout *grid = WorkLayout();

    m_editor = NewSqlEditor(work, QStringLiteral("edtSql"), 13);
    m_editor->setBraceMatching(QsciScintilla::SloppyBraceMatch);

    m_menu = new QMenu(m_editor);
    m_menu->setObjectName(QStringLiteral("pmSql"));
    // Creates a named menu action with a standard shortcut and connects it to an editor slot. The
    // object names let the context-menu handler find Cut and Copy again.
    auto add = [this](const char *name, const QString &caption, QKeySequence::StandardKey key,
                      auto slot) {
        QAction *action = m_menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(key);
        connect(action, &QAction::triggered, m_editor, slot);
        return action;
    };
    add("actCut", QStringLiteral("Cut"), QKeySequence::Cut, &QsciScintilla::cut);
    add("actCopy", QStringLiteral("Copy"), QKeySequence::Copy, &QsciScintilla::copy);
    add("actPaste", QStringLiteral("Paste"), QKeySequence::Paste, &QsciScintilla::paste);
    // A lambda is used because selectAll takes a bool argument that the triggered signal cannot
    // supply.
    add("actSelectAll", QStringLiteral("Select All"), QKeySequence::SelectAll,
        [this] { m_editor->selectAll(true); });
    m_menu->addSeparator();
    QAction *wrap = m_menu->addAction(QStringLiteral("Word Wrap"));
    wrap->setObjectName(QStringLiteral("actWordWrap"));
    wrap->setCheckable(true);
    // Checking Word Wrap switches the editor to word wrapping; unchecking turns wrapping off.
    connect(wrap, &QAction::toggled, m_editor, [this](bool on) {
        m_editor->setWrapMode(on ? QsciScintilla::WrapWord : QsciScintilla::WrapNone);
    });
    m_editor->setContextMenuPolicy(Qt::CustomContextMenu);
    // Cut and Copy are enabled only while text is selected. This is checked each time the menu
    // opens, just before it pops up at the click point.
    connect(m_editor, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        const bool selected = m_editor->hasSelectedText();
        m_menu->findChild<QAction *>(QStringLiteral("actCut"))->setEnabled(selected);
        m_menu->findChild<QAction *>(QStringLiteral("actCopy"))->setEnabled(selected);
        m_menu->popup(m_editor->mapToGlobal(pos));
    });

    // Named btnGetFields because TSourceQueryUIPackage looks up that name; TSourceQueryView routes
    // its click to the controller's ShowData.
    auto *show = new QPushButton(QStringLiteral("Show Data"), work);
    show->setObjectName(QStringLiteral("btnGetFields"));

    grid->addWidget(newLabel(QStringLiteral("Query"), work, QStringLiteral("lblQuery")), 0, 0);
    grid->addWidget(m_editor, 1, 0, 1, -1);
    grid->addWidget(newLabel(QStringLiteral("Max show 10 records in this grid"), work), 2, 0);
    grid->addWidget(show, 2, 1, Qt::AlignRight);
    grid->addWidget(newPreviewGrid(work, QStringLiteral("grdData")), 3, 0, 1, -1);
    // The editor row gets 3 shares of extra height and the preview grid row 2.
    grid->setRowStretch(1, 3);
    grid->setRowStretch(3, 2);
    grid->setColumnStretch(0, 1);
}

// UI packages

void TSourceSchemaUIPackage::Attach(QWidget *form) {
    // The label, combo and checkbox are looked up with Find, as every page using this package must
    // have them.
    m_form = form;
    lblSourceSchema = Find<QLabel>(form, QStringLiteral("lblSourceSchema"));
    cbbSourceSchema = Find<QComboBox>(form, QStringLiteral("cbbSourceSchema"));
    chkShowViews = Find<QCheckBox>(form, QStringLiteral("chkShowViews"));
}

void TSourceTableUIPackage::Attach(QWidget *form) {
    m_form = form;
    lblSourceTable = Find<QLabel>(form, QStringLiteral("lblSourceTable"));
    cbbSourceTable = Find<QComboBox>(form, QStringLiteral("cbbSourceTable"));
    // The show-data button is looked up with FindOptional, unlike the other controls.
    btnShowSourceTableData =
        FindOptional<QPushButton>(form, QStringLiteral("btnShowSourceTableData"));
}

// Both parts attach to the same form, so the schema and table controls must all live on that one
// page.
void TTableSourceUIPackage::Attach(QWidget *form) {
    m_form = form;
    Schema.Attach(form);
    Table.Attach(form);
}

void TSourceQueryUIPackage::Attach(QWidget *form) {
    m_form = form;
    edtSql = Find<QsciScintilla>(form, QStringLiteral("edtSql"));
    btnGetFields = FindOptional<QPushButton>(form, QStringLiteral("btnGetFields"));
    btnRun = FindOptional<QPushButton>(form, QStringLiteral("btnRun"));
}

void TQuerySourceUIPackage::Attach(QWidget *form) {
    m_form = form;
    Query.Attach(form);
}

// The inner package is chosen now only when a convert type is being edited; otherwise Attach
// chooses it later.
TShowDataSourceUIPackage::TShowDataSourceUIPackage() {
    if (ConvertGlobalStore::CurrentConvertType)
        SetSourceType(currentSourceType());
}

void TShowDataSourceUIPackage::SetSourceType(const QString &sourceType) {
    // The factory builds the package for the origin type of the given source type; TakeAs takes
    // ownership as a TUIPackage.
    m_inner = TakeAs<TUIPackage>(WizardSessionFactory().NewSourceUIPackage(
                                     TConvertSessionObjectFactory::OriginType(sourceType)),
                                 "TUIPackage");
}

void TShowDataSourceUIPackage::Attach(QWidget *form) {
    // If no inner package was chosen yet, this uses the current convert type, which throws when
    // none is being edited.
    if (!m_inner)
        SetSourceType(currentSourceType());
    m_form = form;
    // The inner package attaches to the same form. grdData may be absent, and then the owning
    // controller fills no grid.
    m_inner->Attach(form);
    grdData = FindOptional<QTableWidget>(form, QStringLiteral("grdData"));
}

// Views

TSourceSchemaView::TSourceSchemaView(TSourceSchemaUIPackage &package) : m_package(package) {
    // A schema change and a Show Views toggle both raise DoChange, so either one makes the
    // controller reload the table list.
    RegisterEvent(m_package.cbbSourceSchema, &QComboBox::currentIndexChanged,
                  QStringLiteral("OnChange"), [this] { DoChange(); });
    RegisterEvent(m_package.chkShowViews, &QCheckBox::toggled, QStringLiteral("OnClick"),
                  [this] { DoChange(); });
}

bool TSourceSchemaView::CheckInput() {
    QComboBox *combo = m_package.cbbSourceSchema;
    // An empty schema is refused only when the combo is visible and has entries; a hidden combo
    // (file database) or an empty list passes.
    if (!combo->isHidden() && combo->count() > 0 && combo->currentText().trimmed().isEmpty()) {
        Inform(QStringLiteral("choice or input schema name"), combo);
        return false;
    }
    return true;
}

TSourceTableView::TSourceTableView(TSourceTableUIPackage &package) : m_package(package) {
    RegisterEvent(m_package.cbbSourceTable, &QComboBox::currentIndexChanged,
                  QStringLiteral("OnChange"), [this] { DoChange(); });
}

bool TSourceTableView::CheckInput() {
    // A table name is required; text made only of spaces counts as empty.
    if (m_package.cbbSourceTable->currentText().trimmed().isEmpty()) {
        Inform(QStringLiteral("choice or input table name"), m_package.cbbSourceTable);
        return false;
    }
    return true;
}

TSourceQueryView::TSourceQueryView(TSourceQueryUIPackage &package, std::function<void()> showData)
    : m_package(package) {
    // The Show Data click runs the callback supplied by the query controller.
    RegisterEvent(m_package.btnGetFields, &QPushButton::clicked, QStringLiteral("OnClick"),
                  std::move(showData));
}

bool TSourceQueryView::CheckInput() {
    if (m_package.edtSql->text().trimmed().isEmpty()) {
        Inform(QStringLiteral("Please input query."), m_package.edtSql);
        return false;
    }
    return true;
}

// Shows the message anchored at the SQL editor.
void TSourceQueryView::Refuse(const QString &message) {
    Inform(message, m_package.edtSql);
}

// Controllers

void T1ItemSourceSetController::SetOptions(TDataConvertModel *options) {
    // The set is not refreshed here: its only source options are re-read once, by the item
    // level, before a change comes up.
    m_sourceSet = OptionsAs<TSourceSetOptions>(options);
    // Options of any other type leave this controller without a sub-controller.
    if (!m_sourceSet)
        return;
    // A single-item set is asked to load its missing item.
    if (auto *single = dynamic_cast<T1ItemSourceSetOptions *>(m_sourceSet))
        single->LoadMissingItem = true;
    // The sub-controller is built only once. Later calls rebind m_sourceSet but do not pass new
    // source options down.
    if (!SubControllers().empty())
        return;
    // The sub-controller is built for the set's item type. A show-data controller is given that
    // same type, so it does not fall back to the current convert type.
    auto sub = TakeAs<TDataConvertController>(
        WizardSessionFactory().NewSourceController(m_sourceSet->ItemType()),
        "TDataConvertController");
    if (auto *show = dynamic_cast<TShowDataSourceController *>(sub.get()))
        show->SetSourceType(m_sourceSet->ItemType());
    sub->SetOptions(&m_sourceSet->SourceOptions());
    AddSubController(std::move(sub));
}

// Each sub-controller shares this controller's own package rather than a part of it.
void T1ItemSourceSetController::InitUIForSubControllers() {
    for (const auto &sub : SubControllers())
        sub->SetUIPackage(m_package);
}

void TShowDataSourceController::SetOptions(TDataConvertModel *options) {
    m_source = OptionsAs<TSourceOptions>(options);
    if (!m_inner) {
        // A type set through SetSourceType takes precedence; otherwise the convert type being
        // edited decides, and it throws when there is none.
        const QString type = m_sourceType.isEmpty() ? currentSourceType() : m_sourceType;
        auto inner =
            TakeAs<TDataConvertController>(WizardSessionFactory().NewSourceController(
                                               TConvertSessionObjectFactory::OriginType(type)),
                                           "TDataConvertController");
        m_inner = inner.get();
        AddSubController(std::move(inner));
        // The item level has re-read the rows when it reports; show them, then pass it on.
        m_inner->OnChange = [this] {
            // The grid is refilled before listeners are told, so they see the new rows already
            // shown.
            FillGrid();
            NotifyChange();
        };
    }
    // The inner controller works on the same options object as this one, so the rows it re-reads
    // are the ones FillGrid shows.
    m_inner->SetOptions(options);
}

void TShowDataSourceController::InitUI() {
    // m_grid stays null on pages without grdData, and FillGrid then does nothing.
    m_grid = PackageAs<TShowDataSourceUIPackage>(m_package).grdData;
    FillGrid();
}

void TShowDataSourceController::InitUIForSubControllers() {
    // The inner controller gets the inner package chosen by the UI package, not this controller's
    // own package.
    if (m_inner)
        m_inner->SetUIPackage(PackageAs<TShowDataSourceUIPackage>(m_package).Inner());
}

void TShowDataSourceController::FillGrid() {
    if (m_grid && m_source)
        FillPreviewGrid(m_grid, m_source->AllColumnNames, m_source->PreviewRows);
}

TTableSourceController::TTableSourceController() {
    auto schema = std::make_unique<TSourceSchemaController>();
    auto table = std::make_unique<TSourceTableController>();
    m_schema = schema.get();
    m_table = table.get();
    AddSubController(std::move(schema));
    AddSubController(std::move(table));
    // A schema change refills the table list before notifying; a table change only saves and
    // notifies.
    m_schema->OnChange = [this] { SchemaChanged(); };
    m_table->OnChange = [this] { TableChanged(); };
}

void TTableSourceController::SetOptions(TDataConvertModel *options) {
    m_source = OptionsAs<TTableSourceOptions>(options);
    m_options = options;
    if (!m_source)
        return;
    // The table controller also gets the schema options, which it reads to list that schema's
    // tables.
    m_schema->SetOptions(&m_source->SchemaOptions());
    m_table->SetSchemaOptions(&m_source->SchemaOptions());
    m_table->SetOptions(&m_source->TableOptions());
}

void TTableSourceController::InitUIForSubControllers() {
    auto &package = PackageAs<TTableSourceUIPackage>(m_package);
    m_schema->SetUIPackage(&package.Schema);
    m_table->SetUIPackage(&package.Table);
}

// Copies the schema name and Show Views into the table options and names the item after the table:
// schema "sales" with table "orders" gives item name "orders".
void TTableSourceController::SaveOptions() {
    if (!m_source)
        return;
    TSourceTableOptions &table = m_source->TableOptions();
    table.SchemaName = m_source->SchemaOptions().SchemaName;
    table.ShowViews = m_source->SchemaOptions().ShowViews;
    m_source->SetItemName(table.TableName);
}

void TTableSourceController::SchemaChanged() {
    // The table list follows the schema; a table no longer listed is no longer chosen.
    m_table->RefillTables();
    // The refilled choice is saved before SaveOptions copies it, so a table dropped by the refill
    // is not kept in the options.
    m_table->SaveSessionOptions();
    SaveOptions();
    NotifyChange();
}

void TTableSourceController::TableChanged() {
    SaveOptions();
    NotifyChange();
}

void TSourceSchemaController::SetOptions(TDataConvertModel *options) {
    m_schema = OptionsAs<TSourceSchemaOptions>(options);
    m_options = options;
}

void TSourceSchemaController::InitUI() {
    auto &package = PackageAs<TSourceSchemaUIPackage>(m_package);
    // The view is created and set before the muted scope below, so only the setup changes after it
    // run muted.
    auto view = std::make_unique<TSourceSchemaView>(package);
    m_schemaView = view.get();
    SetView(std::move(view));
    TMutedView muted(m_schemaView);
    TDBDictionary *dictionary = sourceDictionary();
    if (dictionary && isFileDatabase(dictionary->ProviderName())) {
        // No schemas: "Show Views" takes the place of the schema.
        package.lblSourceSchema->hide();
        package.cbbSourceSchema->hide();
        // Show Views is moved into the schema label's cell, spanning two columns, and only when
        // the hidden combo sits in that same grid layout.
        if (auto *grid =
                qobject_cast<QGridLayout *>(package.chkShowViews->parentWidget()->layout()))
            if (grid->indexOf(package.cbbSourceSchema) >= 0) {
                int row = 0, column = 0, rows = 0, columns = 0;
                grid->getItemPosition(grid->indexOf(package.lblSourceSchema), &row, &column, &rows,
                                      &columns);
                grid->removeWidget(package.chkShowViews);
                grid->addWidget(package.chkShowViews, row, column, 1, 2);
            }
    }
    FillSchemas();
    if (m_schema) {
        package.chkShowViews->setChecked(m_schema->ShowViews);
        // The table list is fetched only when it is empty, so reopening the page with tables
        // already listed does not fetch them again.
        if (m_schema->Tables.isEmpty())
            m_schema->RefreshTables();
    }
}

// Returns false only when a saved, non-empty schema name is not in the list. Example: saved "hr"
// with list {dbo, sales} gives index -1 and false. A hidden combo is cleared and returns true.
bool TSourceSchemaController::FillSchemas() {
    QComboBox *combo = m_schemaView->Package().cbbSourceSchema;
    combo->clear();
    if (combo->isHidden())
        return true;
    if (TDBDictionary *dictionary = sourceDictionary())
        combo->addItems(dictionary->GetSchemas());
    const int index = m_schema ? combo->findText(m_schema->SchemaName) : -1;
    // Index -1 leaves the combo with no schema chosen.
    combo->setCurrentIndex(index);
    return index >= 0 || !m_schema || m_schema->SchemaName.isEmpty();
}

void TSourceSchemaController::SaveOptions() {
    if (!m_schema || !m_schemaView)
        return;
    auto &package = m_schemaView->Package();
    // A hidden combo keeps the saved schema name instead of taking its empty text.
    const QString schema = package.cbbSourceSchema->isHidden()
                               ? m_schema->SchemaName
                               : package.cbbSourceSchema->currentText();
    const bool views = package.chkShowViews->isChecked();
    // Unchanged controls end here, so the table list is refreshed only when the schema or Show
    // Views really changed.
    if (schema == m_schema->SchemaName && views == m_schema->ShowViews)
        return;
    m_schema->SchemaName = schema;
    m_schema->ShowViews = views;
    m_schema->RefreshTables();
}

void TSourceSchemaController::LoadOptions() {
    if (!m_schema || !m_schemaView)
        return;
    m_schemaView->Package().chkShowViews->setChecked(m_schema->ShowViews);
    // A saved schema that the source no longer lists is reported, and the combo is left with no
    // choice.
    if (!FillSchemas())
        TInformer::Inform(QStringLiteral("Source DB Schema: ") + quoted(m_schema->SchemaName) +
                              QStringLiteral(" not exists."),
                          m_schemaView->Package().cbbSourceSchema);
}

void TSourceTableController::SetOptions(TDataConvertModel *options) {
    m_table = OptionsAs<TSourceTableOptions>(options);
    m_options = options;
}

void TSourceTableController::InitUI() {
    auto view = std::make_unique<TSourceTableView>(PackageAs<TSourceTableUIPackage>(m_package));
    m_tableView = view.get();
    SetView(std::move(view));
    // RefillTables mutes the view itself. The saved table is then chosen, and index -1 means none
    // when it is no longer listed.
    RefillTables();
    TMutedView muted(m_tableView);
    if (m_table)
        m_tableView->Package().cbbSourceTable->setCurrentIndex(
            m_tableView->Package().cbbSourceTable->findText(m_table->TableName));
}

QString TSourceTableController::ChosenTable() const {
    return m_tableView ? m_tableView->Package().cbbSourceTable->currentText() : QString();
}

// Keeps the current choice when the new list still has it; otherwise, or when nothing was chosen,
// the combo is left at -1.
void TSourceTableController::RefillTables() {
    if (!m_tableView)
        return;
    TMutedView muted(m_tableView);
    QComboBox *combo = m_tableView->Package().cbbSourceTable;
    const QString chosen = combo->currentText();
    combo->clear();
    if (m_schema)
        combo->addItems(m_schema->Tables);
    combo->setCurrentIndex(chosen.isEmpty() ? -1 : combo->findText(chosen));
}

void TSourceTableController::SaveOptions() {
    if (m_table && m_tableView)
        m_table->TableName = ChosenTable();
}

// Unlike RefillTables, this picks the saved table name rather than the combo's text. It warns only
// when a non-empty saved name is missing.
void TSourceTableController::LoadOptions() {
    if (!m_table || !m_tableView)
        return;
    QComboBox *combo = m_tableView->Package().cbbSourceTable;
    combo->clear();
    if (m_schema)
        combo->addItems(m_schema->Tables);
    const int index = combo->findText(m_table->TableName);
    combo->setCurrentIndex(index);
    if (index < 0 && !m_table->TableName.isEmpty())
        TInformer::Inform(QStringLiteral("Source DB Table: ") + quoted(m_table->TableName) +
                              QStringLiteral(" not exists."),
                          combo);
}

TQuerySourceController::TQuerySourceController() {
    auto query = std::make_unique<TSourceQueryController>();
    m_query = query.get();
    AddSubController(std::move(query));
}

void TQuerySourceController::SetOptions(TDataConvertModel *options) {
    OptionsAs<TQuerySourceOptions>(options);
    m_options = options;
    // The query controller receives the same options object as this controller.
    m_query->SetOptions(options);
}

void TQuerySourceController::InitUIForSubControllers() {
    m_query->SetUIPackage(&PackageAs<TQuerySourceUIPackage>(m_package).Query);
}

void TSourceQueryController::SetOptions(TDataConvertModel *options) {
    // Kept apart from m_options: the query's first rows are re-read by the level above.
    m_query = OptionsAs<TQuerySourceOptions>(options);
}

void TSourceQueryController::InitUI() {
    auto view = std::make_unique<TSourceQueryView>(PackageAs<TSourceQueryUIPackage>(m_package),
                                                   [this] { ShowData(); });
    m_queryView = view.get();
    SetView(std::move(view));
}

// Saves the editor text first, so the checks below use the text as currently typed.
void TSourceQueryController::ShowData() {
    if (!m_query || !m_queryView)
        return;
    SaveOptions();
    if (m_query->SampleStatement().isEmpty()) {
        m_queryView->Refuse(QStringLiteral("Please input query."));
        return;
    }
    // Text that IsPreviewQuery rejects is refused and not run; only an accepted statement reaches
    // NotifyChange, where the level above re-reads the rows.
    if (!IsPreviewQuery(m_query->SampleStatement())) {
        m_queryView->Refuse(QStringLiteral(
            "Show Data runs only a single SELECT statement: this text was not run."));
        return;
    }
    NotifyChange();
}

void TSourceQueryController::SaveOptions() {
    // Writes the editor text into the options on every save; no comparison is made with the old
    // text.
    if (m_query && m_queryView)
        m_query->SetSql(m_queryView->Package().edtSql->text());
}

void TSourceQueryController::LoadOptions() {
    if (m_query && m_queryView)
        m_queryView->Package().edtSql->setText(m_query->Sql());
}

// Each class is registered under its name without the T prefix; the two page names match the
// dialogs' object names.
void RegisterSourcePageClasses() {
    RegisterWizardPage<TOpenTableDlg>("OpenTableDlg");
    RegisterWizardPage<TOpenQueryDlg>("OpenQueryDlg");
    RegisterWizardPart<TShowDataSourceUIPackage>("ShowDataSourceUIPackage");
    RegisterWizardPart<TTableSourceUIPackage>("TableSourceUIPackage");
    RegisterWizardPart<TQuerySourceUIPackage>("QuerySourceUIPackage");
    RegisterWizardPart<TSourceSchemaUIPackage>("SourceSchemaUIPackage");
    RegisterWizardPart<TSourceTableUIPackage>("SourceTableUIPackage");
    RegisterWizardPart<TSourceQueryUIPackage>("SourceQueryUIPackage");
    RegisterWizardPart<T1ItemSourceSetController>("1ItemSourceSetController");
    RegisterWizardPart<TShowDataSourceController>("ShowDataSourceController");
    RegisterWizardPart<TTableSourceController>("TableSourceController");
    RegisterWizardPart<TQuerySourceController>("QuerySourceController");
    RegisterWizardPart<TSourceSchemaController>("SourceSchemaController");
    RegisterWizardPart<TSourceTableController>("SourceTableController");
    RegisterWizardPart<TSourceQueryController>("SourceQueryController");
}

} // namespace velmora
