/*
 * Builds the wizard pages for converting a set of tables between schemas and wires them to the
 * session's options. Pages create widgets with object names; UI packages find those widgets by
 * name in Attach; views wrap them and raise change events; controllers copy between views and
 * options objects. Composite controllers own sub-controllers and hand each its slice of the
 * options and of the package. TNItemMapExecuteController fills the item grid before a run and
 * writes the executor's results into it afterwards, and RegisterSetPageClasses registers all of
 * these under the names the wizard resolves.
 */
#include "SetPages.h"

#include "ItemMap.h"
#include "WizardClassInit.h"
#include "db/DBDictionary.h"
#include "db/DBGlobalStore.h"
#include "db/DBObjectFactory.h"
#include "engine/convert/SessionExecutor.h"
#include "engine/output/BatchOutputer.h"
#include "session/ConvertGlobalStore.h"
#include "session/ConvertSession.h"
#include "session/ConvertTypeOptions.h"
#include "session/dest/DestSetOptions.h"
#include "session/dest/SchemaContainOptions.h"
#include "session/dest/TableDestOptions.h"
#include "session/map/NToNItemMapOptions.h"
#include "session/source/SchemaChoiceOptions.h"
#include "session/source/SourceSetOptions.h"
#include "ui/workspace/SqlForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora {

namespace {

// Sets the object name that the UI packages later look up with Find or FindOptional, and returns
// the widget so creating and naming fit in one expression.
template <class T> T *named(T *widget, const char *name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Quotes each name and joins them with commas: names A and B give "A", "B" with the quotes; an
// empty list gives an empty string.
QString quotedList(const QStringList &names) {
    QStringList parts;
    for (const QString &name : names)
        parts << QLatin1Char('"') + name + QLatin1Char('"');
    return parts.join(QStringLiteral(", "));
}

// Re-declares TDataConvertView::Inform as public, so the items controller, which is not a view,
// can call it by qualified name.
struct TSetInformer : TDataConvertView {
    using TDataConvertView::Inform;
};

// The radio captions; the object names drop the spaces ("Struct Only" becomes "rbStructOnly"), and
// the caption is the value ImportType returns and the options store.
const char *const kImportTypes[] = {"Replace", "Append", "Struct Only"};

// A cell widget that shows a small "..." button at the right edge; the item's text stays
// visible beside it.
QToolButton *addViewerButton(QTableWidget *grid, int row, int column, const char *name) {
    // The holder is parented to the grid and then placed in the cell, and the stretch pushes the
    // button to the right edge so the item's text on the left stays readable.
    auto *holder = new QWidget(grid);
    auto *layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 1, 0);
    layout->addStretch(1);
    auto *button = named(new QToolButton(holder), name);
    button->setText(QStringLiteral("..."));
    button->setFixedSize(20, 18);
    layout->addWidget(button);
    grid->setCellWidget(row, column, holder);
    return button;
}

} // namespace

// Throws EVelmora when there is no factory or it has no dictionary; otherwise shows a modal dialog
// whose SQL form runs the dictionary's SELECT for schema.table, with that statement as the title.
void ShowTableData(TDBObjectFactory *side, const QString &schema, const QString &table) {
    TDBDictionary *dictionary = side ? side->Dictionary() : nullptr;
    if (!dictionary)
        throw EVelmora(QStringLiteral("The database is not connected."));
    const QString statement = dictionary->GetSelectSql(schema, table);
    QDialog window(QApplication::activeWindow());
    window.setObjectName(QStringLiteral("TableDataDlg"));
    window.setWindowTitle(statement);
    window.resize(760, 520);
    auto *layout = new QVBoxLayout(&window);
    auto *form = new TSqlForm(side, &window);
    layout->addWidget(form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &window);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &window, &QDialog::reject);
    layout->addWidget(buttons);
    // The text must be set before RunNow so the form runs this statement; exec then blocks until
    // the dialog is closed.
    form->SetSqlText(statement);
    form->RunNow();
    window.exec();
}

