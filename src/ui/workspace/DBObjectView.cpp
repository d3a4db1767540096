/*
 * Drives one side's database browser through widgets the main window owns. Bind connects the
 * widget signals once, fills the schema combo from the dictionary, adds the popup actions once,
 * builds a fixed tree (database root with "Tables" and "Views" folders) and fills the folders.
 * Schema changes and tree selection are written back into the dictionary as its current schema and
 * current table. The menu handlers share one SQL executor bound to the factory's connection, and
 * each dialog gets a table creator built for that call. The tree's depth is its contract: root at
 * depth 0, folders at 1, tables and views at 2.
 */
#include "DBObjectView.h"

#include "CreateTableDlg.h"
#include "db/DBDictionary.h"
#include "db/DBLogon.h"
#include "db/DBObjectFactory.h"
#include "db/SqlExecutor.h"
#include "db/uni/UniConnection.h"
#include "formats/tablecreate/TableCreator.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QTreeWidget>

namespace velmora {

namespace {

// FillFolder finds a folder by this text, and SelectedTable tells tables from views by the
// parent's text, so both must match the captions BuildTree gives.
const QString kTables = QStringLiteral("Tables");
const QString kViews = QStringLiteral("Views");

// A 16x16 grid: a coloured header row over white cells; dashed for a view.
QIcon GridIcon(const QColor &header, bool dashed) {
    // The pixels outside the grid stay transparent, so the icon sits on any tree background.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.fillRect(QRect(1, 2, 14, 12), Qt::white);
    // The header band paints over the top rows of the white body.
    p.fillRect(QRect(1, 2, 14, 4), header);
    QPen pen(header.darker(150));
    if (dashed)
        pen.setStyle(Qt::DotLine);
    p.setPen(pen);
    // A stroked rectangle is its size plus the pen width, so 13x11 outlines the same pixels as the
    // 14x12 fill above.
    p.drawRect(QRect(1, 2, 13, 11));
    // One line under the header and two column lines make the grid.
    p.drawLine(1, 9, 14, 9);
    p.drawLine(6, 6, 6, 13);
    p.drawLine(10, 6, 10, 13);
    return QIcon(pixmap);
}

// Keeps the tree's wait cursor until the scope ends, errors included.
class TWaitCursor {
public:
    // The cursor in place before is kept, so the destructor restores it rather than a default
    // arrow.
    explicit TWaitCursor(QWidget *w) : m_widget(w), m_old(w->cursor()) {
        w->setCursor(Qt::WaitCursor);
    }
    ~TWaitCursor() { m_widget->setCursor(m_old); }

private:
    QWidget *m_widget;
    QCursor m_old;
};

// Providers named here get no schema controls in Bind; toLower makes the match case-insensitive.
bool IsFileDatabase(const QString &providerName) {
    const QString p = providerName.toLower();
    return p == QLatin1String("access") || p == QLatin1String("sqlite") ||
           p == QLatin1String("dbf");
}

} // namespace

TDBObjectView::TDBObjectView(QTreeWidget *tree, QLabel *schemaLabel, QComboBox *schemaCombo,
                             QMenu *popupMenu, std::function<void()> viewTableData, QObject *parent)
    : QObject(parent), m_tree(tree), m_schemaLabel(schemaLabel), m_schemaCombo(schemaCombo),
      m_popupMenu(popupMenu), m_viewTableData(std::move(viewTableData)),
      m_executor(std::make_unique<TUniSqlExecutor>()) {
    // The order must match TImage: database, tables folder, views folder, table, view.
    QStyle *style = QApplication::style();
    m_images = {
        style->standardIcon(QStyle::SP_DriveHDIcon), style->standardIcon(QStyle::SP_DirClosedIcon),
        style->standardIcon(QStyle::SP_DirLinkIcon), GridIcon(QColor(0x3a, 0x6e, 0xa5), false),
        GridIcon(QColor(0x4c, 0x9a, 0x52), true)};
}

TDBObjectView::~TDBObjectView() = default;

QWidget *TDBObjectView::MessageParent() const {
    return m_tree->window();
}

// factory must not be null: it is dereferenced at once.
void TDBObjectView::Bind(TDBObjectFactory *factory) {
    m_factory = factory;
    m_dictionary = factory->Dictionary();
    // DropTable and the table creators run their statements on this side's connection through this
    // executor.
    m_executor->SetConnection(factory->Connection());
    // HookWidgets connects only once, so a later Bind for a new logon does not double the signal
    // handlers.
    HookWidgets();

    {
        // Filling the combo is not a schema change.
        const QSignalBlocker blocker(m_schemaCombo);
        m_schemaCombo->clear();
        // With the controls hidden the combo stays empty, so CurrentSchema gives an empty string
        // to every dictionary query.
        const bool visible = !IsFileDatabase(m_dictionary->ProviderName());
        m_schemaCombo->setVisible(visible);
        m_schemaLabel->setVisible(visible);
        if (visible) {
            m_schemaCombo->addItems(m_dictionary->GetSchemas());
            // When the default schema is not in the list, findText gives -1, nothing is selected
            // and currentText is empty.
            m_schemaCombo->setCurrentIndex(
                m_schemaCombo->findText(m_dictionary->GetDefaultSchema()));
            m_schemaCombo->setEnabled(true);
            // The blocker suppresses SchemaChanged, so the dictionary must be told here.
            m_dictionary->SetCurrentSchema(m_schemaCombo->currentText());
        }
    }

    // The actions are created only on the first Bind; later calls just re-enable them below.
    CreateMenuItems();
    BuildTree();
    // BuildTree leaves the folders empty; this fills them.
    RefreshTree();
    SetMenuItemsEnabled(true);
}

void TDBObjectView::HookWidgets() {
    if (m_hooked)
        return;
    m_hooked = true;
    connect(m_schemaCombo, &QComboBox::currentIndexChanged, this, [this] { SchemaChanged(); });
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { TreeChanged(); });
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (m_viewTableData)
            m_viewTableData();
    });
    m_tree->setHeaderHidden(true);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    // A right-click first selects the node under the cursor, so the handlers reading SelectedTable
    // act on the clicked node; over empty space the previous selection stays.
    connect(m_tree, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        if (QTreeWidgetItem *item = m_tree->itemAt(pos))
            m_tree->setCurrentItem(item);
        m_popupMenu->exec(m_tree->viewport()->mapToGlobal(pos));
    });
}

