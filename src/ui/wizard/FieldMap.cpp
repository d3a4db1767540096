/*
 * Keeps a grid that pairs each source column with a target column, a date format and a NULLIF
 * text, and moves that grid to and from the source and destination options. The view builds the
 * rows and checks them, and the controller fills them. Rebuild runs in a set order: source rows
 * first, then the target drop-down, then AutoMatch, because AutoMatch reads the drop-down the view
 * holds. SaveOptions appends each included row to the source column list and the destination field
 * list together, so the k-th selected column pairs with the k-th field. LoadOptions reads that
 * pairing back by position.
 */
#include "FieldMap.h"

#include "WizardClassInit.h"
#include "db/DBGlobalStore.h"
#include "db/DBObjectFactory.h"
#include "formats/dates/DateFormatMatcher.h"
#include "formats/dates/DateFormatParser.h"
#include "session/dest/TableDestOptions.h"
#include "session/source/SourceOptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>

namespace velmora {

namespace {

// Edits a cell with a drop-down of the given entries; an editable one also takes typed text.
class TComboDelegate : public QStyledItemDelegate {
public:
    // The entries come from a function, so each editor that opens shows the list as it stands at
    // that moment, not as it stood when the delegate was made.
    TComboDelegate(std::function<QStringList()> entries, bool editable, QObject *parent)
        : QStyledItemDelegate(parent), m_entries(std::move(entries)), m_editable(editable) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &,
                          const QModelIndex &) const override {
        auto *combo = new QComboBox(parent);
        combo->setEditable(m_editable);
        // A blank first entry lets the user clear a cell back to no choice.
        combo->addItem(QString());
        combo->addItems(m_entries());
        // Committing and closing on activation makes a pick take effect at once, without the user
        // leaving the cell; the cast is needed because createEditor is const while the signals are
        // not.
        connect(combo, &QComboBox::activated, this, [this, combo] {
            auto *self = const_cast<TComboDelegate *>(this);
            emit self->commitData(combo);
            emit self->closeEditor(combo);
        });
        return combo;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override {
        auto *combo = static_cast<QComboBox *>(editor);
        const QString text = index.data(Qt::EditRole).toString();
        const int found = combo->findText(text);
        // On a non-editable combo, a stored text that is not in the list leaves the blank first
        // entry selected, so saving without a new pick writes an empty text.
        if (found >= 0)
            combo->setCurrentIndex(found);
        else if (m_editable)
            combo->setEditText(text);
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override {
        auto *combo = static_cast<QComboBox *>(editor);
        const QString text = combo->currentText();
        // Writing only a changed text keeps an open-and-close with no edit from firing
        // itemChanged, and so from reporting a change.
        if (model->data(index, Qt::EditRole).toString() != text)
            model->setData(index, text, Qt::EditRole);
    }

private:
    std::function<QStringList()> m_entries;
    bool m_editable;
};

QTableWidgetItem *textItem(const QString &text, bool editable) {
    auto *item = new QTableWidgetItem(text);
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (editable)
        flags |= Qt::ItemIsEditable;
    item->setFlags(flags);
    return item;
}

// The key flag rides on the Include cell under this role, so it travels with the row but never
// shows in the grid.
constexpr int kKeyRole = Qt::UserRole + 1;

} // namespace

// Package

void TFieldMapUIPackage::Attach(QWidget *form) {
    m_form = form;
    m_mapColumns = FindOptional<QCheckBox>(form, QStringLiteral("cbMapColumns"));
    m_grid = Find<QTableWidget>(form, QStringLiteral("grdFields"));
    m_selectAll = Find<QPushButton>(form, QStringLiteral("btnSelectAll"));
    m_selectNone = Find<QPushButton>(form, QStringLiteral("btnSelectNone"));
}

// View

TFieldMapView::TFieldMapView(TFieldMapUIPackage &package)
    : m_package(package), m_grid(package.Grid()) {
    // A grid built with fewer columns is widened to the five the view addresses; a wider one is
    // left as it is.
    if (m_grid->columnCount() < colCount)
        m_grid->setColumnCount(colCount);
    m_grid->setItemDelegateForColumn(
        colTarget, new TComboDelegate([this] { return m_targets; }, false, m_grid));
    m_grid->setItemDelegateForColumn(
        colFormat, new TComboDelegate([this] { return m_formats; }, true, m_grid));
    // NULLIF is always hidden, and Format stays hidden until SetFormatList receives a non-empty
    // list.
    m_grid->setColumnHidden(colNullIf, true);
    m_grid->setColumnHidden(colFormat, true);
    QHeaderView *header = m_grid->horizontalHeader();
    header->setSectionResizeMode(colInclude, QHeaderView::ResizeToContents);
    // Stretches the Source, Target and Format columns; the hidden NULLIF column is left out.
    for (int c = colSource; c <= colFormat; ++c)
        header->setSectionResizeMode(c, QHeaderView::Stretch);
    m_grid->verticalHeader()->setVisible(false);
    // Every trigger, a single click included, opens the editor, so a target combo opens on the
    // first click.
    m_grid->setEditTriggers(QAbstractItemView::AllEditTriggers);

    RegisterEvent(m_grid, &QTableWidget::itemChanged, QStringLiteral("OnChange"),
                  [this] { DoChange(); });
    RegisterEvent(m_package.SelectAll(), &QPushButton::clicked, QStringLiteral("OnClick"),
                  [this] { SelectAll(true); });
    RegisterEvent(m_package.SelectNone(), &QPushButton::clicked, QStringLiteral("OnClick"),
                  [this] { SelectAll(false); });
    if (QCheckBox *map = m_package.MapColumns())
        RegisterEvent(map, &QCheckBox::toggled, QStringLiteral("OnClick"), [this] {
            UpdateMapColumnsVisibility();
            DoChange();
        });
    // Applies the box's starting state, so a form with the box unchecked opens with the grid
    // hidden.
    UpdateMapColumnsVisibility();
}

void TFieldMapView::UpdateMapColumnsVisibility() {
    const bool visible = MapColumns();
    // The grid and both selection buttons share one visibility, so Select All can never act on a
    // hidden grid.
    m_grid->setVisible(visible);
    m_package.SelectAll()->setVisible(visible);
    m_package.SelectNone()->setVisible(visible);
}

int TFieldMapView::RowCount() const {
    return m_grid->rowCount();
}

void TFieldMapView::SetRows(const QStringList &sourceNames) {
    // Muting keeps the per-cell itemChanged signals from reporting a change for every item built.
    TMutedView muted(this);
    // clearContents drops the old items before the row count changes, so no old target or format
    // is left on a reused row.
    m_grid->clearContents();
    m_grid->setRowCount(int(sourceNames.size()));
    for (int row = 0; row < sourceNames.size(); ++row) {
        auto *include = new QTableWidgetItem;
        include->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        include->setCheckState(Qt::Checked);
        m_grid->setItem(row, colInclude, include);
        m_grid->setItem(row, colSource, textItem(sourceNames[row], false));
        m_grid->setItem(row, colTarget, textItem(QString(), true));
        m_grid->setItem(row, colFormat, textItem(QString(), true));
        m_grid->setItem(row, colNullIf, textItem(QString(), true));
    }
}

QString TFieldMapView::SourceName(int row) const {
    const QTableWidgetItem *item = m_grid->item(row, colSource);
    return item ? item->text() : QString();
}

bool TFieldMapView::Included(int row) const {
    const QTableWidgetItem *item = m_grid->item(row, colInclude);
    // A row without an Include item counts as not included, as does a partly checked box.
    return item && item->checkState() == Qt::Checked;
}

void TFieldMapView::SetIncluded(int row, bool included) {
    if (QTableWidgetItem *item = m_grid->item(row, colInclude))
        item->setCheckState(included ? Qt::Checked : Qt::Unchecked);
}

QString TFieldMapView::Target(int row) const {
    const QTableWidgetItem *item = m_grid->item(row, colTarget);
    return item ? item->text() : QString();
}

void TFieldMapView::SetTarget(int row, const QString &target) {
    if (QTableWidgetItem *item = m_grid->item(row, colTarget))
        item->setText(target);
}

QString TFieldMapView::Format(int row) const {
    const QTableWidgetItem *item = m_grid->item(row, colFormat);
    return item ? item->text() : QString();
}

void TFieldMapView::SetFormat(int row, const QString &format) {
    if (QTableWidgetItem *item = m_grid->item(row, colFormat))
        item->setText(format);
}

QString TFieldMapView::NullIf(int row) const {
    const QTableWidgetItem *item = m_grid->item(row, colNullIf);
    return item ? item->text() : QString();
}

void TFieldMapView::SetNullIf(int row, const QString &nullIf) {
    if (QTableWidgetItem *item = m_grid->item(row, colNullIf))
        item->setText(nullIf);
}

bool TFieldMapView::KeyFlag(int row) const {
    const QTableWidgetItem *item = m_grid->item(row, colInclude);
    return item && item->data(kKeyRole).toBool();
}

void TFieldMapView::SetKeyFlag(int row, bool key) {
    if (QTableWidgetItem *item = m_grid->item(row, colInclude))
        item->setData(kKeyRole, key);
}

void TFieldMapView::SetTargetList(const QStringList &targets) {
    m_targets = targets;
}

void TFieldMapView::SetFormatList(const QStringList &formats) {
    m_formats = formats;
    // An empty list, such as when the destination has no date parser, hides the Format column.
    m_grid->setColumnHidden(colFormat, formats.isEmpty());
}

void TFieldMapView::Tell(const QString &message) {
    Inform(message, m_grid);
}

bool TFieldMapView::MapColumns() const {
    // With no cbMapColumns on the form, for example in the Map Fields dialog, mapping is always
    // on.
    return !m_package.MapColumns() || m_package.MapColumns()->isChecked();
}

void TFieldMapView::SelectAll(bool include) {
    {
        // The mute ends at the closing brace, before DoChange, so the whole batch reports as one
        // change rather than one per row.
        TMutedView muted(this);
        for (int row = 0; row < RowCount(); ++row)
            SetIncluded(row, include);
    }
    DoChange();
}

bool TFieldMapView::CheckInput() {
    // With mapping off the grid is not used, so nothing in it can fail the check.
    if (!MapColumns())
        return true;
    const int rows = RowCount();
    bool any = false;
    for (int row = 0; row < rows && !any; ++row)
        any = Included(row);
    if (!any) {
        Inform(QStringLiteral("please select table fields."), m_grid);
        return false;
    }
    auto focusRow = [this](int row) {
        m_grid->setCurrentCell(row, colTarget);
        m_grid->scrollToItem(m_grid->item(row, colTarget));
    };
    // This check runs before the duplicate test, so two included rows with empty targets are
    // reported as unconfigured, not as duplicates.
    for (int row = 0; row < rows; ++row)
        if (Included(row) && Target(row).isEmpty()) {
            focusRow(row);
            Inform(QStringLiteral("please config field #") + QString::number(row + 1), m_grid);
            return false;
        }
    // For example, if rows 1 and 3 both target ID, then at i=0 the scan finds j=2, focuses row 3
    // and names field #3 against field #1; the first pair found wins.
    for (int i = 0; i < rows; ++i) {
        if (!Included(i))
            continue;
        for (int j = 0; j < rows; ++j)
            if (j != i && Included(j) && Target(j) == Target(i)) {
                focusRow(j);
                Inform(QStringLiteral("field #") + QString::number(j + 1) +
                           QStringLiteral(" should not same as field #") + QString::number(i + 1) +
                           QStringLiteral(" please change it."),
                       m_grid);
                return false;
            }
    }
    return true;
}

// Controller

TFieldMapController::TFieldMapController() = default;
TFieldMapController::~TFieldMapController() = default;

void TFieldMapController::SetSourceDestOptions(TSourceOptions *source, TDestOptions *dest) {
    m_source = source;
    m_dest = dest;
    // The destination options also become the part's own options in the base controller.
    SetOptions(dest);
}

TFieldMapView *TFieldMapController::MapView() const {
    return static_cast<TFieldMapView *>(View());
}

std::unique_ptr<TFieldMapView> TFieldMapController::NewView(TFieldMapUIPackage &package) {
    return std::make_unique<TFieldMapView>(package);
}

void TFieldMapController::InitUI() {
    auto *package = dynamic_cast<TFieldMapUIPackage *>(m_package);
    // The package must be a field-map package; any other kind raises a cast error that names its
    // class.
    if (!package)
        throw TRttiUtil::CastError(QStringLiteral("TUIPackage"),
                                   QStringLiteral("TFieldMapUIPackage"),
                                   m_package ? m_package->ClassName() : QString());
    SetView(NewView(*package));
    // The view exists only from here on, which is why the fill methods return early while
    // MapView() is null.
    Rebuild();
}

TDateFormatParser *TFieldMapController::Parser() {
    // The parser is built at most once per controller; a null result is kept as well, so a
    // destination with no parser is not looked up again.
    if (!m_parserTried) {
        m_parserTried = true;
        m_parser = NewParser();
        if (m_parser)
            m_matcher = std::make_unique<TTableDateFormatMatcher>(
                m_parser.get(), [this](const QString &name) { return IsDateColumn(name); });
    }
    return m_parser.get();
}

std::unique_ptr<TDateFormatParser> TFieldMapController::NewParser() const {
    TDBObjectFactory *dest = DBGlobalStore::DestDBObjectFactory;
    if (!dest)
        return nullptr;
    // The parser class is looked up by name: the destination's database type name followed by
    // DateFormatParser, qualified. When that class is not registered, there is no parser and the
    // format list stays empty.
    const QString name =
        QualifiedClassName(dest->DBTypeName() + QStringLiteral("DateFormatParser"));
    if (!TRttiUtil::IsRegistered(name))
        return nullptr;
    return TRttiUtil::CreateObjectAs<TDateFormatParser>(name, QStringLiteral("TDateFormatParser"));
}

QString TFieldMapController::TargetKey() const {
    // Newline-joined names compare equal only when the target has the same columns in the same
    // order; DestChanged uses this to tell a new target from the same one.
    return TargetColumns().join(QLatin1Char('\n'));
}

void TFieldMapController::FillSourceRows() {
    if (!MapView())
        return;
    // The list is recorded so DestChanged can tell whether the source columns changed since the
    // last build.
    m_builtSource = m_source ? m_source->AllColumnNames : QStringList();
    MapView()->SetRows(m_builtSource);
}

void TFieldMapController::FillTargetList() {
    if (!MapView())
        return;
    m_builtTarget = TargetKey();
    MapView()->SetTargetList(TargetColumns());
    TDateFormatParser *parser = Parser();
    MapView()->SetFormatList(parser ? parser->FormatChoices() : QStringList());
}

void TFieldMapController::AutoMatch() {
    TFieldMapView *view = MapView();
    if (!view || !m_source)
        return;
    // AutoMatch reads the list FillTargetList gave the view, so it must run after it.
    const QStringList &targets = view->TargetList();
    const int rows = view->RowCount();
    // Rows of an older source (more or fewer than the source has now) are not matched: the
    // rows are rebuilt first.
    if (targets.isEmpty() || rows == 0 || m_source->AllColumnNames.size() != rows)
        return;
    TMutedView muted(view);
    // Returns the target's own spelling, so a case-insensitive match stores the table's name, not
    // the source's.
    auto find = [&targets](const QString &name) -> QString {
        for (const QString &target : targets)
            if (target.compare(name, Qt::CaseInsensitive) == 0)
                return target;
        return QString();
    };
    // Every row is cleared first, so nothing from an earlier match outlives this one.
    for (int i = 0; i < rows; ++i) {
        view->SetTarget(i, QString());
        view->SetFormat(i, QString());
        view->SetNullIf(i, QString());
        // NULLIF stays empty: a database source delivers its NULLs as such, and a text that
        // reads "NULL" (a name, a code) is a value to keep.
        QString name = view->SourceName(i).trimmed();
        QString target = find(name);
        if (target.isEmpty()) {
            for (QChar c :
                 {QLatin1Char('.'), QLatin1Char(':'), QLatin1Char('\\'), QLatin1Char('/')})
                name.replace(c, QLatin1Char('_'));
            target = find(name);
        }
        // Position is only a fallback when the counts agree. With two source columns and two
        // targets, an unmatched second column takes the second target, but with three targets it
        // stays unmapped.
        if (target.isEmpty() && targets.size() == rows)
            target = targets[i];
        if (target.isEmpty())
            continue;
        view->SetTarget(i, target);
        // Parser() is called for its side effect of creating the matcher on first use.
        Parser();
        if (m_matcher)
            view->SetFormat(i, m_matcher->Match(target, i, m_source->PreviewRows));
    }
}

void TFieldMapController::Rebuild() {
    FillSourceRows();
    FillTargetList();
    AutoMatch();
}

void TFieldMapController::SourceChanged() {
    // The target list is refreshed too, so the match never runs on a list of an older table.
    Rebuild();
}

void TFieldMapController::DestChanged() {
    if (!MapView())
        return;
    const QStringList source = m_source ? m_source->AllColumnNames : QStringList();
    // When the target columns, the source columns and the row count are all unchanged, the rows
    // keep the user's edits, so a change of load type or SQL file does not undo them.
    if (TargetKey() == m_builtTarget && source == m_builtSource &&
        MapView()->RowCount() == source.size())
        return;
    Rebuild();
}

void TFieldMapController::SaveOptions() {
    TFieldMapView *view = MapView();
    if (!view || !m_source || !m_dest)
        return;
    const bool map = view->MapColumns();
    m_source->MapColumns = map;
    // With mapping off, only the flag is written; the stored column and field lists are left as
    // they are.
    if (!map)
        return;
    m_source->ClearColumns();
    m_dest->ClearFields();
    // Unchecked rows are skipped, so only included rows reach the options, in grid order.
    for (int row = 0; row < view->RowCount(); ++row) {
        if (!view->Included(row))
            continue;
        const QString name = view->SourceName(row);
        int index = m_source->IndexOfColumn(name);
        // A name the source cannot index falls back to the row's position.
        if (index < 0)
            index = row;
        m_source->AddColumn(index, name);
        m_dest->AddFieldFromMap(view->Target(row), view->Format(row), view->NullIf(row),
                                view->KeyFlag(row));
    }
}

void TFieldMapController::LoadOptions() {
    TFieldMapView *view = MapView();
    if (!view || !m_source || !m_dest)
        return;
    // The automatic map is built first, so a session with no saved map still gets one.
    Rebuild();
    // A session that stored no map keeps the automatic one.
    if (m_source->SelectedColumnNames.isEmpty() && m_source->SelectedColumnIndexes.isEmpty() &&
        m_dest->DestFieldNames.isEmpty())
        return;
    // Older sessions name the selected columns by position only, or not at all (the field
    // list then follows the source columns in order).
    QStringList selected = m_source->SelectedColumnNames;
    const QStringList &all = m_source->AllColumnNames;
    if (selected.isEmpty() && !m_source->SelectedColumnIndexes.isEmpty()) {
        for (int index : m_source->SelectedColumnIndexes)
            selected.append(all.value(index));
    } else if (selected.isEmpty()) {
        // Without names or indexes, the first N source columns are taken, where N is the field
        // count. For example, 5 columns and 3 fields select the first 3.
        selected = all.mid(0, m_dest->DestFieldNames.size());
    }
    for (int row = 0; row < view->RowCount(); ++row) {
        // k is the row's place in the selected list, and by the positional pairing that
        // SaveOptions writes, also the index of its destination field.
        const int k = int(selected.indexOf(view->SourceName(row)));
        if (k < 0) {
            view->SetIncluded(row, false);
            view->SetTarget(row, QString());
            view->SetFormat(row, QString());
            continue;
        }
        view->SetIncluded(row, true);
        // A selection saved without a field list keeps the automatic targets.
        if (m_dest->DestFieldNames.isEmpty())
            continue;
        const QString target = m_dest->FieldName(k);
        view->SetTarget(row, target);
        view->SetFormat(row, m_dest->FieldDateFormat(k));
        view->SetNullIf(row, m_dest->FieldNullIf(k));
        // A row is marked as key when its target is listed in the destination's KeyFields.
        view->SetKeyFlag(row, m_dest->KeyFields.contains(target));
    }
}

bool TFieldMapController::Check() {
    return true;
}

// One destination table

TTableDestOptions *TTableFieldMapController::TableDest() const {
    // The cast is null when the destination is not a single table, in which case the target list
    // is empty and no column counts as a date.
    return dynamic_cast<TTableDestOptions *>(m_dest);
}

QStringList TTableFieldMapController::TargetColumns() const {
    QStringList names;
    if (TTableDestOptions *dest = TableDest())
        for (const TSessionFieldDesc &field : dest->TableFields())
            names.append(field.Name);
    return names;
}

bool TTableFieldMapController::IsDateColumn(const QString &name) const {
    if (TTableDestOptions *dest = TableDest())
        for (const TSessionFieldDesc &field : dest->TableFields())
            if (field.Name.compare(name, Qt::CaseInsensitive) == 0)
                return field.IsDate;
    return false;
}

std::unique_ptr<TFieldMapView> TTableFieldMapController::NewView(TFieldMapUIPackage &package) {
    return std::make_unique<TTableFieldMapView>(package);
}

bool TTableFieldMapController::Check() {
    TTableDestOptions *dest = TableDest();
    TFieldMapView *view = MapView();
    if (!dest || !view || !view->MapColumns())
        return true;
    // The remaining checks apply only when mapping is on and the options are for a table.
    const TDestTableOptions &table = dest->TableOptions();
    // A key kept from an earlier Update or Upsert choice does not bind an Append or Replace.
    if (!table.UsesUpdateKey() || table.UpdateKey.isEmpty())
        return true;
    for (int row = 0; row < view->RowCount(); ++row)
        if (view->Included(row) && view->Target(row) == table.UpdateKey)
            return true;
    view->Tell(QStringLiteral("Please check Update Key: ") + table.UpdateKey);
    return false;
}

void RegisterFieldMapClasses() {
    // The names under which the wizard creates the package and the controller.
    RegisterWizardPart<TFieldMapUIPackage>("FieldMapUIPackage");
    RegisterWizardPart<TTableFieldMapController>("TableFieldMapController");
}

} // namespace velmora
