/*
 * Edits one table's structure: a columns grid and an indexes grid on two tabs, plus schema, table
 * name and field type mode, with a read-only SQL view as the alternative page. The table creator
 * set by SetCreator supplies the offered types, which grid columns apply, name cleaning and
 * checks, and builds and runs the SQL; the dictionary decides whether a schema is shown. Rows come
 * from LoadColumnList or LoadTableInfo, and m_proposedTypes keeps each column's first type so Auto
 * Detect can restore it. CollectTableInfo turns the grids back into a TTableInfo for both the SQL
 * view and CreateNow, and accept closes only after CheckInput passes and the table was created.
 */
#include "CreateTableDlg.h"
#include "SqlEditor.h"

#include "SqlMessageForm.h"
#include "db/DBDictionary.h"
#include "formats/tablecreate/TableCreator.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

namespace velmora {

namespace {

// Auto Detect is always the first entry of the mode box, which the loaders rely on when they
// select index 0; the two view strings serve both as menu entries and as the caption showing the
// current view.
const QString kAutoDetect = QStringLiteral("Auto Detect");
const QString kViewSql = QStringLiteral("View SQL");
const QString kViewForm = QStringLiteral("View Form");

// A drop-down of fixed choices for a cell; editable lets the user type a sized type too.
class TChoiceDelegate : public QStyledItemDelegate {
public:
    // With editable set, text that matches no choice can still be typed in and is kept.
    TChoiceDelegate(QStringList choices, bool editable, QObject *parent)
        : QStyledItemDelegate(parent), m_choices(std::move(choices)), m_editable(editable) {}
    void SetChoices(const QStringList &choices) { m_choices = choices; }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &,
                          const QModelIndex &) const override {
        auto *combo = new QComboBox(parent);
        combo->setEditable(m_editable);
        combo->addItems(m_choices);
        return combo;
    }
    // Finds the cell's text among the choices ignoring case; without a match an editable box shows
    // the text as it is, while a fixed box stays on its first choice.
    void setEditorData(QWidget *editor, const QModelIndex &index) const override {
        auto *combo = static_cast<QComboBox *>(editor);
        const QString text = index.data(Qt::EditRole).toString();
        const int at = combo->findText(text, Qt::MatchFixedString);
        if (at >= 0)
            combo->setCurrentIndex(at);
        else if (m_editable)
            combo->setEditText(text);
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override {
        // Writes the combo's current text, so a typed "VARCHAR(40)" is stored exactly as written.
        model->setData(index, static_cast<QComboBox *>(editor)->currentText(), Qt::EditRole);
    }

private:
    QStringList m_choices;
    bool m_editable;
};

// Providers named access, sqlite or dbf, in any case, count as file databases, which have no
// schema box.
bool IsFileDatabase(const QString &providerName) {
    const QString p = providerName.toLower();
    return p == QLatin1String("access") || p == QLatin1String("sqlite") ||
           p == QLatin1String("dbf");
}

// Check marks travel through TTableInfo as text: checked is "-1", unchecked is "0".
QString Flag(bool on) {
    return on ? QStringLiteral("-1") : QStringLiteral("0");
}

// Reads "-1" or "true" in any case as set; anything else, "1" included, is unset.
bool IsFlag(const QString &value) {
    return value == QLatin1String("-1") ||
           value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

} // namespace

TCreateTableDlg::TCreateTableDlg(QWidget *parent)
    : QDialog(parent), m_messageForm(new TSqlMessageForm(this)) {
    setObjectName(QStringLiteral("CreateTableDlg"));
    setWindowTitle(QStringLiteral("Create Table"));
    resize(644, 388);

    m_schemaLabel = new QLabel(QStringLiteral("Schema"), this);
    m_schemaLabel->setObjectName(QStringLiteral("lblSchema"));
    m_schema = new QComboBox(this);
    m_schema->setObjectName(QStringLiteral("cbbSchema"));
    m_schema->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_schema->setMinimumContentsLength(12);
    m_schemaLabel->setBuddy(m_schema);
    auto *nameLabel = new QLabel(QStringLiteral("Table Name"), this);
    m_tableName = new QLineEdit(this);
    m_tableName->setObjectName(QStringLiteral("edtTableName"));
    nameLabel->setBuddy(m_tableName);
    auto *modeLabel = new QLabel(QStringLiteral("Field Type "), this);
    m_fieldTypeMode = new QComboBox(this);
    m_fieldTypeMode->setObjectName(QStringLiteral("cbbFieldTypeMode"));
    m_fieldTypeMode->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_fieldTypeMode->setMinimumContentsLength(12);
    modeLabel->setBuddy(m_fieldTypeMode);
    // activated fires only on a user's choice, so setCurrentIndex from the loaders never rewrites
    // the type column.
    connect(m_fieldTypeMode, &QComboBox::activated, this,
            [this] { SetFieldTypeMode(m_fieldTypeMode->currentText()); });

    auto *top = new QHBoxLayout;
    top->addWidget(m_schemaLabel);
    top->addWidget(m_schema);
    top->addSpacing(8);
    top->addWidget(nameLabel);
    top->addWidget(m_tableName, 1);
    top->addSpacing(8);
    top->addWidget(modeLabel);
    top->addWidget(m_fieldTypeMode);

    m_columnsGrid = new QTableWidget(0, 6, this);
    m_columnsGrid->setObjectName(QStringLiteral("grdColumns"));
    m_columnsGrid->setHorizontalHeaderLabels(
        {QStringLiteral("Field Name"), QStringLiteral("Data Type"), QStringLiteral("Default "),
         QStringLiteral("Not Null"), QStringLiteral("Primary Key"),
         QStringLiteral("Auto Increament")});
    // The type choices start empty; SetCreator fills them from the creator's offered types.
    m_columnsGrid->setItemDelegateForColumn(colType, new TChoiceDelegate({}, true, this));
    m_indexesGrid = new QTableWidget(0, 3, this);
    m_indexesGrid->setObjectName(QStringLiteral("grdIndexes"));
    m_indexesGrid->setHorizontalHeaderLabels(
        {QStringLiteral("Index Name"), QStringLiteral("Columns"), QStringLiteral("Index Type")});
    // Index types are a fixed choice between UNIQUE and NON_UNIQUE, without free text.
    m_indexesGrid->setItemDelegateForColumn(
        idxType,
        new TChoiceDelegate({QStringLiteral("UNIQUE"), QStringLiteral("NON_UNIQUE")}, false, this));
    for (QTableWidget *grid : {m_columnsGrid, m_indexesGrid}) {
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->setSelectionMode(QAbstractItemView::SingleSelection);
        // Row height follows the font: its line height plus 8 pixels.
        grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 8);
        grid->horizontalHeader()->setStretchLastSection(true);
    }
    m_columnsGrid->setColumnWidth(colName, 80);
    m_columnsGrid->setColumnWidth(colType, 102);
    m_columnsGrid->setColumnWidth(colDefault, 56);
    m_columnsGrid->setColumnWidth(colNotNull, 64);
    m_columnsGrid->setColumnWidth(colPrimaryKey, 84);
    m_indexesGrid->setColumnWidth(idxName, 160);
    m_indexesGrid->setColumnWidth(idxColumns, 220);
    // Clearing "Not Null" clears the key and auto-increment marks of the row too.
    connect(m_columnsGrid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        // Only an unchecked Not Null cell acts. AddColumnRow blocks the grid's signals while
        // placing the check items, so loaded key marks are not cleared by this handler.
        if (item->column() != colNotNull || item->checkState() == Qt::Checked)
            return;
        for (int c : {int(colPrimaryKey), int(colAutoIncrement)})
            if (QTableWidgetItem *other = m_columnsGrid->item(item->row(), c))
                other->setCheckState(Qt::Unchecked);
    });

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("pgcStruct"));
    // Builds one tab holding a grid with Insert and Delete buttons bound to that grid. The buttons
    // are kept in m_rowButtons so SetReadOnly can hide them. Columns becomes tab 0 and Indexes tab
    // 1, which SetCreator and CheckInput use to hide or select the indexes tab.
    auto page = [&](QTableWidget *grid, const char *name, const QString &title, const char *insert,
                    const char *remove) {
        auto *tab = new QWidget(m_pages);
        tab->setObjectName(QString::fromLatin1(name));
        auto *buttons = new QVBoxLayout;
        for (const auto &[buttonName, caption, hint, delete_] :
             {std::tuple{insert, QStringLiteral("Insert"), QStringLiteral("Insert Column"), false},
              std::tuple{remove, QStringLiteral("Delete"), QStringLiteral("Delete Column"),
                         true}}) {
            auto *button = new QPushButton(caption, tab);
            button->setObjectName(QString::fromLatin1(buttonName));
            button->setToolTip(hint);
            button->setAutoDefault(false);
            button->setFixedWidth(64);
            // The grid is captured per button, so each pair acts only on its own tab's grid.
            connect(button, &QPushButton::clicked, this, [this, grid, remove = delete_] {
                if (remove)
                    DeleteRow(grid);
                else
                    InsertRow(grid);
            });
            buttons->addWidget(button);
            m_rowButtons.append(button);
        }
        buttons->addStretch(1);
        auto *row = new QHBoxLayout(tab);
        row->addWidget(grid, 1);
        row->addLayout(buttons);
        m_pages->addTab(tab, title);
    };
    page(m_columnsGrid, "tsColumns", QStringLiteral("Columns"), "btnInsertColumn",
         "btnDeleteColumn");
    page(m_indexesGrid, "tsIndexes", QStringLiteral("Indexes"), "btnInsertIndex", "btnDeleteIndex");

    auto *design = new QWidget(this);
    design->setObjectName(QStringLiteral("pnlDesign"));
    auto *designLayout = new QVBoxLayout(design);
    designLayout->setContentsMargins(0, 0, 0, 0);
    designLayout->addLayout(top);
    designLayout->addWidget(m_pages, 1);

    // The SQL editor stays read-only; ShowSqlView lifts that only while it replaces the text.
    m_sql = NewSqlEditor(this, QStringLiteral("synSql"), 13);
    m_sql->setReadOnly(true);
    auto *sqlPanel = new QWidget(this);
    sqlPanel->setObjectName(QStringLiteral("pnlSql"));
    auto *sqlLayout = new QVBoxLayout(sqlPanel);
    sqlLayout->setContentsMargins(0, 0, 0, 0);
    sqlLayout->addWidget(m_sql);

    // Page 0 is the form and page 1 the SQL; ShowsSqlView and ShowSqlView both depend on this
    // order.
    m_views = new QStackedWidget(this);
    m_views->addWidget(design);
    m_views->addWidget(sqlPanel);

    m_changeView = new QToolButton(this);
    m_changeView->setObjectName(QStringLiteral("btnChangeView"));
    m_changeView->setText(kViewForm);
    m_changeView->setPopupMode(QToolButton::MenuButtonPopup);
    m_changeView->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto *viewMenu = new QMenu(m_changeView);
    viewMenu->addAction(kViewSql, this, [this] { ShowSqlView(true); });
    viewMenu->addAction(kViewForm, this, [this] { ShowSqlView(false); });
    m_changeView->setMenu(viewMenu);
    // A plain click flips between the two views; the menu arrow picks one explicitly.
    connect(m_changeView, &QToolButton::clicked, this, [this] { ShowSqlView(!ShowsSqlView()); });
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    // OK reaches the overridden accept, which validates and creates before closing.
    connect(ok, &QPushButton::clicked, this, &TCreateTableDlg::accept);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_changeView);
    bottom->addStretch(1);
    bottom->addWidget(ok);
    bottom->addWidget(cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_views, 1);
    layout->addLayout(bottom);
}