void TDBObjectView::CreateMenuItems() {
    // Without this guard a second Bind would add a second set of five actions.
    if (!m_actions.isEmpty())
        return;
    struct TItem {
        QString caption, hint;
        std::function<void()> run;
    };
    const TItem items[] = {
        {QStringLiteral("Refresh"), QStringLiteral("Refresh Object Tree"),
         [this] { RefreshTree(); }},
        {QStringLiteral("Create Table"), QStringLiteral("Create New Table"),
         [this] { CreateTable(); }},
        {QStringLiteral("Drop Table"), QStringLiteral("Drop Table"), [this] { DropTable(); }},
        {QStringLiteral("View Table Struct"), QStringLiteral("View Table Struct"),
         [this] { ViewTableStruct(); }},
        {QStringLiteral("View Table Data"), QStringLiteral("View Table Data"),
         [this] {
             if (m_viewTableData)
                 m_viewTableData();
         }},
    };
    for (const TItem &item : items) {
        auto *action = new QAction(item.caption, m_popupMenu);
        action->setToolTip(item.hint);
        action->setStatusTip(item.hint);
        // Each action is parented to the popup menu and lives as long as it.
        connect(action, &QAction::triggered, this, item.run);
        m_actions.append(action);
    }
    // Above whatever the main window has put into the menu already.
    const QList<QAction *> existing = m_popupMenu->actions();
    // insertActions with nullptr appends, so an empty menu simply gets the five actions.
    m_popupMenu->insertActions(existing.isEmpty() ? nullptr : existing.first(), m_actions);
}

void TDBObjectView::BuildTree() {
    m_tree->clear();
    auto *root = new QTreeWidgetItem(m_tree, {m_dictionary->Database()});
    root->setIcon(0, m_images[imDatabase]);
    auto *tables = new QTreeWidgetItem(root, {kTables});
    tables->setIcon(0, m_images[imTables]);
    // The expand arrow shows even while the folder has no children yet.
    tables->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    auto *views = new QTreeWidgetItem(root, {kViews});
    views->setIcon(0, m_images[imViews]);
    views->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
}

void TDBObjectView::FillFolder(const QString &folder, const QStringList &names, int image) {
    // The root must exist; RefreshTree checks that before calling. A folder text that matches no
    // node changes nothing.
    QTreeWidgetItem *root = m_tree->topLevelItem(0);
    for (int i = 0; i < root->childCount(); ++i) {
        QTreeWidgetItem *node = root->child(i);
        if (node->text(0) != folder)
            continue;
        // takeChildren detaches the old nodes, which then have no owner, so qDeleteAll frees them.
        qDeleteAll(node->takeChildren());
        for (const QString &name : names)
            new QTreeWidgetItem(node, {name});
        for (int c = 0; c < node->childCount(); ++c)
            node->child(c)->setIcon(0, m_images[image]);
        // Only the root is expanded; each folder keeps its own expanded state.
        root->setExpanded(true);
        return;
    }
}

void TDBObjectView::RefreshTree() {
    // Before Bind, or after Clear emptied the tree, there is nothing to fill.
    if (!m_dictionary || m_tree->topLevelItemCount() == 0)
        return;
    // The wait cursor is restored even when a dictionary query throws.
    const TWaitCursor wait(m_tree);
    const QString schema = CurrentSchema();
    FillFolder(kTables, m_dictionary->GetTables(schema), imTable);
    FillFolder(kViews, m_dictionary->GetViews(schema), imView);
    m_tree->scrollToTop();
}

