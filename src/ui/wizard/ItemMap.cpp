/*
 * Builds the page that maps many source items to destination tables, one grid row per item. Each
 * row has an Include box, the item name with a data-viewer button, a destination combo whose last
 * entry is "To Be Created", and a Fields cell. TNToNItemMapController owns three column
 * controllers that share its grid and its TNToNItemMapOptions: one for the source rows, one for
 * the destination choices and one for the per-item field maps. The field maps are kept as text
 * keyed by source name and edited through TFieldsMapper, which runs the single-table field-map
 * controller inside a modal dialog. Source and destination changes run fixed sequences that end by
 * writing the rows back into the map items.
 */
#include "ItemMap.h"

#include "FieldMap.h"
#include "SetPages.h"
#include "WizardClassInit.h"
#include "db/DBDictionary.h"
#include "db/DBGlobalStore.h"
#include "db/DBObjectFactory.h"
#include "session/StringListText.h"
#include "session/dest/DestSetOptions.h"
#include "session/dest/SchemaContainOptions.h"
#include "session/map/FieldsMapStringTranslator.h"
#include "session/map/NToNItemMapOptions.h"
#include "session/source/SchemaChoiceOptions.h"
#include "session/source/SourceSetOptions.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora {

namespace {

// The object name is what the packages' Attach looks up with Find, so these names must match the
// ones Attach asks for.
template <class T> T *named(T *widget, const char *name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

bool isToBeCreated(const QString &name) {
    // An empty name counts as "To Be Created" as well, so a row with no choice is treated as
    // having no real destination.
    return name.isEmpty() || name.compare(ToBeCreated(), Qt::CaseInsensitive) == 0;
}

// Returns the list's own spelling of a case-insensitive match, or an empty string when there is
// none.
QString listed(const QStringList &list, const QString &name) {
    for (const QString &entry : list)
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    return QString();
}

// For example, {a, b} becomes "a", "b".
QString quotedList(const QStringList &names) {
    QStringList parts;
    for (const QString &name : names)
        parts << QLatin1Char('"') + name + QLatin1Char('"');
    return parts.join(QStringLiteral(", "));
}

} // namespace

// Six captions, in the order the columns are laid out.
QStringList TItemMapColumnConfig::Captions() {
    return {QStringLiteral("Include"),          QStringLiteral("Source Item"),
            QStringLiteral("Destination Item"), QStringLiteral("Fields"),
            QStringLiteral("Result"),           QStringLiteral("Rows")};
}

// Pages

TItemMapDlg::TItemMapDlg(QWidget *parent) : TWizardDlg(parent) {
    setObjectName(QStringLiteral("ItemMapDlg"));
    QWidget *w = WorkPanel();
    QGridLayout *g = WorkLayout();
    TItemMapColumnConfig config;
    auto *grid = named(new QTableWidget(0, TItemMapColumnConfig::ColumnCount, w), "grdTables");
    grid->setHorizontalHeaderLabels(TItemMapColumnConfig::Captions());
    grid->verticalHeader()->setVisible(false);
    // The Result and Rows cells are built for every row but stay hidden on this page.
    grid->setColumnHidden(config.Result, true);
    grid->setColumnHidden(config.Rows, true);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    QHeaderView *header = grid->horizontalHeader();
    header->setSectionResizeMode(config.Include, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(config.Source, QHeaderView::Stretch);
    header->setSectionResizeMode(config.Dest, QHeaderView::Stretch);
    header->setSectionResizeMode(config.Fields, QHeaderView::ResizeToContents);
    g->addWidget(grid, 0, 0);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(named(new QPushButton(QStringLiteral("Select All"), w), "btnSelectAll"));
    buttons->addWidget(named(new QPushButton(QStringLiteral("Select None"), w), "btnSelectNone"));
    g->addLayout(buttons, 1, 0);
    g->setRowStretch(0, 1);
}

TMapFieldsDlg::TMapFieldsDlg(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("MapFieldsDlg"));
    setWindowTitle(QStringLiteral("Map Fields"));
    resize(560, 400);
    auto *layout = new QVBoxLayout(this);
    // The names grdFields, btnSelectAll and btnSelectNone are the ones TFieldMapUIPackage::Attach
    // requires. There is no cbMapColumns, so mapping is always on in this dialog, and the five
    // columns match the field-map view's columns.
    auto *grid = named(new QTableWidget(0, 5, this), "grdFields");
    grid->setHorizontalHeaderLabels({QStringLiteral("Include"), QStringLiteral("Source Field"),
                                     QStringLiteral("Destination Field"),
                                     QStringLiteral("Date Format"), QStringLiteral("NULLIF")});
    layout->addWidget(grid, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(named(new QPushButton(QStringLiteral("Select All"), this), "btnSelectAll"));
    bottom->addWidget(named(new QPushButton(QStringLiteral("Select None"), this), "btnSelectNone"));
    bottom->addStretch(1);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOK"));
    box->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    bottom->addWidget(box);
    layout->addLayout(bottom);
}

void TMapFieldsDlg::accept() {
    // A failed check leaves the dialog open, so Cancel is the only way out of an invalid map.
    if (OnCheck && !OnCheck())
        return;
    QDialog::accept();
}

// Package and view

void TItemMapUIPackage::Attach(QWidget *form) {
    m_form = form;
    grdTables = Find<QTableWidget>(form, QStringLiteral("grdTables"));
    btnSelectAll = Find<QPushButton>(form, QStringLiteral("btnSelectAll"));
    btnSelectNone = Find<QPushButton>(form, QStringLiteral("btnSelectNone"));
}

TItemMapView::TItemMapView(TItemMapUIPackage &package)
    : m_package(package), m_grid(package.grdTables) {
    RegisterEvent(m_grid, &QTableWidget::itemChanged, QStringLiteral("OnChange"),
                  [this] { DoChange(); });
    RegisterEvent(m_grid, &QTableWidget::cellClicked, QStringLiteral("OnClick"), [this] {
        // Reacts only to clicks in the Fields column and passes the clicked row, which becomes
        // current when the cell is clicked.
        if (m_grid->currentColumn() == m_package.Columns.Fields && OnFieldsClick)
            OnFieldsClick(m_grid->currentRow());
    });
    RegisterEvent(m_package.btnSelectAll, &QPushButton::clicked, QStringLiteral("OnClick"),
                  [this] { SelectAll(true); });
    RegisterEvent(m_package.btnSelectNone, &QPushButton::clicked, QStringLiteral("OnClick"),
                  [this] { SelectAll(false); });
}

int TItemMapView::RowCount() const {
    return m_grid->rowCount();
}

void TItemMapView::SetRows(const QStringList &sources) {
    TMutedView muted(this);
    const TItemMapColumnConfig &c = m_package.Columns;
    // Setting the count to zero first drops every old item and cell widget, so no combo or button
    // from an earlier source stays.
    m_grid->setRowCount(0);
    m_grid->setRowCount(int(sources.size()));
    const QIcon fieldsIcon = m_grid->style()->standardIcon(QStyle::SP_FileDialogDetailedView);
    for (int row = 0; row < sources.size(); ++row) {
        auto *include = new QTableWidgetItem;
        include->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        include->setCheckState(Qt::Checked);
        m_grid->setItem(row, c.Include, include);
        auto *source = new QTableWidgetItem(sources[row]);
        source->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        m_grid->setItem(row, c.Source, source);
        // The source viewer button sits at the cell's right edge, over the name's cell.
        auto *holder = new QWidget(m_grid);
        auto *layout = new QHBoxLayout(holder);
        layout->setContentsMargins(0, 0, 1, 0);
        layout->addStretch(1);
        auto *viewer = named(new QToolButton(holder), "btnShowSourceData");
        viewer->setText(QStringLiteral("..."));
        viewer->setFixedSize(20, 18);
        layout->addWidget(viewer);
        m_grid->setCellWidget(row, c.Source, holder);
        const QString name = sources[row];
        // The button captures the item name, not the row, and finds the row when clicked.
        QObject::connect(viewer, &QToolButton::clicked, viewer, [this, name] {
            for (int r = 0; r < RowCount(); ++r)
                if (SourceName(r) == name && OnShowSource)
                    OnShowSource(r);
        });
        auto *combo = new QComboBox(m_grid);
        combo->setObjectName(QStringLiteral("cbbDestItem"));
        combo->addItems(m_destList);
        // No choice until the controller sets the row's default or saved destination.
        combo->setCurrentIndex(-1);
        m_grid->setCellWidget(row, c.Dest, combo);
        QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [this, combo] {
            // Muted updates, such as loading or refilling the lists, neither replace field maps
            // nor report a change; only a user's pick does.
            if (Muted())
                return;
            for (int r = 0; r < RowCount(); ++r)
                if (DestCombo(r) == combo && OnDestChanged)
                    OnDestChanged(r);
            DoChange();
        });
        auto *fields = new QTableWidgetItem(fieldsIcon, QString());
        fields->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        fields->setToolTip(QStringLiteral("Map Fields"));
        m_grid->setItem(row, c.Fields, fields);
        m_grid->setItem(row, c.Result, new QTableWidgetItem);
        m_grid->setItem(row, c.Rows, new QTableWidgetItem);
    }
}

QString TItemMapView::SourceName(int row) const {
    QTableWidgetItem *item = m_grid->item(row, m_package.Columns.Source);
    return item ? item->text() : QString();
}

bool TItemMapView::Included(int row) const {
    QTableWidgetItem *item = m_grid->item(row, m_package.Columns.Include);
    return item && item->checkState() == Qt::Checked;
}

void TItemMapView::SetIncluded(int row, bool included) {
    if (QTableWidgetItem *item = m_grid->item(row, m_package.Columns.Include))
        item->setCheckState(included ? Qt::Checked : Qt::Unchecked);
}

QComboBox *TItemMapView::DestCombo(int row) const {
    return qobject_cast<QComboBox *>(m_grid->cellWidget(row, m_package.Columns.Dest));
}

QString TItemMapView::DestName(int row) const {
    QComboBox *combo = DestCombo(row);
    return combo ? combo->currentText() : QString();
}

void TItemMapView::SetDestName(int row, const QString &name) {
    QComboBox *combo = DestCombo(row);
    if (!combo)
        return;
    // The match is exact and case-sensitive, so a name that differs only in case is added as a new
    // entry.
    int index = combo->findText(name, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (index < 0) {
        // An unknown name is inserted before the last entry, which FillList makes "To Be Created",
        // so that entry stays last.
        combo->insertItem(combo->count() - 1, name);
        index = combo->findText(name, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    }
    combo->setCurrentIndex(index);
}

void TItemMapView::SetDestList(const QStringList &entries) {
    TMutedView muted(this);
    m_destList = entries;
    for (int row = 0; row < RowCount(); ++row) {
        QComboBox *combo = DestCombo(row);
        if (!combo)
            continue;
        const QString current = combo->currentText();
        combo->clear();
        combo->addItems(entries);
        // A combo keeps its choice only when the same text is still listed; otherwise its index
        // becomes -1, leaving the row for FillDefaults(false).
        const int index = combo->findText(current, Qt::MatchFixedString | Qt::MatchCaseSensitive);
        combo->setCurrentIndex(index);
    }
}

void TItemMapView::SelectAll(bool include) {
    {
        TMutedView muted(this);
        for (int row = 0; row < RowCount(); ++row)
            SetIncluded(row, include);
    }
    DoChange();
}

void TItemMapView::Tell(int row, const QString &message) {
    // A row of -1, or any row out of range, shows the message without moving the selection.
    if (row >= 0 && row < RowCount())
        m_grid->setCurrentCell(row, m_package.Columns.Source);
    Inform(message, m_grid);
}

// Fields mapper

TFieldsMapper::TFieldsMapper()
    : m_dialog(std::make_unique<TMapFieldsDlg>()),
      m_package(std::make_unique<TFieldMapUIPackage>()),
      m_controller(std::make_unique<TTableFieldMapController>()) {
    // The dialog's widgets are bound to the package once; each Edit call then reuses the same
    // dialog, package and controller.
    m_package->Attach(m_dialog.get());
    // OK is accepted only when the field-map controller's validation passes.
    m_dialog->OnCheck = [this] { return m_controller->Validate(); };
}

TFieldsMapper::~TFieldsMapper() = default;

bool TFieldsMapper::Edit(TSourceOptions &source, TDestOptions &dest, const QString &stored,
                         bool show) {
    m_controller->SetSourceDestOptions(&source, &dest);
    // The UI package is handed over on the first Edit only, after the options for that pair are
    // already set.
    if (!m_bound) {
        m_controller->SetUIPackage(m_package.get());
        m_bound = true;
    }
    // A stored map text is read into the options before LoadSessionOptions turns it into grid
    // rows.
    if (!stored.isEmpty()) {
        TFieldsMapStringTranslator::Read(stored, source, dest);
        m_controller->LoadSessionOptions();
    } else {
        // Always rebuilt from this pair's columns: nothing of the previous pair stays.
        m_controller->SourceChanged();
    }
    // With show false, no dialog opens and the automatic map is saved as it is; with Cancel,
    // nothing is saved back and false is returned.
    if (show && m_dialog->exec() != QDialog::Accepted)
        return false;
    m_controller->SaveSessionOptions();
    return true;
}

// Column controllers

TItemMapView *TItemMapColumnController::Grid() const {
    // Without a parent there is no grid, and every method below returns early.
    return m_parent ? m_parent->MapView() : nullptr;
}

TNToNItemMapOptions &TItemMapColumnController::Map() const {
    // Map() needs a parent, so it must only be used after SetParent.
    return m_parent->Map();
}

void TTableItemMapSourceColumnController::Rebuild() {
    TItemMapView *grid = Grid();
    if (!grid)
        return;
    // Rows that stay keep their include flag and destination.
    QHash<QString, QPair<bool, QString>> before;
    for (int row = 0; row < grid->RowCount(); ++row)
        before.insert(grid->SourceName(row), {grid->Included(row), grid->DestName(row)});
    const QStringList sources = m_parent->SourceItems();
    grid->SetRows(sources);
    TMutedView muted(grid);
    for (int row = 0; row < sources.size(); ++row) {
        const auto it = before.constFind(sources[row]);
        if (it == before.constEnd())
            continue;
        grid->SetIncluded(row, it->first);
        // An empty saved destination is not restored, so the row keeps no choice and
        // FillDefaults(false) fills it later.
        if (!it->second.isEmpty())
            grid->SetDestName(row, it->second);
    }
}

void TTableItemMapSourceColumnController::LoadOptions() {
    TItemMapView *grid = Grid();
    if (!grid)
        return;
    grid->SetRows(m_parent->SourceItems());
    TMutedView muted(grid);
    const QList<TItemMapItem> &items = Map().Items();
    for (int row = 0; row < grid->RowCount(); ++row) {
        bool included = false;
        for (const TItemMapItem &item : items)
            included = included || (item.Enabled && item.SourceName == grid->SourceName(row));
        grid->SetIncluded(row, included);
    }
}

bool TTableItemMapSourceColumnController::Check() {
    TItemMapView *grid = Grid();
    if (!grid)
        return true;
    for (int row = 0; row < grid->RowCount(); ++row)
        if (grid->Included(row))
            return true;
    grid->Tell(-1, QStringLiteral("please select items"));
    return false;
}

void TTableItemMapDestColumnController::FillList() {
    TItemMapView *grid = Grid();
    TNItemDestSetOptions *destSet = m_parent->DestSet();
    if (!grid || !destSet)
        return;
    QStringList entries;
    // Real table names come only from schema contain options; any other kind offers just "To Be
    // Created".
    if (auto *contain = dynamic_cast<TSchemaContainOptions *>(&destSet->ContainOptions()))
        entries = contain->Tables();
    // "To Be Created" always goes last, which the insertions in SetDestName and ShowCreated depend
    // on.
    entries << ToBeCreated();
    grid->SetDestList(entries);
}

QString TTableItemMapDestColumnController::DefaultDest(const QString &source) const {
    TItemMapView *grid = Grid();
    if (!grid)
        return ToBeCreated();
    QStringList tables = grid->DestList();
    // "To Be Created" is never chosen by name matching; it only serves as the fallback.
    tables.removeAll(ToBeCreated());
    const int dot = int(source.lastIndexOf(QLatin1Char('.')));
    // The first try uses the text before the last dot. For example, "orders.csv" with tables
    // ORDERS and CUSTOMERS yields ORDERS.
    QString found = listed(tables, dot >= 0 ? source.left(dot) : source);
    if (found.isEmpty())
        found = listed(tables, TDestSetContainOptions::DestItemName(source));
    return found.isEmpty() ? ToBeCreated() : found;
}

void TTableItemMapDestColumnController::FillDefaults(bool all) {
    TItemMapView *grid = Grid();
    if (!grid)
        return;
    TMutedView muted(grid);
    // With all false, only rows with no choice are filled, so choices the user made stay.
    for (int row = 0; row < grid->RowCount(); ++row)
        if (all || grid->DestCombo(row)->currentIndex() < 0)
            grid->SetDestName(row, DefaultDest(grid->SourceName(row)));
}

void TTableItemMapDestColumnController::LoadOptions() {
    TItemMapView *grid = Grid();
    if (!grid)
        return;
    FillList();
    TMutedView muted(grid);
    QStringList missing;
    const QList<TItemMapItem> &items = Map().Items();
    for (int row = 0; row < grid->RowCount(); ++row) {
        QString dest;
        bool saved = false;
        // When several saved items share the source name, the last one wins.
        for (const TItemMapItem &item : items)
            if (item.SourceName == grid->SourceName(row)) {
                dest = item.DestName;
                saved = true;
            }
        // Items absent from the map get the same default a new row would get.
        if (!saved) {
            grid->SetDestName(row, DefaultDest(grid->SourceName(row)));
            continue;
        }
        QString entry = isToBeCreated(dest) ? ToBeCreated() : listed(grid->DestList(), dest);
        // A saved table that is no longer listed is collected for the message and shown as "To Be
        // Created".
        if (entry.isEmpty()) {
            missing << dest;
            entry = ToBeCreated();
        }
        grid->SetDestName(row, entry);
    }
    if (!missing.isEmpty())
        grid->Tell(-1, QStringLiteral("Destination tables not found: ") + quotedList(missing) +
                           QStringLiteral(". They are set to \"To Be Created\"; nothing is "
                                          "created before the run."));
}

bool TTableItemMapDestColumnController::Check() {
    TItemMapView *grid = Grid();
    if (!grid)
        return true;
    for (int row = 0; row < grid->RowCount(); ++row)
        if (grid->Included(row) && grid->DestName(row).trimmed().isEmpty()) {
            grid->Tell(row,
                       QStringLiteral("please config dest table #") + QString::number(row + 1));
            return false;
        }
    return true;
}

void TTableItemMapDestColumnController::ShowCreated() {
    TItemMapView *grid = Grid();
    if (!grid)
        return;
    TMutedView muted(grid);
    for (int row = 0; row < grid->RowCount(); ++row) {
        // Only included rows that still read "To Be Created" take a created table name.
        if (!grid->Included(row) || grid->DestName(row) != ToBeCreated())
            continue;
        // CreatedTables maps a source name to the table the run created for it; rows with no entry
        // are left alone.
        const QString created = ValueOf(Map().CreatedTables, grid->SourceName(row));
        if (created.isEmpty())
            continue;
        QStringList list = grid->DestList();
        if (listed(list, created).isEmpty()) {
            // The new table is inserted before "To Be Created" and the list is handed to every
            // row, so each combo can show it.
            list.insert(list.size() - 1, created);
            grid->SetDestList(list);
        }
        grid->SetDestName(row, listed(grid->DestList(), created));
    }
}

TTableItemMapFiledsConfigColumnController::TTableItemMapFiledsConfigColumnController()
    : m_mapper(std::make_unique<TFieldsMapper>()) {}

TTableItemMapFiledsConfigColumnController::~TTableItemMapFiledsConfigColumnController() = default;

bool TTableItemMapFiledsConfigColumnController::SelectPair(int row) {
    TItemMapView *grid = Grid();
    TNItemSourceSetOptions *sourceSet = m_parent->SourceSet();
    TNItemDestSetOptions *destSet = m_parent->DestSet();
    // Fails when either set is absent or the source set cannot select the row's item; the
    // destination selection result is not checked.
    if (!grid || !sourceSet || !destSet)
        return false;
    if (!sourceSet->SelectItemByName(grid->SourceName(row)))
        return false;
    destSet->SelectDestItem(grid->DestName(row));
    return true;
}

void TTableItemMapFiledsConfigColumnController::ConfigFields(int row) {
    TItemMapView *grid = Grid();
    if (!grid || row < 0 || row >= grid->RowCount())
        return;
    // A row with no real destination has no columns to map to, so the dialog is refused.
    if (isToBeCreated(grid->DestName(row))) {
        grid->Tell(row, QStringLiteral("You need choice a destination item before config fields."));
        return;
    }
    if (!SelectPair(row))
        return;
    const QString source = grid->SourceName(row);
    TNItemSourceSetOptions *sourceSet = m_parent->SourceSet();
    TNItemDestSetOptions *destSet = m_parent->DestSet();
    // The stored map for this source, if any, seeds the dialog; a cancelled dialog leaves the
    // stored text unchanged.
    if (!m_mapper->Edit(sourceSet->SourceOptions(), destSet->DestOptions(),
                        ValueOf(Map().DestColumnOptions().FieldsMaps, source), true))
        return;
    SetValue(Map().DestColumnOptions().FieldsMaps, source,
             TFieldsMapStringTranslator::Write(sourceSet->SourceOptions(), destSet->DestOptions()));
    // The change is reported once the new text is stored, so listeners see the updated map.
    grid->DoChange();
}

void TTableItemMapFiledsConfigColumnController::AutoMapMissing() {
    TItemMapView *grid = Grid();
    if (!grid || !m_parent->SourceSet() || !m_parent->DestSet())
        return;
    TNameValues &maps = Map().DestColumnOptions().FieldsMaps;
    for (int row = 0; row < grid->RowCount(); ++row) {
        const QString source = grid->SourceName(row);
        // Rows with no real destination or with a stored map are skipped, so edited maps are never
        // overwritten. Unchecked rows still get an automatic map.
        if (isToBeCreated(grid->DestName(row)) || HasName(maps, source))
            continue;
        if (!SelectPair(row))
            continue;
        TSourceOptions &sourceOptions = m_parent->SourceSet()->SourceOptions();
        TDestOptions &destOptions = m_parent->DestSet()->DestOptions();
        // show is false, so the pair gets its automatic map without a dialog, then the result is
        // stored under the source name.
        m_mapper->Edit(sourceOptions, destOptions, QString(), false);
        SetValue(maps, source, TFieldsMapStringTranslator::Write(sourceOptions, destOptions));
    }
}

void TTableItemMapFiledsConfigColumnController::DestReplaced(int row) {
    TItemMapView *grid = Grid();
    if (!grid)
        return;
    const QString source = grid->SourceName(row);
    TNameValues &maps = Map().DestColumnOptions().FieldsMaps;
    // The old map is dropped by case-insensitive name, so AutoMapMissing builds a fresh one for
    // the new destination. If the new choice is "To Be Created", no map stays.
    maps.erase(std::remove_if(maps.begin(), maps.end(),
                              [&source](const QPair<QString, QString> &entry) {
                                  return entry.first.compare(source, Qt::CaseInsensitive) == 0;
                              }),
               maps.end());
    AutoMapMissing();
}

bool TTableItemMapFiledsConfigColumnController::Check() {
    TItemMapView *grid = Grid();
    if (!grid)
        return true;
    const TNameValues &maps = Map().DestColumnOptions().FieldsMaps;
    for (int row = 0; row < grid->RowCount(); ++row) {
        // Only included rows with a real destination need field maps.
        if (!grid->Included(row) || isToBeCreated(grid->DestName(row)))
            continue;
        const QString source = grid->SourceName(row);
        const QString prefix = QStringLiteral("please config table #") + QString::number(row + 1) +
                               QLatin1Char(' ') + source;
        const QString text = ValueOf(maps, source);
        if (text.trimmed().isEmpty()) {
            grid->Tell(row, prefix + QStringLiteral(" fields"));
            return false;
        }
        // Each '|' entry holds ';'-separated parts: a selected flag, then two names that must both
        // be non-blank when the flag is set.
        const QStringList entries = SplitTrimmed(text, '|');
        for (int i = 0; i < entries.size(); ++i) {
            const QStringList parts = entries[i].split(QLatin1Char(';'));
            bool selected = false;
            try {
                selected = StrToBool(parts.value(0));
            } catch (const std::exception &) {
                selected = false;
            }
            if (selected &&
                (parts.value(1).trimmed().isEmpty() || parts.value(2).trimmed().isEmpty())) {
                grid->Tell(row, prefix + QStringLiteral(" field #") + QString::number(i + 1) +
                                    QLatin1Char(' ') + parts.value(1));
                return false;
            }
        }
    }
    return true;
}

// The map controller

TNToNItemMapController::TNToNItemMapController() {
    auto source = std::make_unique<TTableItemMapSourceColumnController>();
    auto dest = std::make_unique<TTableItemMapDestColumnController>();
    auto fields = std::make_unique<TTableItemMapFiledsConfigColumnController>();
    // Raw pointers are kept before ownership moves to the sub-controller list, so the typed calls
    // below can reach each one.
    m_source = source.get();
    m_dest = dest.get();
    m_fields = fields.get();
    // Each column controller reaches the grid, the sets and the map through this parent.
    for (TItemMapColumnController *c :
         std::initializer_list<TItemMapColumnController *>{m_source, m_dest, m_fields})
        c->SetParent(this);
    AddSubController(std::move(source));
    AddSubController(std::move(dest));
    AddSubController(std::move(fields));
}

void TNToNItemMapController::SetOptions(TDataConvertModel *options) {
    m_map = dynamic_cast<TNToNItemMapOptions *>(options);
    // Options of any other kind raise a cast error that names their class.
    if (!m_map)
        throw TRttiUtil::CastError(QStringLiteral("TDataConvertModel"),
                                   QStringLiteral("TNToNItemMapOptions"),
                                   options ? options->ClassName() : QString());
    m_options = options;
    // Every column controller gets the same options object.
    for (const auto &sub : SubControllers())
        sub->SetOptions(options);
}

TNItemSourceSetOptions *TNToNItemMapController::SourceSet() const {
    return m_map ? dynamic_cast<TNItemSourceSetOptions *>(m_map->SourceSet()) : nullptr;
}

TNItemDestSetOptions *TNToNItemMapController::DestSet() const {
    return m_map ? dynamic_cast<TNItemDestSetOptions *>(m_map->DestSet()) : nullptr;
}

QStringList TNToNItemMapController::SourceItems() const {
    TNItemSourceSetOptions *set = SourceSet();
    if (!set)
        return {};
    QStringList items = set->ChoiceOptions().ChosenItems();
    // A chosen table the schema no longer lists cannot be mapped (the source page named it).
    if (auto *choice = dynamic_cast<TSchemaChoiceOptions *>(&set->ChoiceOptions())) {
        const QStringList &tables = choice->SchemaOptions().Tables;
        items.erase(std::remove_if(items.begin(), items.end(),
                                   [&tables](const QString &t) { return !tables.contains(t); }),
                    items.end());
    }
    return items;
}

void TNToNItemMapController::InitUI() {
    auto *package = dynamic_cast<TItemMapUIPackage *>(m_package);
    if (!package)
        throw TRttiUtil::CastError(QStringLiteral("TUIPackage"),
                                   QStringLiteral("TItemMapUIPackage"),
                                   m_package ? m_package->ClassName() : QString());
    auto view = std::make_unique<TItemMapView>(*package);
    // The callbacks route grid events to the fields controller, so the view itself holds no
    // mapping logic.
    view->OnFieldsClick = [this](int row) { m_fields->ConfigFields(row); };
    view->OnDestChanged = [this](int row) { m_fields->DestReplaced(row); };
    view->OnShowSource = [this](int row) {
        TNItemSourceSetOptions *set = SourceSet();
        TDBObjectFactory *side = DBGlobalStore::SourceDBObjectFactory;
        // The viewer needs a source factory with a dictionary; without one, the click does
        // nothing.
        if (!set || !side || !side->Dictionary())
            return;
        QString schema;
        if (auto *choice = dynamic_cast<TSchemaChoiceOptions *>(&set->ChoiceOptions()))
            schema = choice->SchemaOptions().SchemaName;
        ShowTableData(side, schema, MapView()->SourceName(row));
    };
    SetView(std::move(view));
}

void TNToNItemMapController::InitUIForSubControllers() {
    for (const auto &sub : SubControllers())
        sub->SetUIPackage(m_package);
    // The list is filled as soon as the sub-controllers have the package, so the first rows
    // already have entries.
    m_dest->FillList();
}

void TNToNItemMapController::SourceChanged() {
    if (!MapView())
        return;
    // The list comes first, so restored names and defaults find their entries. Defaults run after
    // the rebuild, and field maps after the defaults, since AutoMapMissing skips rows still set to
    // "To Be Created".
    m_dest->FillList();
    m_source->Rebuild();
    m_dest->FillDefaults(false);
    m_fields->AutoMapMissing();
    SaveOptions();
}

void TNToNItemMapController::DestChanged() {
    if (!MapView())
        return;
    m_dest->FillList();
    // Choices that the new list no longer holds were cleared by SetDestList, and defaults refill
    // them.
    m_dest->FillDefaults(false);
    SaveOptions();
}

void TNToNItemMapController::AfterRun() {
    // Tables created by the run replace "To Be Created" before the items are saved.
    m_dest->ShowCreated();
    SaveOptions();
}

void TNToNItemMapController::SaveOptions() {
    TItemMapView *grid = MapView();
    if (!grid || !m_map)
        return;
    QList<TItemMapItem> items;
    // Every row is written in grid order, unchecked ones with Enabled false, replacing the
    // previous items.
    for (int row = 0; row < grid->RowCount(); ++row)
        items.append(TItemMapItem{grid->Included(row), grid->SourceName(row), grid->DestName(row)});
    m_map->Items() = items;
}

void RegisterItemMapClasses() {
    // The names under which the wizard creates the page, the package and each controller.
    RegisterWizardPage<TItemMapDlg>("ItemMapDlg");
    RegisterWizardPart<TItemMapUIPackage>("ItemMapUIPackage");
    RegisterWizardPart<TNToNItemMapController>("NToNItemMapController");
    RegisterWizardPart<TTableItemMapSourceColumnController>("TableItemMapSourceColumnController");
    RegisterWizardPart<TTableItemMapDestColumnController>("TableItemMapDestColumnController");
    RegisterWizardPart<TTableItemMapFiledsConfigColumnController>(
        "TableItemMapFiledsConfigColumnController");
}

} // namespace velmora