TCreateTableDlg::~TCreateTableDlg() = default;

// Read-only mode also turns off name cleaning in SetTableName, UniqueColumnName and LoadTableInfo,
// and makes check cells that SetupColumnRow sets up afterwards uncheckable; rows already in the
// grid keep the flags they got, so call this before loading.
void TCreateTableDlg::SetReadOnly(bool readOnly) {
    m_readOnly = readOnly;
    setWindowTitle(readOnly ? QStringLiteral("View Table Struct") : QStringLiteral("Create Table"));
    for (QPushButton *button : std::as_const(m_rowButtons))
        button->setVisible(!readOnly);
    m_tableName->setReadOnly(readOnly);
    m_schema->setEnabled(!readOnly);
    m_fieldTypeMode->setEnabled(!readOnly);
    for (QTableWidget *grid : {m_columnsGrid, m_indexesGrid})
        grid->setEditTriggers(readOnly ? QAbstractItemView::NoEditTriggers
                                       : QAbstractItemView::DoubleClicked |
                                             QAbstractItemView::EditKeyPressed |
                                             QAbstractItemView::AnyKeyPressed);
}

// Must come before rows are loaded, since names are cleaned and empty types defaulted only when a
// creator is present. Unsupported features hide their grid column, and Checked treats a hidden
// column as unchecked, so those marks go out as "0". The mode box is rebuilt with Auto Detect
// first and then the creator's modes.
void TCreateTableDlg::SetCreator(TTableCreator *creator) {
    m_creator = creator;
    static_cast<TChoiceDelegate *>(m_columnsGrid->itemDelegateForColumn(colType))
        ->SetChoices(creator->OfferedTypes());
    m_columnsGrid->setColumnHidden(colAutoIncrement, !creator->SupportsAutoIncrement());
    m_columnsGrid->setColumnHidden(colDefault, !creator->SupportsDefaultValues());
    m_columnsGrid->setColumnHidden(colNotNull, !creator->SupportsNotNull());
    m_pages->setTabVisible(1, creator->SupportsIndexes());
    m_fieldTypeMode->clear();
    m_fieldTypeMode->addItem(kAutoDetect);
    m_fieldTypeMode->addItems(creator->FieldTypeModes());
}