void ShowDestTableData(const QString &schema, const QString &table) {
    // Always the destination side; callers catch the exception thrown when it is not connected.
    ShowTableData(DBGlobalStore::DestDBObjectFactory, schema, table);
}

// Pages

TSelectSourceDBSchemaDlg::TSelectSourceDBSchemaDlg(QWidget *parent) : TWizardDlg(parent) {
    setObjectName(QStringLiteral("SelectSourceDBSchemaDlg"));
    // No Back button on this page.
    BackButton()->hide();
    QWidget *w = WorkPanel();
    QGridLayout *g = WorkLayout();
    g->addWidget(named(new QLabel(QStringLiteral("Schema"), w), "lblSourceSchema"), 0, 0);
    g->addWidget(named(new QComboBox(w), "cbbSourceSchema"), 0, 1);
    g->addWidget(named(new QCheckBox(QStringLiteral("Show Views"), w), "chkShowViews"), 0, 2);
    // Column 0 holds the check boxes and column 1 the names; TSourceItemsView reads, checks and
    // filters by this order.
    auto *grid = named(new QTableWidget(0, 2, w), "grdTableList");
    grid->setHorizontalHeaderLabels({QStringLiteral("Include"), QStringLiteral("Table")});
    grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    grid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    grid->verticalHeader()->setVisible(false);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    auto *filter = named(new QLineEdit(w), "edtFilter");
    filter->setPlaceholderText(QStringLiteral("Filter"));
    filter->setClearButtonEnabled(true);
    // The filter and the grid span all three columns; the grid's row takes the page's spare
    // height.
    g->addWidget(filter, 1, 0, 1, 3);
    g->addWidget(grid, 2, 0, 1, 3);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(named(new QPushButton(QStringLiteral("Select All"), w), "btnSelectAll"));
    buttons->addWidget(named(new QPushButton(QStringLiteral("Select None"), w), "btnSelectNone"));
    g->addLayout(buttons, 3, 0, 1, 3);
    g->setRowStretch(2, 1);
    g->setColumnStretch(1, 1);
}

TSelectDestDBSchemaDlg::TSelectDestDBSchemaDlg(QWidget *parent) : TWizardDlg(parent) {
    setObjectName(QStringLiteral("SelectDestDBSchemaDlg"));
    QWidget *w = WorkPanel();
    QGridLayout *g = WorkLayout();
    g->addWidget(named(new QLabel(QStringLiteral("Schema"), w), "lblDestSchema"), 0, 0);
    g->addWidget(named(new QComboBox(w), "cbbDestSchema"), 0, 1);
    // A read-only single-column list of the destination schema's tables; FillTables adds a viewer
    // button inside that same column.
    auto *grid = named(new QTableWidget(0, 1, w), "grdTableList");
    grid->setHorizontalHeaderLabels({QStringLiteral("Table")});
    grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    grid->verticalHeader()->setVisible(false);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->addWidget(grid, 1, 0, 1, 2);
    auto *group = named(new QGroupBox(QStringLiteral("Import Type"), w), "rgConvertType");
    auto *radios = new QHBoxLayout(group);
    for (const char *type : kImportTypes) {
        auto *radio = new QRadioButton(QString::fromLatin1(type), group);
        radio->setObjectName(QStringLiteral("rb") + QString::fromLatin1(type).remove(' '));
        radios->addWidget(radio);
    }
    radios->addStretch(1);
    // Checks the first radio found in the group, so a new page always has one import type selected
    // and TDestBatchDBController::InitUI has a value to save.
    group->findChildren<QRadioButton *>().front()->setChecked(true);
    g->addWidget(group, 2, 0, 1, 2);
    g->setRowStretch(1, 1);
    g->setColumnStretch(1, 1);
}

