// The main window of the workspace: the two logons, a tree of each database, the tab strip of
// the SQL windows and the starting points of conversions, sessions and tools.
#pragma once

#include <QDialog>
#include <QHash>
#include <QMainWindow>
#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMdiArea;
class QMenu;
class QTabBar;
class QTabWidget;
class QToolButton;
class QTreeWidget;

namespace velmora {

class TDBConvertFormManager;
class TDBObjectFactory;
class TDBObjectView;
class TSqlForm;
class TTessaroLogonForm;

// One side of the workspace seen from the window: its factory's connection, logoff and the
// connection text of the caption.
class TDBFacade {
public:
    explicit TDBFacade(TDBObjectFactory *factory) : m_factory(factory) {}
    TDBObjectFactory *Factory() const { return m_factory; }
    // Disconnects, then closes the side's tunnel; true when the side is no longer connected.
    bool Logoff();
    bool IsConnected() const;
    // user@server:port:database of the connection (empty parts left out).
    QString ConnectionText() const;
    // "MySQL", "SQL Server": the provider of the side's connection.
    QString ProviderName() const;

private:
    TDBObjectFactory *m_factory;
};

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    // The factories are the application's; they are not owned.
    TMainForm(TDBObjectFactory *source, TDBObjectFactory *target, QWidget *parent = nullptr);
    ~TMainForm() override;

    // Runs a conversion wizard: a new one of convertType, or the one of sessionFile when that
    // is given. Installed by the wizard layer; without one the wizards are not offered.
    using TWizardStarter = std::function<void(QWidget *parent, const QString &convertType,
                                              const QString &sessionFile)>;
    static void SetWizardStarter(TWizardStarter starter);

    // An action by its object name ("actLogon", ...).
    QAction *Action(const QString &name) const;
    TDBObjectView *SourceView() const { return m_sourceView; }
    TDBObjectView *TargetView() const { return m_targetView; }
    bool IsLoggedOn() const { return m_loggedOn; }

    // The flows behind the actions.
    void Logon();
    void Logoff();
    // The selected table or view of the side in a new SQL window, its rows shown at once.
    void ViewTableData(bool source);
    TSqlForm *OpenSqlWindow(bool source);
    TSqlForm *OpenSqlFile(bool source, const QString &fileName);
    TDBConvertFormManager *FormManager() const { return m_forms; }
    void ShowStartTask();
    void ShowDBInfo();
    void ShowLog();
    void OpenExceptionFile();
    void ShowAbout();
    // A new wizard of the convert type, or the saved session in its wizard.
    void StartWizard(const QString &convertType, const QString &sessionFile = QString());

protected:
    void showEvent(QShowEvent *event) override;

private:
    QAction *AddAction(const QString &name, const QString &caption, const QString &hint,
                       std::function<void()> run);
    void BuildActions();
    void BuildMenus();
    void BuildToolBar();
    QWidget *BuildSidePanel(bool source);
    void SetLoggedOnState(bool loggedOn);
    void NotAvailableYet(const QString &what);
    void OpenSessionFile(const QString &convertType);
    QString TitlePrefix(bool source) const;

    TDBFacade m_source;
    TDBFacade m_target;
    TTessaroLogonForm *m_logonDialog = nullptr;
    TDBObjectView *m_sourceView = nullptr;
    TDBObjectView *m_targetView = nullptr;
    QHash<QString, QAction *> m_actions;
    QList<QWidget *> m_logonEnabled; // toolbar buttons and menus enabled by a logon
    QTabWidget *m_dbPages = nullptr;
    QTabBar *m_childTabs = nullptr;
    QMdiArea *m_mdi = nullptr;
    TDBConvertFormManager *m_forms = nullptr;
    bool m_loggedOn = false;
    bool m_startTaskShown = false;
    bool m_shownOnce = false;
};

// The dialog offered after the logon: start a wizard or open a recent session.
class TStartTaskDlg : public QDialog {
    Q_OBJECT
public:
    // run(name): runs the main window's action of that object name; open(type, file): opens
    // a recent session file of a convert type.
    TStartTaskDlg(std::function<void(const QString &)> run,
                  std::function<void(const QString &, const QString &)> open,
                  QWidget *parent = nullptr);
};

// The in-memory log of this run, read only.
class TLogViewerForm : public QDialog {
    Q_OBJECT
public:
    explicit TLogViewerForm(QWidget *parent = nullptr);
};

} // namespace velmora