// For file databases the schema label and box are hidden and left empty; CollectTableInfo then
// sends an empty schema and CheckInput skips it. Otherwise the dictionary's current schema is
// chosen, or its default when the current one is empty.
void TCreateTableDlg::SetDictionary(TDBDictionary *dictionary) {
    m_dictionary = dictionary;
    const bool visible = !IsFileDatabase(dictionary->ProviderName());
    m_schemaLabel->setVisible(visible);
    m_schema->setVisible(visible);
    m_schema->clear();
    if (!visible)
        return;
    m_schema->addItems(dictionary->GetSchemas());
    SetSchema(!dictionary->CurrentSchema().isEmpty() ? dictionary->CurrentSchema()
                                                     : dictionary->GetDefaultSchema());
}

// A non-empty name that is not listed is appended and selected: with "dbo" and "sales" listed,
// "hr" becomes item 2. An empty name that is not listed gives index -1, which leaves no schema
// selected.
void TCreateTableDlg::SetSchema(const QString &schema) {
    int at = m_schema->findText(schema, Qt::MatchExactly);
    if (at < 0 && !schema.isEmpty()) {
        m_schema->addItem(schema);
        at = m_schema->count() - 1;
    }
    m_schema->setCurrentIndex(at);
}

// The creator's cleaning applies only when a creator is already set and the dialog is not
// read-only.
void TCreateTableDlg::SetTableName(const QString &name) {
    // An existing table's structure shows its names as they are.
    m_tableName->setText(m_creator && !m_readOnly ? m_creator->CleanTableName(name) : name);
}

