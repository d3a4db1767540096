// The tab strip above the MDI area: one tab per child window, kept in step with the children
// (activating a tab brings its child to front, closing a child removes its tab), with a popup
// menu to close or rename a tab.
#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QLabel;
class QLineEdit;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTabBar;

namespace velmora {

// "Rename Tab Name": shows the current name and asks for a new one.
class TTabRenameDlg : public QDialog {
    Q_OBJECT
public:
    explicit TTabRenameDlg(QWidget *parent = nullptr);
    // Shows the dialog modally with current pre-filled; true on OK, newName as typed.
    bool Execute(const QString &current, QString &newName);

private:
    QLabel *m_currentName;
    QLineEdit *m_newName;
};

class TMDIPager : public QObject {
    Q_OBJECT
public:
    // The pager drives widgets the main form owns; mainForm parents the menus and boxes.
    TMDIPager(QWidget *mainForm, QMdiArea *mdi, QTabBar *tabs);
    ~TMDIPager() override;

    // Creates a child with create(), maximises it in the MDI area and adds its tab. When
    // create throws, shows the "System Error" box and returns nullptr (no tab is added).
    QWidget *AddChildForm(const std::function<QWidget *()> &create, const QString &caption);

    int PageCount() const;
    // Makes tab index current and brings its child to front.
    void ActivateChild(int index);
    // The child widget shown by tab index (nullptr when out of range).
    QWidget *ChildOfTab(int index) const;
    // Closes every child, last first (a child may refuse, e.g. while it runs).
    void CloseAll();

    // What a right-click on tab index does before the menu shows: the tab becomes current and
    // the menu's "Close" and "Rename" act on it. Returns the menu.
    QMenu *PrepareTabMenu(int index);
    QMenu *TabMenu() const { return m_menu; }
    // The menu's "Rename" on the remembered tab; blank names leave both captions unchanged.
    void RenameTab();
    void CloseTab();
    TTabRenameDlg *RenameDialog() const { return m_renameDlg; }

private:
    int TabOfTag(qint64 tag) const;
    QMdiSubWindow *SubWindowOfTag(qint64 tag) const;
    void ChildDestroyed(qint64 tag);

    QWidget *m_mainForm;
    // Guarded: when the form goes, the area and the strip may go before the children.
    QPointer<QMdiArea> m_mdi;
    QPointer<QTabBar> m_tabs;
    QMenu *m_menu;
    TTabRenameDlg *m_renameDlg;
    int m_menuTab = -1;
    qint64 m_nextTag = 1;
    bool m_syncing = false;
};

} // namespace velmora