void TDBObjectView::Clear() {
    {
        const QSignalBlocker blocker(m_schemaCombo);
        m_schemaCombo->clear();
    }
    m_tree->clear();
    SetMenuItemsEnabled(false);
}

void TDBObjectView::SchemaChanged() {
    if (!m_dictionary)
        return;
    const QString schema = m_schemaCombo->currentText();
    // The root's text changes from the database name given by BuildTree to the schema name.
    if (QTreeWidgetItem *root = m_tree->topLevelItem(0))
        root->setText(0, schema);
    // A MySQL schema is a database: the connection moves to it, so later queries on this side
    // run there. SQL Server schemas live in one database; the connection stays.
    if (m_dictionary->ProviderName() == QLatin1String("MySQL"))
        m_factory->Logon()->SetDatabase(schema);
    RefreshTree();
    // Set after the refresh, so a refresh that throws leaves the dictionary on the previous
    // schema.
    m_dictionary->SetCurrentSchema(schema);
}

void TDBObjectView::TreeChanged() {
    const QString table = SelectedTable();
    // Before CreateMenuItems the action accessors return null, so they are used only once all five
    // exist.
    if (m_actions.size() == 5) {
        DropTableAction()->setEnabled(!table.isEmpty());
        ViewTableStructAction()->setEnabled(!table.isEmpty());
    }
    // An empty name is passed when the selection is the root, a folder or a view.
    if (m_dictionary)
        m_dictionary->SetCurrentTable(table);
}

void TDBObjectView::SetMenuItemsEnabled(bool enabled) {
    for (QAction *action : std::as_const(m_actions))
        action->setEnabled(enabled);
}

QString TDBObjectView::SelectedObject() const {
    const QTreeWidgetItem *item = m_tree->currentItem();
    // Only depth-2 nodes pass: for a folder, parent is the root and the root has no parent, giving
    // empty; for a table, folder then root then no parent, giving its text.
    if (!item || !item->parent() || !item->parent()->parent() || item->parent()->parent()->parent())
        return QString();
    return item->text(0);
}

QString TDBObjectView::SelectedTable() const {
    const QString object = SelectedObject();
    // currentItem is not null here, since a non-empty object came from a depth-2 current node.
    if (object.isEmpty() || m_tree->currentItem()->parent()->text(0) != kTables)
        return QString();
    return object;
}

QString TDBObjectView::CurrentSchema() const {
    return m_schemaCombo->currentText();
}

std::unique_ptr<TTableCreator> TDBObjectView::MakeCreator() const {
    // The creator class is looked up by the factory's database type name; it borrows the executor
    // and lives only for the calling handler.
    auto creator = TDBObjectFactory::CreateFamilyObject<TTableCreator>(
        m_factory->DBTypeName(), QStringLiteral("TableCreator"), QStringLiteral("TTableCreator"));
    creator->SetExecutor(m_executor.get());
    return creator;
}

void TDBObjectView::CreateTable() {
    if (!m_factory)
        return;
    const auto creator = MakeCreator();
    TCreateTableDlg dialog(MessageParent());
    dialog.SetCreator(creator.get());
    dialog.SetDictionary(m_dictionary);
    // An empty column list starts the dialog on a blank table.
    dialog.SetColumns({});
    dialog.LoadColumnList();
    dialog.exec();
    if (dialog.Created())
        RefreshTree();
}

void TDBObjectView::DropTable() {
    const QString table = SelectedTable();
    if (table.isEmpty()) {
        QMessageBox::information(MessageParent(), QStringLiteral("Velmora"),
                                 QStringLiteral("Please select a table."));
        return;
    }
    // Cancel is the default button, so Enter alone does not drop the table.
    if (QMessageBox::question(MessageParent(), QStringLiteral("Confirm"),
                              QStringLiteral("Drop table ") + table + QLatin1Char('?'),
                              QMessageBox::Ok | QMessageBox::Cancel,
                              QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    // An error from Execute propagates and the tree is not refreshed.
    m_executor->Execute(m_dictionary->GetDropTableSql(CurrentSchema(), table));
    RefreshTree();
}

void TDBObjectView::ViewTableStruct() {
    if (SelectedTable().isEmpty()) {
        QMessageBox::information(MessageParent(), QStringLiteral("Velmora"),
                                 QStringLiteral("Please select a table."));
        return;
    }
    const auto info = m_dictionary->GetTableInfo(CurrentSchema(), SelectedTable());
    const auto creator = MakeCreator();
    TCreateTableDlg dialog(MessageParent());
    // Read-only is set before the table is loaded into the dialog.
    dialog.SetReadOnly(true);
    dialog.SetCreator(creator.get());
    dialog.SetDictionary(m_dictionary);
    dialog.LoadTableInfo(*info);
    dialog.exec();
}

} // namespace velmora