// Surrounding blanks are dropped, so a name of only spaces counts as empty in CheckInput.
QString TCreateTableDlg::GetTableName() const {
    return m_tableName->text().trimmed();
}

// Returns the cleaned name unless a row already shows it. Otherwise it keeps the first limit minus
// 4 characters (at least one) and adds "_" and a counter padded to three digits. Example with
// limit 10: "amount_7" is taken, the head is "amount", the rest "_7" is an underscore and a
// number, so counting goes on from 8 and gives "amount_008". Without a creator the limit is 255,
// so short names get "_001" added.
QString TCreateTableDlg::UniqueColumnName(const QString &name) const {
    QString converted = m_creator && !m_readOnly ? m_creator->CleanFieldName(name) : name;
    auto used = [&](const QString &candidate) {
        // Compares the untrimmed cell text exactly, so names that differ in case or blanks do not
        // count as taken.
        for (int r = 0; r < m_columnsGrid->rowCount(); ++r)
            if (Text(m_columnsGrid, r, colName) == candidate)
                return true;
        return false;
    };
    if (!used(converted))
        return converted;
    const int limit = m_creator ? m_creator->MaxFieldNameLength() : 255;
    const QString head = converted.left(qMax(1, limit - 4));
    int counter = 1;
    // A name that already ends in "_<number>" past the head goes on from that number.
    if (converted.size() > head.size()) {
        const QString rest = converted.mid(head.size());
        bool ok = false;
        const int number = rest.mid(1).toInt(&ok);
        if (rest.startsWith(QLatin1Char('_')) && ok)
            counter = number + 1;
    }
    QString candidate;
    do {
        candidate =
            head + QLatin1Char('_') + QStringLiteral("%1").arg(counter++, 3, 10, QLatin1Char('0'));
    } while (used(candidate));
    return candidate;
}

