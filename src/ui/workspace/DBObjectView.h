// One side's database browser in the main window: the schema combo, the tree of the current
// schema's tables and views, and the tree's popup menu (refresh, create, drop, structure, data).
// The view drives widgets the main window owns; it holds no window of its own.
#pragma once

#include <QIcon>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

namespace velmora {

class TDBDictionary;
class TDBObjectFactory;
class TTableCreator;
class TUniSqlExecutor;

class TDBObjectView : public QObject {
    Q_OBJECT
public:
    // Image indexes of the tree's nodes.
    enum TImage { imDatabase, imTables, imViews, imTable, imView };

    // viewTableData runs on "View Table Data" and on a double-click in the tree.
    TDBObjectView(QTreeWidget *tree, QLabel *schemaLabel, QComboBox *schemaCombo, QMenu *popupMenu,
                  std::function<void()> viewTableData, QObject *parent = nullptr);
    ~TDBObjectView() override;

    // Shows the side of factory: fills the schema combo (default schema selected, written into
    // the dictionary), builds the tree and enables the menu items. Query errors propagate.
    void Bind(TDBObjectFactory *factory);
    // On logoff: no schemas, an empty tree, menu items disabled.
    void Clear();
    // Refills "Tables" and "Views" from the dictionary for CurrentSchema().
    void RefreshTree();
    // The selected node's text when it is a table (under "Tables"); else empty.
    QString SelectedTable() const;
    // The selected node's text when it is a table or a view; else empty.
    QString SelectedObject() const;
    // The schema combo's text.
    QString CurrentSchema() const;

    // The menu items' handlers, as the popup menu runs them.
    // The create-table dialog for this side; the tree is refreshed when a table was created.
    void CreateTable();
    // Asks "Drop table <name>?" and drops the selected table; "Please select a table." when no
    // table is selected. Errors of the statement propagate.
    void DropTable();
    // The selected table's columns, keys and indexes in the read-only table dialog; "Please
    // select a table." when no table is selected.
    void ViewTableStruct();

    QAction *RefreshAction() const { return m_actions.value(0); }
    QAction *CreateTableAction() const { return m_actions.value(1); }
    QAction *DropTableAction() const { return m_actions.value(2); }
    QAction *ViewTableStructAction() const { return m_actions.value(3); }
    QAction *ViewTableDataAction() const { return m_actions.value(4); }

private:
    std::unique_ptr<TTableCreator> MakeCreator() const;
    void CreateMenuItems();
    void HookWidgets();
    void BuildTree();
    void FillFolder(const QString &folder, const QStringList &names, int image);
    void SchemaChanged();
    void TreeChanged();
    void SetMenuItemsEnabled(bool enabled);
    QWidget *MessageParent() const;

    QTreeWidget *m_tree;
    QLabel *m_schemaLabel;
    QComboBox *m_schemaCombo;
    QList<QIcon> m_images;
    QMenu *m_popupMenu;
    std::function<void()> m_viewTableData;
    TDBObjectFactory *m_factory = nullptr;
    TDBDictionary *m_dictionary = nullptr;
    std::unique_ptr<TUniSqlExecutor> m_executor;
    QList<QAction *> m_actions;
    bool m_hooked = false;
};

} // namespace velmora