// The item grid is added only for an NToN convert type; any other type keeps the plain set run
// page with its set progress group.
TOutputItemsDlg::TOutputItemsDlg(QWidget *parent) : TOutputAllDlg(parent) {
    const TConvertTypeOptions *type = ConvertGlobalStore::CurrentConvertType;
    if (!type || type->Classify() != TConvertClass::NToN)
        return;
    TItemMapColumnConfig config;
    auto *grid =
        named(new QTableWidget(0, TItemMapColumnConfig::ColumnCount, WorkPanel()), "grdTables");
    grid->setHorizontalHeaderLabels(TItemMapColumnConfig::Captions());
    grid->verticalHeader()->setVisible(false);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Include and Fields stay hidden; only source, destination, result and rows show during a run.
    grid->setColumnHidden(config.Include, true);
    grid->setColumnHidden(config.Fields, true);
    QHeaderView *header = grid->horizontalHeader();
    header->setSectionResizeMode(config.Source, QHeaderView::Stretch);
    header->setSectionResizeMode(config.Dest, QHeaderView::Stretch);
    header->setSectionResizeMode(config.Result, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(config.Rows, QHeaderView::ResizeToContents);
    grid->verticalHeader()->setDefaultSectionSize(22);
    // The grid shows each item's progress; the set's progress group would stay empty.
    for (const char *name : {"pbBatch", "lblBatchPercent", "lblBatchMessage", "lblBatchNotify"})
        if (QWidget *w = findChild<QWidget *>(QString::fromLatin1(name)))
            w->hide();
    // Placed at m_nextRow, the first row below the progress groups the base pages laid out, and
    // given the stretch; m_nextRow moves past it for any later rows.
    WorkLayout()->addWidget(grid, m_nextRow, 0, 1, 2);
    WorkLayout()->setRowStretch(m_nextRow, 1);
    ++m_nextRow;
}

// Packages

void TSourceItemsUIPackage::Attach(QWidget *form) {
    m_form = form;
    // Falls back to "grdCollectionList" when the page has no "grdTableList"; the fallback and both
    // buttons use Find, unlike the optional filter edit.
    grdTableList = FindOptional<QTableWidget>(form, QStringLiteral("grdTableList"));
    if (!grdTableList)
        grdTableList = Find<QTableWidget>(form, QStringLiteral("grdCollectionList"));
    btnSelectAll = Find<QPushButton>(form, QStringLiteral("btnSelectAll"));
    btnSelectNone = Find<QPushButton>(form, QStringLiteral("btnSelectNone"));
    edtFilter = FindOptional<QLineEdit>(form, QStringLiteral("edtFilter"));
}

void TSchemaChoiceUIPackage::Attach(QWidget *form) {
    m_form = form;
    // Each sub-package attaches to the same form, so every part finds its own controls by name on
    // one page.
    Schema.Attach(form);
    Items.Attach(form);
}

void TNItemSourceSetUIPackage::Attach(QWidget *form) {
    m_form = form;
    Choice.Attach(form);
}

void TDestBatchDBUIPackage::Attach(QWidget *form) {
    m_form = form;
    rgConvertType = Find<QGroupBox>(form, QStringLiteral("rgConvertType"));
}

void TSchemaContainUIPackage::Attach(QWidget *form) {
    m_form = form;
    Schema.Attach(form);
    // Optional, so the package also attaches to pages without the table list; the controller's
    // FillTables then does nothing because its grid stays null.
    grdTableList = FindOptional<QTableWidget>(form, QStringLiteral("grdTableList"));
    Batch.Attach(form);
}

void TNItemDestSetUIPackage::Attach(QWidget *form) {
    m_form = form;
    Contain.Attach(form);
}

// Views

TSourceItemsView::TSourceItemsView(TSourceItemsUIPackage &package) : m_package(package) {
    RegisterEvent(m_package.grdTableList, &QTableWidget::itemChanged, QStringLiteral("OnChange"),
                  [this] { DoChange(); });
    RegisterEvent(m_package.btnSelectAll, &QPushButton::clicked, QStringLiteral("OnClick"),
                  [this] { SelectAll(true); });
    RegisterEvent(m_package.btnSelectNone, &QPushButton::clicked, QStringLiteral("OnClick"),
                  [this] { SelectAll(false); });
    // The filter is connected directly rather than registered, so typing only hides rows and
    // raises no change; the grid as context ends the connection when the grid is destroyed.
    if (m_package.edtFilter)
        QObject::connect(m_package.edtFilter, &QLineEdit::textChanged, m_package.grdTableList,
                         [this] { ApplyFilter(); });
}

// Hides each row whose name in column 1 does not contain the filter text, ignoring case: filter
// "ord" keeps "Orders" and hides "Items". An empty filter shows every row, and a row without a
// name item stays shown.
void TSourceItemsView::ApplyFilter() {
    QTableWidget *grid = m_package.grdTableList;
    const QString text = m_package.edtFilter ? m_package.edtFilter->text() : QString();
    for (int row = 0; row < grid->rowCount(); ++row) {
        const QTableWidgetItem *name = grid->item(row, 1);
        grid->setRowHidden(row, name && !name->text().contains(text, Qt::CaseInsensitive));
    }
}

void TSourceItemsView::SetRows(const QStringList &names,
                               const std::function<bool(const QString &)> &check) {
    // Muted so rebuilding the rows raises no change events; callers decide whether to save.
    // Setting the count to 0 first drops every old item before the new rows are made.
    TMutedView muted(this);
    QTableWidget *grid = m_package.grdTableList;
    grid->setRowCount(0);
    grid->setRowCount(int(names.size()));
    for (int row = 0; row < names.size(); ++row) {
        auto *include = new QTableWidgetItem;
        include->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        include->setCheckState(check(names[row]) ? Qt::Checked : Qt::Unchecked);
        grid->setItem(row, 0, include);
        auto *name = new QTableWidgetItem(names[row]);
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        grid->setItem(row, 1, name);
    }
    // Reapplies the current filter text to the fresh rows.
    ApplyFilter();
}

QStringList TSourceItemsView::Names() const {
    QStringList names;
    QTableWidget *grid = m_package.grdTableList;
    for (int row = 0; row < grid->rowCount(); ++row)
        names << grid->item(row, 1)->text();
    return names;
}

QStringList TSourceItemsView::CheckedNames() const {
    QStringList names;
    QTableWidget *grid = m_package.grdTableList;
    // Hidden rows count as well, so a checked row the filter hides is still chosen.
    for (int row = 0; row < grid->rowCount(); ++row)
        if (grid->item(row, 0)->checkState() == Qt::Checked)
            names << grid->item(row, 1)->text();
    return names;
}

void TSourceItemsView::SetChecked(int row, bool checked) {
    if (QTableWidgetItem *item = m_package.grdTableList->item(row, 0))
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void TSourceItemsView::SelectAll(bool checked) {
    {
        // The mute ends with this block, so the single DoChange after it reports the whole change
        // once instead of once per row.
        TMutedView muted(this);
        // Only the rows the filter shows; hidden rows keep their check.
        for (int row = 0; row < m_package.grdTableList->rowCount(); ++row)
            if (!m_package.grdTableList->isRowHidden(row))
                SetChecked(row, checked);
    }
    DoChange();
}

bool TSourceItemsView::CheckInput() {
    if (CheckedNames().isEmpty()) {
        Inform(QStringLiteral("Please select items."), m_package.grdTableList);
        return false;
    }
    return true;
}

TDestBatchDBView::TDestBatchDBView(TDestBatchDBUIPackage &package) : m_package(package) {
    // A switch toggles two radios (one off, one on); the isChecked test lets only the newly
    // checked one raise DoChange.
    for (QRadioButton *radio : m_package.rgConvertType->findChildren<QRadioButton *>())
        RegisterEvent(radio, &QRadioButton::toggled, QStringLiteral("OnClick"), [this, radio] {
            if (radio->isChecked())
                DoChange();
        });
}

// The checked radio's caption, or an empty string when none is checked.
QString TDestBatchDBView::ImportType() const {
    for (QRadioButton *radio : m_package.rgConvertType->findChildren<QRadioButton *>())
        if (radio->isChecked())
            return radio->text();
    return QString();
}

// Matches captions ignoring case; an unknown type checks nothing and leaves the current choice.
void TDestBatchDBView::SetImportType(const QString &type) {
    for (QRadioButton *radio : m_package.rgConvertType->findChildren<QRadioButton *>())
        if (radio->text().compare(type, Qt::CaseInsensitive) == 0)
            radio->setChecked(true);
}

// Source controllers

void TSourceItemsController::SetOptions(TDataConvertModel *options) {
    // Null when the options are not TSchemaChoiceOptions; Rebuild, SaveOptions and LoadOptions
    // then do nothing.
    m_choice = OptionsAs<TSchemaChoiceOptions>(options);
    m_options = options;
}

void TSourceItemsController::InitUI() {
    SetView(std::make_unique<TSourceItemsView>(PackageAs<TSourceItemsUIPackage>(m_package)));
    Rebuild();
}

void TSourceItemsController::Rebuild() {
    if (!ItemsView() || !m_choice)
        return;
    // Lists the schema's tables all checked; the schema controller's change handler calls this.
    ItemsView()->SetRows(m_choice->SchemaOptions().Tables, [](const QString &) { return true; });
}

void TSourceItemsController::SaveOptions() {
    if (ItemsView() && m_choice)
        m_choice->SetChosenItems(ItemsView()->CheckedNames());
}

void TSourceItemsController::LoadOptions() {
    m_missing.clear();
    if (!ItemsView() || !m_choice)
        return;
    TSourceSchemaOptions &schema = m_choice->SchemaOptions();
    // Refreshes the table list from the database before matching the saved choice against it.
    schema.RefreshTables();
    const QStringList saved = m_choice->ChosenItems();
    ItemsView()->SetRows(schema.Tables,
                         [&saved](const QString &name) { return saved.contains(name); });
    // Collects saved names the refreshed list lacks: saved A, B, C against tables A, C gives "B",
    // and the message reads Source DB Table: "B" not exists.
    for (const QString &name : saved)
        if (!schema.Tables.contains(name))
            m_missing << name;
    if (m_missing.isEmpty())
        return;
    // The tables that are still there stay chosen; nothing is dropped or created here.
    TSetInformer::Inform((m_missing.size() == 1 ? QStringLiteral("Source DB Table: ")
                                                : QStringLiteral("Source DB Tables: ")) +
                             quotedList(m_missing) +
                             (m_missing.size() == 1 ? QStringLiteral(" not exists.")
                                                    : QStringLiteral(" not exist.")),
                         ItemsView()->Package().grdTableList);
}

TSchemaChoiceController::TSchemaChoiceController() {
    // Schema is added before items; the raw pointers are kept after ownership moves to the base.
    auto schema = std::make_unique<TSourceSchemaController>();
    auto items = std::make_unique<TSourceItemsController>();
    m_schema = schema.get();
    m_items = items.get();
    AddSubController(std::move(schema));
    AddSubController(std::move(items));
    // A new schema (or Show Views) lists its tables, all checked.
    m_schema->OnChange = [this] {
        m_items->Rebuild();
        // Saves right after the rebuild so the session's chosen items match the all-checked list
        // before the parent is told.
        m_items->SaveSessionOptions();
        NotifyChange();
    };
}

void TSchemaChoiceController::SetOptions(TDataConvertModel *options) {
    auto *choice = OptionsAs<TSchemaChoiceOptions>(options);
    m_options = options;
    if (!choice)
        return;
    // The schema controller gets only the schema slice, while the items controller gets the whole
    // choice options because it reads both the schema's tables and the chosen items.
    m_schema->SetOptions(&choice->SchemaOptions());
    m_items->SetOptions(choice);
}

void TSchemaChoiceController::InitUIForSubControllers() {
    auto &package = PackageAs<TSchemaChoiceUIPackage>(m_package);
    m_schema->SetUIPackage(&package.Schema);
    // The schema the combo shows decides the list.
    m_schema->SaveSessionOptions();
    if (auto *choice = dynamic_cast<TSchemaChoiceOptions *>(m_options))
        choice->SchemaOptions().RefreshTables();
    m_items->SetUIPackage(&package.Items);
}

TNItemSourceSetController::TNItemSourceSetController() {
    auto choice = std::make_unique<TSchemaChoiceController>();
    m_choice = choice.get();
    AddSubController(std::move(choice));
}

void TNItemSourceSetController::SetOptions(TDataConvertModel *options) {
    auto *set = OptionsAs<TNItemSourceSetOptions>(options);
    m_options = options;
    if (set)
        m_choice->SetOptions(&set->ChoiceOptions());
}

void TNItemSourceSetController::InitUIForSubControllers() {
    m_choice->SetUIPackage(&PackageAs<TNItemSourceSetUIPackage>(m_package).Choice);
}

// Destination controllers

TDestBatchDBOptions &TDestBatchDBController::Batch() const {
    // Relies on the parent having set TDestBatchDBOptions; every caller below checks m_options
    // first.
    return *static_cast<TDestBatchDBOptions *>(m_options);
}

void TDestBatchDBController::InitUI() {
    SetView(std::make_unique<TDestBatchDBView>(PackageAs<TDestBatchDBUIPackage>(m_package)));
    // A new session takes the page's default ("Replace"); a loaded one sets its own.
    SaveOptions();
}

void TDestBatchDBController::SaveOptions() {
    // An empty type, with no radio checked, keeps the value already in the options.
    const QString type = static_cast<TDestBatchDBView *>(View())->ImportType();
    if (m_options && !type.isEmpty())
        Batch().ImportType = type;
}

void TDestBatchDBController::LoadOptions() {
    // A stored type no radio matches leaves the radios as they are.
    if (m_options)
        static_cast<TDestBatchDBView *>(View())->SetImportType(Batch().ImportType);
}

TSchemaContainController::TSchemaContainController() {
    auto schema = std::make_unique<TDestSchemaController>();
    auto batch = std::make_unique<TDestBatchDBController>();
    m_schema = schema.get();
    m_batch = batch.get();
    AddSubController(std::move(schema));
    AddSubController(std::move(batch));
    // A schema change refreshes the table list and tells the parent.
    m_schema->OnChange = [this] { SchemaChanged(); };
}

void TSchemaContainController::SetOptions(TDataConvertModel *options) {
    m_contain = OptionsAs<TSchemaContainOptions>(options);
    m_options = options;
    if (!m_contain)
        return;
    m_schema->SetOptions(&m_contain->SchemaOptions());
    m_batch->SetOptions(&m_contain->BatchOptions());
}

void TSchemaContainController::InitUIForSubControllers() {
    auto &package = PackageAs<TSchemaContainUIPackage>(m_package);
    m_grid = package.grdTableList;
    m_schema->SetUIPackage(&package.Schema);
    m_batch->SetUIPackage(&package.Batch);
    // Fills the list as soon as the grid is known.
    FillTables();
}

void TSchemaContainController::LoadOptions() {
    // Runs before the schema part loads; the list follows in SchemaChanged or here after.
    if (m_contain)
        m_contain->RefreshTables();
    // Refreshes and refills here too, and SchemaChanged does both again when the schema part's
    // load changes the schema.
    FillTables();
}

void TSchemaContainController::SchemaChanged() {
    if (m_contain)
        m_contain->RefreshTables();
    FillTables();
    NotifyChange();
}

void TSchemaContainController::FillTables() {
    if (!m_grid || !m_contain)
        return;
    // Refreshes only when the destination is connected; otherwise the list shows the tables the
    // options last held.
    if (DBGlobalStore::DestDBObjectFactory && DBGlobalStore::DestDBObjectFactory->Dictionary())
        m_contain->RefreshTables();
    const QStringList &tables = m_contain->Tables();
    m_grid->setRowCount(0);
    m_grid->setRowCount(int(tables.size()));
    for (int row = 0; row < tables.size(); ++row) {
        m_grid->setItem(row, 0, new QTableWidgetItem(tables[row]));
        const QString table = tables[row];
        // The table name is captured by value so each button opens its own table; the button is
        // the connection's context, so the connection ends when a rebuild replaces the cell
        // widget.
        QToolButton *button = addViewerButton(m_grid, row, 0, "btnShowTableData");
        QObject::connect(button, &QToolButton::clicked, button,
                         [this, table] { ShowTableData(table); });
    }
}

void TSchemaContainController::ShowTableData(const QString &table) {
    try {
        // The schema is the container's name; errors such as a missing connection become a warning
        // instead of leaving the click handler.
        ShowDestTableData(m_contain ? m_contain->ContainerName() : QString(), table);
    } catch (const std::exception &e) {
        QMessageBox::warning(QApplication::activeWindow(), QApplication::applicationDisplayName(),
                             exceptionMessage(e));
    }
}

TNItemDestSetController::TNItemDestSetController() {
    auto contain = std::make_unique<TSchemaContainController>();
    m_contain = contain.get();
    AddSubController(std::move(contain));
}

void TNItemDestSetController::SetOptions(TDataConvertModel *options) {
    m_destSet = OptionsAs<TNItemDestSetOptions>(options);
    m_options = options;
    if (m_destSet)
        m_contain->SetOptions(&m_destSet->ContainOptions());
}

void TNItemDestSetController::InitUIForSubControllers() {
    m_contain->SetUIPackage(&PackageAs<TNItemDestSetUIPackage>(m_package).Contain);
}

void TNItemDestSetController::ViewResult() {
    if (!m_destSet)
        return;
    // Only table destination options have a table to show; other kinds, or a blank name, get the
    // information box instead.
    auto *table = dynamic_cast<TTableDestOptions *>(&m_destSet->DestOptions());
    if (!table || table->TableOptions().TableName.trimmed().isEmpty()) {
        QMessageBox::information(QApplication::activeWindow(),
                                 QApplication::applicationDisplayName(),
                                 QStringLiteral("No table has been converted yet."));
        return;
    }
    ShowDestTableData(table->SchemaOptions().SchemaName, table->TableOptions().TableName.trimmed());
}

// Run

bool TNItemMapExecuteController::Execute() {
    auto *package = dynamic_cast<TNItemConvertExecuteUIPackage *>(m_package);
    // The grid is prepared only when the page's package has an item grid and a session is set;
    // otherwise this is the plain set run.
    if (package && package->Items && m_session) {
        // One row per enabled item; the outputer finds each item's row by its source name.
        QTableWidget *grid = package->Items;
        // Cleared so a second run starts from fresh rows.
        grid->setRowCount(0);
        if (auto *map = dynamic_cast<TNToNItemMapOptions *>(&m_session->ItemMapOptions()))
            for (const TItemMapItem &item : map->Items()) {
                // Disabled items get no row, so row i is the i-th enabled item, which ShowResults
                // pairs with the executor's i-th result.
                if (!item.Enabled)
                    continue;
                const int row = grid->rowCount();
                grid->insertRow(row);
                grid->setItem(row, package->SourceColumn, new QTableWidgetItem(item.SourceName));
                grid->setItem(row, package->DestColumn, new QTableWidgetItem(item.DestName));
                grid->setItem(row, package->ResultColumn, new QTableWidgetItem);
                // "..." marks a row as waiting until the outputer or ShowResults fills it.
                grid->setItem(row, package->RowsColumn,
                              new QTableWidgetItem(QStringLiteral("...")));
            }
    }
    const bool ran = TNItemConvertSessionExecuteController::Execute();
    // Results are written whether the run succeeded, failed or was stopped.
    if (package && package->Items)
        ShowResults(*package);
    return ran;
}

void TNItemMapExecuteController::ShowResults(TNItemConvertExecuteUIPackage &package) {
    // The executor's results follow the items in order, one per item it started; the items
    // after a stop never ran. Each cell is set from the result, whatever the outputer found.
    QTableWidget *grid = package.Items;
    // With 3 rows and 2 results, one of them not "Success": row 2 shows "Not run", failed is 1,
    // and "Finished" becomes "Finished: 1 of 2 items failed (partly)", counted against the
    // results, not the rows.
    const QList<TItemResult> &results = Executor().Results();
    int failed = 0;
    // Creates a missing cell item so writing works whether or not the outputer left one there.
    auto cell = [grid](int row, int column) {
        QTableWidgetItem *item = grid->item(row, column);
        if (!item) {
            item = new QTableWidgetItem;
            grid->setItem(row, column, item);
        }
        return item;
    };
    for (int row = 0; row < grid->rowCount(); ++row) {
        QTableWidgetItem *result = cell(row, package.ResultColumn);
        QTableWidgetItem *rows = cell(row, package.RowsColumn);
        if (row >= results.size()) {
            result->setText(QStringLiteral("Not run"));
            result->setToolTip(QString());
            rows->setText(QString());
            continue;
        }
        const TItemResult &r = results[row];
        result->setText(r.Status);
        result->setToolTip(r.Message);
        rows->setText(QString::number(r.ConvertedRows));
        if (r.Status != QLatin1String("Success"))
            ++failed;
    }
    // A run with failed items does not end as plainly "Finished".
    if (failed > 0 && package.Notify && package.Notify->text() == QLatin1String("Finished"))
        package.Notify->setText(QStringLiteral("Finished: %1 of %2 items failed (partly)")
                                    .arg(failed)
                                    .arg(results.size()));
}

void RegisterSetPageClasses() {
    // Each class is registered under the name the wizard resolves it by; the item map classes
    // follow through RegisterItemMapClasses.
    RegisterWizardPage<TSelectSourceDBSchemaDlg>("SelectSourceDBSchemaDlg");
    RegisterWizardPage<TSelectDestDBSchemaDlg>("SelectDestDBSchemaDlg");
    // The set run page and its controller with the item grid of "Tables To Tables".
    RegisterWizardPage<TOutputItemsDlg>("OutputAllDlg");
    // The run controller's name maps to TNItemMapExecuteController, so the set run page gets the
    // grid-filling Execute.
    RegisterWizardPart<TNItemMapExecuteController>("NItemConvertSessionExecuteController");
    RegisterWizardPart<TNItemSourceSetUIPackage>("NItemSourceSetUIPackage");
    RegisterWizardPart<TNItemSourceSetController>("NItemSourceSetController");
    RegisterWizardPart<TSchemaChoiceUIPackage>("SchemaChoiceUIPackage");
    RegisterWizardPart<TSchemaChoiceController>("SchemaChoiceController");
    RegisterWizardPart<TNItemDestSetUIPackage>("NItemDestSetUIPackage");
    RegisterWizardPart<TNItemDestSetController>("NItemDestSetController");
    RegisterWizardPart<TSchemaContainUIPackage>("SchemaContainUIPackage");
    RegisterWizardPart<TSchemaContainController>("SchemaContainController");
    RegisterItemMapClasses();
}

} // namespace velmora