// Makes sure every cell of the row has an item, so code that uses item() without checking, such as
// SetFieldTypeMode, finds one. The check columns from colNotNull onward get no editable flag, and
// are checkable only when not read-only; an unchecked state is set only when the cell has none
// yet, so loaded marks survive.
void TCreateTableDlg::SetupColumnRow(int row) {
    for (int c = 0; c < m_columnsGrid->columnCount(); ++c) {
        auto *item = m_columnsGrid->item(row, c);
        if (!item) {
            item = new QTableWidgetItem;
            m_columnsGrid->setItem(row, c, item);
        }
        if (c >= colNotNull) {
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable |
                           (m_readOnly ? Qt::NoItemFlags : Qt::ItemIsUserCheckable));
            if (item->data(Qt::CheckStateRole).isNull())
                item->setCheckState(Qt::Unchecked);
        }
    }
}

void TCreateTableDlg::SetupIndexRow(int row) {
    for (int c = 0; c < m_indexesGrid->columnCount(); ++c)
        if (!m_indexesGrid->item(row, c))
            m_indexesGrid->setItem(row, c, new QTableWidgetItem);
}

// The name is made unique first and the proposed type is stored under that shown name, which is
// the key Auto Detect later looks up. An empty type becomes the creator's default when a creator
// is set. The signal blocker is created after the text cells and lasts to the end, covering the
// check items and SetupColumnRow, so the Not Null handler never runs while a row is loaded.
void TCreateTableDlg::AddColumnRow(const QString &name, const QString &type,
                                   const QString &defaultValue, bool notNull, bool primaryKey,
                                   bool autoIncrement) {
    const QString shown = UniqueColumnName(name);
    const QString typeText = type.isEmpty() && m_creator ? m_creator->DefaultFieldType() : type;
    m_proposedTypes.insert(shown, typeText);
    const int row = m_columnsGrid->rowCount();
    m_columnsGrid->insertRow(row);
    m_columnsGrid->setItem(row, colName, new QTableWidgetItem(shown));
    m_columnsGrid->setItem(row, colType, new QTableWidgetItem(typeText));
    m_columnsGrid->setItem(row, colDefault, new QTableWidgetItem(defaultValue));
    const QSignalBlocker blocker(m_columnsGrid);
    for (const auto &[column, on] :
         {std::pair{int(colNotNull), notNull}, std::pair{int(colPrimaryKey), primaryKey},
          std::pair{int(colAutoIncrement), autoIncrement}}) {
        auto *item = new QTableWidgetItem;
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        m_columnsGrid->setItem(row, column, item);
    }
    SetupColumnRow(row);
}

// Index rows are stored as given, without cleaning; all three cells get items here, so
// SetupIndexRow is not needed.
void TCreateTableDlg::AddIndexRow(const QString &name, const QString &columns,
                                  const QString &type) {
    const int row = m_indexesGrid->rowCount();
    m_indexesGrid->insertRow(row);
    m_indexesGrid->setItem(row, idxName, new QTableWidgetItem(name));
    m_indexesGrid->setItem(row, idxColumns, new QTableWidgetItem(columns));
    m_indexesGrid->setItem(row, idxType, new QTableWidgetItem(type));
}

// Each entry of m_columns gives a column name and, as value, its proposed type; every row starts
// with no default and nothing checked. Auto Detect is selected only when there are columns, and
// selecting it from code leaves the loaded types untouched.
void TCreateTableDlg::LoadColumnList() {
    m_columnsGrid->setRowCount(0);
    m_indexesGrid->setRowCount(0);
    m_proposedTypes.clear();
    for (int i = 0; i < m_columns.Count(); ++i)
        AddColumnRow(m_columns.Name(i), m_columns.ValueFromIndex(i), QString(), false, false,
                     false);
    if (!m_columns.IsEmpty())
        m_fieldTypeMode->setCurrentIndex(0);
}

// Clears both grids and the proposed types before loading, so loading twice does not append rows.
// Columns keep the order of FieldNames, and their check marks are read from the flag strings. Each
// index's comma-separated column list is cleaned name by name when editing, matching the cleaned
// column names in the grid; its kind is looked up by index name.
void TCreateTableDlg::LoadTableInfo(const TTableInfo &info) {
    m_columnsGrid->setRowCount(0);
    m_indexesGrid->setRowCount(0);
    m_proposedTypes.clear();
    SetSchema(info.Schema);
    SetTableName(info.TableName);
    for (const QString &name : info.FieldNames)
        AddColumnRow(name, info.FieldTypes.Value(name), info.Defaults.Value(name),
                     IsFlag(info.NotNulls.Value(name)), IsFlag(info.PrimaryKeys.Value(name)),
                     IsFlag(info.AutoIncrements.Value(name)));
    for (int i = 0; i < info.IndexFields.Count(); ++i) {
        QStringList columns = info.IndexFields.ValueFromIndex(i).split(QLatin1Char(','));
        for (QString &column : columns)
            column = m_creator && !m_readOnly ? m_creator->CleanFieldName(column) : column;
        AddIndexRow(info.IndexFields.Name(i), columns.join(QLatin1Char(',')),
                    info.IndexKinds.Value(info.IndexFields.Name(i)));
    }
    m_fieldTypeMode->setCurrentIndex(0);
}

// Auto Detect gives each row the proposed type stored under its current name, falling back to the
// row's present type for rows that were inserted or renamed since loading. Any other mode writes
// that text into every row: choosing "TEXT" makes all types TEXT, and Auto Detect afterwards
// brings back, for instance, "INTEGER" for a loaded column "id".
void TCreateTableDlg::SetFieldTypeMode(const QString &mode) {
    const int at = m_fieldTypeMode->findText(mode);
    if (at >= 0)
        m_fieldTypeMode->setCurrentIndex(at);
    for (int r = 0; r < m_columnsGrid->rowCount(); ++r) {
        const QString type = mode == kAutoDetect
                                 ? m_proposedTypes.value(Text(m_columnsGrid, r, colName),
                                                         Text(m_columnsGrid, r, colType))
                                 : mode;
        m_columnsGrid->item(r, colType)->setText(type);
    }
}

// The new row goes below the current one, or at the end when there is no current row. Example:
// with 3 rows and row 1 current the new row is 2; with none current it is row 3, and in an empty
// grid row 0. The cursor moves to its first cell.
void TCreateTableDlg::InsertRow(QTableWidget *grid) {
    int row = grid->currentRow();
    if (row >= grid->rowCount())
        row = grid->rowCount() - 1;
    row = row < 0 ? (grid->rowCount() == 0 ? 0 : grid->rowCount()) : row + 1;
    grid->insertRow(row);
    if (grid == m_columnsGrid)
        SetupColumnRow(row);
    else
        SetupIndexRow(row);
    grid->setCurrentCell(row, 0);
}

// Returns false after telling the user when no row is current; for a column row its proposed type
// is dropped too.
bool TCreateTableDlg::DeleteRow(QTableWidget *grid) {
    int row = grid->currentRow();
    if (row < 0 || grid->rowCount() == 0) {
        QMessageBox::information(
            this, QStringLiteral("Velmora"),
            grid == m_columnsGrid ? QStringLiteral("Please select the COLUMN you want to delete.")
                                  : QStringLiteral("Please select the INDEX you want to delete."));
        return false;
    }
    row = qMin(row, grid->rowCount() - 1);
    if (grid == m_columnsGrid)
        m_proposedTypes.remove(Text(grid, row, colName));
    grid->removeRow(row);
    return true;
}

// Returns empty text for a missing cell item instead of failing.
QString TCreateTableDlg::Text(QTableWidget *grid, int row, int column) const {
    const QTableWidgetItem *item = grid->item(row, column);
    return item ? item->text() : QString();
}

// A hidden column, meaning a feature the creator lacks, reads as unchecked whatever its cell
// holds.
bool TCreateTableDlg::Checked(int row, int column) const {
    const QTableWidgetItem *item = m_columnsGrid->item(row, column);
    return item && item->checkState() == Qt::Checked && !m_columnsGrid->isColumnHidden(column);
}

// Returns the first problem as text, or an empty string when all input is acceptable, moving focus
// (and the tab) to the control concerned. The order is: table name empty or refused by the
// creator, table or visible schema not kept as written, no columns, then row by row, then the
// indexes.
QString TCreateTableDlg::CheckInput() {
    const QString table = GetTableName();
    if (table.isEmpty()) {
        m_tableName->setFocus();
        return QStringLiteral("Please input Table Name");
    }
    if (m_creator) {
        const QString message = m_creator->CheckTableName(table);
        if (!message.isEmpty()) {
            m_tableName->setFocus();
            return message;
        }
    }
    // The creator leaves a name that looks quoted already as it is, which would create another
    // name than the one written; such a name is refused.
    auto keptAsWritten = [&](const QString &name) {
        // Without a creator or a helper no name is refused here.
        const TDBHelper *helper = m_creator ? m_creator->Helper() : nullptr;
        return !helper || helper->QuoteName(name) == helper->QuoteExactName(name);
    };
    auto notKept = [](const QString &name) {
        return QStringLiteral("The name ") + name + QStringLiteral(" can not be used as written.");
    };
    // A hidden schema is checked as empty and so skipped; a refused schema still moves focus to
    // the table name.
    for (const QString &name : {table, m_schema->isHidden() ? QString() : m_schema->currentText()})
        if (!name.isEmpty() && !keptAsWritten(name)) {
            m_tableName->setFocus();
            return notKept(name);
        }
    // Shows the offending row: switches to its tab, selects its first cell and focuses the grid.
    auto atRow = [&](QTableWidget *grid, int row) {
        m_pages->setCurrentIndex(grid == m_columnsGrid ? 0 : 1);
        grid->setCurrentCell(row, 0);
        grid->setFocus();
    };
    if (m_columnsGrid->rowCount() == 0) {
        m_pages->setCurrentIndex(0);
        m_columnsGrid->setFocus();
        return QStringLiteral("No Field, Please add");
    }
    const QStringList nonIndexable = m_creator ? m_creator->NonIndexableTypes() : QStringList();
    for (int r = 0; r < m_columnsGrid->rowCount(); ++r) {
        const QString n = QString::number(r + 1);
        const QString name = Text(m_columnsGrid, r, colName).trimmed();
        const QString type = Text(m_columnsGrid, r, colType).trimmed();
        QString message;
        // Only the first problem of a row is reported; later checks run only while the message is
        // still empty.
        if (name.isEmpty())
            message = QStringLiteral("Please input Field Name, Row: ") + n;
        else if (m_creator && !m_creator->CheckFieldName(name).isEmpty())
            message = m_creator->CheckFieldName(name) + QStringLiteral(" Row: ") + n;
        else if (!keptAsWritten(name))
            message = notKept(name) + QStringLiteral(" Row: ") + n;
        else if (type.isEmpty())
            message = QStringLiteral("Please select Data Type, Row: ") + n;
        // A primary key on a non-indexable type is refused by comparing, ignoring case, both the
        // full type and the part before "(": "TEXT(200)" has base "TEXT" and matches "text". The
        // key mark is unchecked on the spot, so the next try passes this check.
        if (message.isEmpty() && Checked(r, colPrimaryKey)) {
            const QString base = type.section(QLatin1Char('('), 0, 0).trimmed();
            for (const QString &forbidden : nonIndexable)
                if (type.compare(forbidden, Qt::CaseInsensitive) == 0 ||
                    base.compare(forbidden, Qt::CaseInsensitive) == 0) {
                    m_columnsGrid->item(r, colPrimaryKey)->setCheckState(Qt::Unchecked);
                    message = QStringLiteral("can not set primary key to data type ") + type;
                    break;
                }
        }
        // Each row is compared only with earlier rows, by trimmed exact name, so "id" in rows 1
        // and 3 reports "at row 1 and row 3".
        for (int j = 0; j < r && message.isEmpty(); ++j)
            if (Text(m_columnsGrid, j, colName).trimmed() == name)
                message = QStringLiteral("Duplicate column name \"") + name +
                          QStringLiteral("\" at row ") + QString::number(j + 1) +
                          QStringLiteral(" and row ") + n;
        if (!message.isEmpty()) {
            atRow(m_columnsGrid, r);
            return message;
        }
    }
    // Index rows are checked only when the creator supports indexes or no creator is set.
    if (m_creator && !m_creator->SupportsIndexes())
        return QString();
    for (int r = 0; r < m_indexesGrid->rowCount(); ++r) {
        const QString n = QString::number(r + 1);
        const QString name = Text(m_indexesGrid, r, idxName).trimmed();
        QString message;
        if (name.isEmpty())
            message = QStringLiteral("Please input Index Name, Row: ") + n;
        else if (m_creator && !m_creator->CheckIndexName(name).isEmpty())
            message = m_creator->CheckIndexName(name) + QStringLiteral(" Row: ") + n;
        else if (Text(m_indexesGrid, r, idxColumns).trimmed().isEmpty())
            message = QStringLiteral("Please input Columns, Row: ") + n;
        // As for columns, an index name is compared only with the rows above it.
        for (int j = 0; j < r && message.isEmpty(); ++j)
            if (Text(m_indexesGrid, j, idxName).trimmed() == name)
                message = QStringLiteral("Duplicate index name \"") + name +
                          QStringLiteral("\" at row ") + QString::number(j + 1) +
                          QStringLiteral(" and row ") + n;
        if (!message.isEmpty()) {
            atRow(m_indexesGrid, r);
            return message;
        }
    }
    return QString();
}

// Per-column values are keyed by the trimmed name, with check marks as "-1" or "0" and hidden
// columns as "0". Index rows are left out when the creator lacks index support.
TTableInfo TCreateTableDlg::CollectTableInfo() const {
    TTableInfo info;
    info.Schema = m_schema->isHidden() ? QString() : m_schema->currentText();
    info.TableName = GetTableName();
    for (int r = 0; r < m_columnsGrid->rowCount(); ++r) {
        const QString name = Text(m_columnsGrid, r, colName).trimmed();
        info.FieldNames.append(name);
        info.FieldTypes.SetValue(name, Text(m_columnsGrid, r, colType).trimmed());
        info.NotNulls.SetValue(name, Flag(Checked(r, colNotNull)));
        info.PrimaryKeys.SetValue(name, Flag(Checked(r, colPrimaryKey)));
        info.AutoIncrements.SetValue(name, Flag(Checked(r, colAutoIncrement)));
        info.Defaults.SetValue(name, Text(m_columnsGrid, r, colDefault).trimmed());
    }
    if (!m_creator || m_creator->SupportsIndexes())
        for (int r = 0; r < m_indexesGrid->rowCount(); ++r) {
            const QString name = Text(m_indexesGrid, r, idxName).trimmed();
            info.IndexFields.SetValue(name, Text(m_indexesGrid, r, idxColumns).trimmed());
            info.IndexKinds.SetValue(name, Text(m_indexesGrid, r, idxType).trimmed());
        }
    return info;
}

// The table info lives only inside this call, so the creator's pointer to it is cleared before
// leaving. A build error appears in the editor as an SQL comment line starting with "-- " instead
// of escaping; without a creator the editor is emptied. The tool button's caption shows the view
// now on screen.
void TCreateTableDlg::ShowSqlView(bool sql) {
    if (sql) {
        QString text;
        if (m_creator) {
            TTableInfo info = CollectTableInfo();
            m_creator->SetTableInfo(&info);
            try {
                m_creator->BuildSql();
                text = m_creator->SqlText();
            } catch (const std::exception &e) {
                text = QStringLiteral("-- ") + QString::fromUtf8(e.what());
            }
            m_creator->SetTableInfo(nullptr);
        }
        m_sql->setReadOnly(false);
        m_sql->setText(text);
        m_sql->setReadOnly(true);
    }
    m_views->setCurrentIndex(sql ? 1 : 0);
    m_changeView->setText(sql ? kViewSql : kViewForm);
}

bool TCreateTableDlg::ShowsSqlView() const {
    return m_views->currentIndex() == 1;
}

QString TCreateTableDlg::SqlViewText() const {
    return m_sql->text();
}

void TCreateTableDlg::Fail(const QString &message) {
    QMessageBox::warning(this, QStringLiteral("Velmora"), message);
}

// Read-only dialogs just close. Otherwise a validation problem is shown and the dialog stays open,
// and after a create attempt it closes only when the table exists.
void TCreateTableDlg::accept() {
    if (m_readOnly) {
        QDialog::accept();
        return;
    }
    const QString problem = CheckInput();
    if (!problem.isEmpty()) {
        Fail(problem);
        return;
    }
    CreateNow();
    if (m_created)
        QDialog::accept();
}

// Without a creator nothing is created and m_created stays false. An exception counts as a created
// table only when the creator reports index errors, giving three outcomes: created, created with
// an index message, or failed. The SQL text is taken before the table info is cleared, then shown
// with the message in the modal message form.
void TCreateTableDlg::CreateNow() {
    m_created = false;
    if (!m_creator)
        return;
    TTableInfo info = CollectTableInfo();
    m_creator->SetTableInfo(&info);
    QString error;
    try {
        m_created = m_creator->CreateTable();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
        // A failed index leaves the table itself created.
        m_created = !m_creator->IndexErrors().isEmpty();
    }
    const QString sql = m_creator->SqlText();
    m_creator->SetTableInfo(nullptr);
    if (m_created && error.isEmpty())
        m_messageForm->SetMessage(QStringLiteral("Table created."), false);
    else if (m_created)
        m_messageForm->SetMessage(QStringLiteral("Table created, but an index was not: ") + error,
                                  true);
    else
        m_messageForm->SetMessage(QStringLiteral("Table create failed.") +
                                      (error.isEmpty() ? QString() : QStringLiteral("\n") + error),
                                  true);
    m_messageForm->SetSql(sql);
    m_messageForm->exec();
}

} // namespace velmora
