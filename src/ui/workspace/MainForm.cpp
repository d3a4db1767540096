/*
 * The main window: it registers every command as a named QAction in one map, then builds the
 * menus, the toolbar, the start-task dialog and both side panels by looking those actions up by
 * name. It reaches the two databases through the source and target facades: Logon and Logoff run
 * the connection and then call SetLoggedOnState to enable or disable every action and widget that
 * needs a connection. SQL and table-data windows are opened through the form manager, which owns
 * the MDI area and the tab strip above it. Starting a wizard goes through a process-wide starter
 * hook; when no hook is set, a "not available yet" box shows instead.
 */
#include "MainForm.h"

#include "DBConvertFormManager.h"
#include "DBInfoDlg.h"
#include "DBObjectView.h"
#include "TessaroLogonForm.h"
#include "automation/LogonBatchFileCreator.h"
#include "automation/TaskListForm.h"
#include "base/DataFolder.h"
#include "base/log/Log.h"
#include "base/log/MemoryLogAppender.h"
#include "base/settings/AppSettings.h"
#include "base/settings/Registry.h"
#include "db/DBDictionary.h"
#include "db/DBHelper.h"
#include "db/DBLogon.h"
#include "db/DBObjectFactory.h"
#include "db/uni/UniConnection.h"
#include "session/SessionObjectFactory.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace velmora {

namespace {

// Used for the window title, for the title of every message box, and as the name of the data
// folder.
const QString kProduct = QStringLiteral("Velmora");

// The four conversions: action, caption, hint, convert type; then the session actions.
struct TWizardEntry {
    const char *action, *caption, *hint, *convertType, *sessionAction, *sessionCaption,
        *sessionHint, *filter, *extension, *startCaption;
};
// The order of these rows sets the item order in the File menu, the Open Session submenu, the
// toolbar drop-downs, both tree menus and the start dialog. OpenSessionFile finds a row by
// convertType.
const TWizardEntry kWizards[] = {
    {"actTableToTable", "Table To Table", "Table To Table", "TableToTable",
     "actTableToTableSession", "Table To Table Session", "Table To Table Session",
     "Import Table Session File (*.uld)", "uld", "Import From Table"},
    {"actQueryToTable", "Query To Table", "Query To Table", "QueryToTable",
     "actQueryToTableSession", "Query To Table Session", "Query To Table Session",
     "Import Qeury Session File (*.ulq)", "ulq", "Import From Query"},
    {"actTablesToTables", "Tables To Tables", "Tables To Tables", "TableSetToTableSet",
     "actTablesToTablesSession", "Tables To Tables Session", "Tables To Tables Session",
     "Import All Tables Session File (*.ula)", "ula", "Import All Tables"},
    {"actTablesToTable", "Similar Tables To 1 Table", "", "TableSetToTable",
     "actTablesToTableSession", "Similar Tables To 1 Table Session", "",
     "Import Similar Tables Session File (*.uls)", "uls", "Import Similar Tables"},
};

// The recent-session list of a convert type, where saving and loading its sessions record them.
QString recentListKey(const QString &convertType) {
    // The static is built on the first call only and is then reused for every convert type.
    static const TTessaroSessionObjectFactory factory;
    // The key is the fixed prefix followed by the RegistryKey that the factory gives for the type.
    // TStartTaskDlg reads the recent files from it.
    return QStringLiteral("Software\\Halvorn\\Velmora\\") +
           factory.GetSessionFileSetting(convertType).RegistryKey;
}

} // namespace

// ---- TDBFacade ----

bool TDBFacade::Logoff() {
    // Log off only when there is both a factory and a logon object. Success is judged afterwards
    // by IsConnected, so a side with no factory counts as logged off.
    if (m_factory && m_factory->Logon())
        m_factory->Logon()->Logoff();
    return !IsConnected();
}

// A missing factory reads as "not connected". Logoff and the first-show check both rely on this.
bool TDBFacade::IsConnected() const { return m_factory && m_factory->IsConnected(); }

// Empty when there is no factory or no dictionary, so the window title then shows only the
// provider text.
QString TDBFacade::ConnectionText() const {
    return m_factory && m_factory->Dictionary() ? m_factory->Dictionary()->GetConnectionDescription()
                                                : QString();
}

// Empty when there is no factory or no connection. TitlePrefix then gives "Source :".
QString TDBFacade::ProviderName() const {
    return m_factory && m_factory->Connection() ? m_factory->Connection()->ProviderName()
                                                : QString();
}

// ---- TMainForm ----

TMainForm::TMainForm(TDBObjectFactory *source, TDBObjectFactory *target, QWidget *parent)
    : QMainWindow(parent), m_source(source), m_target(target) {
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(kProduct);
    // This must run before the menus, the toolbar and the side panels are built. They fetch
    // actions through Action(), and a name not yet registered comes back as a null pointer.
    BuildActions();
    BuildMenus();
    BuildToolBar();

    // The left side holds the source and target tree pages. The right side holds the child tab
    // strip stacked above the MDI area.
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    auto *left = new QWidget(splitter);
    left->setObjectName(QStringLiteral("pnlBg"));
    // A floor only: Logon raises it once the provider names widen the page tabs.
    left->setMinimumWidth(120);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    m_dbPages = new QTabWidget(left);
    m_dbPages->setObjectName(QStringLiteral("pgDBs"));
    // Tab 0 is the source and tab 1 is the target. Logon and Logoff rename the tabs by these
    // indices.
    m_dbPages->addTab(BuildSidePanel(true), QStringLiteral("Source DB"));
    m_dbPages->addTab(BuildSidePanel(false), QStringLiteral("Target DB"));
    leftLayout->addWidget(m_dbPages);

    auto *right = new QWidget(splitter);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    m_childTabs = new QTabBar(right);
    m_childTabs->setObjectName(QStringLiteral("pgcChild"));
    m_childTabs->hide(); // until the first SQL window
    m_mdi = new QMdiArea(right);
    rightLayout->addWidget(m_childTabs);
    // With stretch 1 the MDI area takes all spare height, and the tab strip keeps its natural
    // height.
    rightLayout->addWidget(m_mdi, 1);
    // Every SQL window and table-data window opens through this manager. Logoff calls its
    // CloseAll.
    m_forms = new TDBConvertFormManager(this, m_mdi, m_childTabs);
    splitter->addWidget(left);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 1);
    // The left pane gets 233 and the right pane gets 952 - 233 = 719, which matches the width set
    // by resize below.
    splitter->setSizes({233, 952 - 233});
    setCentralWidget(splitter);

    m_logonDialog = new TTessaroLogonForm(source, target, this);
    // The height is 670 plus the menu bar's height plus 40. With a 22-pixel menu bar, for example,
    // the window is 952 x 732.
    resize(952, 670 + menuBar()->sizeHint().height() + 40);
    // Centres the window on the primary screen's free area. rect() already has the size from
    // resize, because the window has not been shown yet.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // Starts logged off. By this point every action, the session submenu and the toolbar buttons
    // exist, so all of them get disabled.
    SetLoggedOnState(false);
    setWindowTitle(kProduct);
}

TMainForm::~TMainForm() = default;

// An unknown name gives nullptr. BuildToolBar and SetLoggedOnState use the result without checking
// it, so the names they use must be registered in BuildActions.
QAction *TMainForm::Action(const QString &name) const { return m_actions.value(name); }

// Registers an action under name, with the form as its parent. Registering the same name again
// replaces the map entry, but the earlier action remains a child of the form.
QAction *TMainForm::AddAction(const QString &name, const QString &caption, const QString &hint,
                              std::function<void()> run) {
    // The tooltip is set only for a non-empty hint, so Qt's default tooltip (the caption) remains
    // otherwise. The status tip is always set, even when empty.
    auto *action = new QAction(caption, this);
    action->setObjectName(name);
    if (!hint.isEmpty())
        action->setToolTip(hint);
    action->setStatusTip(hint);
    // The form is the connection context, so the lambda is disconnected when the form is
    // destroyed. run is moved into the lambda and lives as long as the connection.
    connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
    m_actions.insert(name, action);
    return action;
}

namespace {
// A function-local static, so all main forms share one starter. It is empty until SetWizardStarter
// is called.
TMainForm::TWizardStarter &wizardStarter() {
    static TMainForm::TWizardStarter starter;
    return starter;
}
} // namespace

// Replaces the starter for every form, including forms that already exist.
void TMainForm::SetWizardStarter(TWizardStarter starter) {
    wizardStarter() = std::move(starter);
}

void TMainForm::StartWizard(const QString &convertType, const QString &sessionFile) {
    if (!wizardStarter()) {
        // For the type "TableToTable" the box reads: The wizard "TableToTable" is not available
        // yet.
        NotAvailableYet(QStringLiteral("The wizard \"") + convertType + QLatin1Char('"'));
        return;
    }
    wizardStarter()(this, convertType, sessionFile);
}

void TMainForm::NotAvailableYet(const QString &what) {
    QMessageBox::information(this, kProduct, what + QStringLiteral(" is not available yet."));
}

void TMainForm::BuildActions() {
    AddAction(QStringLiteral("actLogon"), QStringLiteral("Logon"), QStringLiteral("Logon"),
              [this] { Logon(); });
    AddAction(QStringLiteral("actLogoff"), QStringLiteral("Logoff"), QStringLiteral("Logoff"),
              [this] { Logoff(); });
    // Each row adds two actions: the wizard and its session-file opener. type is copied into each
    // lambda so it outlives the loop variable.
    for (const TWizardEntry &w : kWizards) {
        const QString type = QString::fromLatin1(w.convertType);
        AddAction(QString::fromLatin1(w.action), QString::fromLatin1(w.caption),
                  QString::fromLatin1(w.hint),
                  [this, type] { StartWizard(type); });
        AddAction(QString::fromLatin1(w.sessionAction), QString::fromLatin1(w.sessionCaption),
                  QString::fromLatin1(w.sessionHint), [this, type] { OpenSessionFile(type); });
    }
    AddAction(QStringLiteral("actQuerySource"), QStringLiteral("Source DB Sql Query"),
              QStringLiteral("Source DB Sql Query"), [this] { OpenSqlWindow(true); });
    AddAction(QStringLiteral("actQueryTarget"), QStringLiteral("Target DB Sql Query"),
              QStringLiteral("Target DB Sql Query"), [this] { OpenSqlWindow(false); });
    for (const char *name : {"actOpenSourceSql", "actOpenTargetSql"}) {
        // The same loop builds both Open Sql File actions. The side is decided by comparing the
        // name.
        const bool source = QByteArray(name) == "actOpenSourceSql";
        AddAction(QString::fromLatin1(name),
                  source ? QStringLiteral("Open Source Sql File")
                         : QStringLiteral("Open Target Sql File"),
                  QString(), [this, source] {
                      // A modal dialog on the stack. Only the first selected file is opened, and a
                      // cancelled dialog opens nothing.
                      QFileDialog dialog(this);
                      dialog.setNameFilter(QStringLiteral("Sql File (*.sql)"));
                      dialog.setDefaultSuffix(QStringLiteral("sql"));
                      dialog.setFileMode(QFileDialog::ExistingFile);
                      if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
                          OpenSqlFile(source, dialog.selectedFiles().constFirst());
                  });
    }
    AddAction(QStringLiteral("actCreateBatchFile"), QStringLiteral("Create Batch File"), QString(),
              [this] {
                  // Gives nullptr for a side that has no factory or no logon object, and passes
                  // that pointer on to the creator.
                  auto optionOf = [](const TDBFacade &side) -> TDBLogonOption * {
                      TDBObjectFactory *f = side.Factory();
                      return f && f->Logon() ? f->Logon()->LogonOption() : nullptr;
                  };
                  TLogonBatchFileCreator creator;
                  creator.SetSourceLogonOption(optionOf(m_source));
                  creator.SetDestLogonOption(optionOf(m_target));
                  creator.Show(this);
              });
    AddAction(QStringLiteral("actExit"), QStringLiteral("Exit"), QString(), [this] { close(); });
    // The two View Table Data actions share a caption. Only their names and the side they pass
    // differ.
    AddAction(QStringLiteral("actSourceViewTableData"), QStringLiteral("View Table Data"),
              QStringLiteral("View Table Data"), [this] { ViewTableData(true); });
    AddAction(QStringLiteral("actTargetViewTableData"), QStringLiteral("View Table Data"),
              QStringLiteral("View Table Data"), [this] { ViewTableData(false); });

    // Standard edit actions act on the widget with the focus.
    const struct {
        const char *name, *caption, *slot;
        QKeySequence::StandardKey key;
    } edits[] = {{"EditCut", "Cu&t", "cut", QKeySequence::Cut},
                 {"EditCopy", "&Copy", "copy", QKeySequence::Copy},
                 {"EditPaste", "&Paste", "paste", QKeySequence::Paste},
                 {"EditSelectAll", "Select &All", "selectAll", QKeySequence::SelectAll},
                 {"EditUndo", "&Undo", "undo", QKeySequence::Undo},
                 {"EditDelete", "&Delete", "clear", QKeySequence::Delete}};
    for (const auto &e : edits) {
        QAction *a = AddAction(QString::fromLatin1(e.name), QString::fromLatin1(e.caption),
                               QString(), [slot = e.slot] {
                                   if (QWidget *w = QApplication::focusWidget())
                                       QMetaObject::invokeMethod(w, slot);
                               });
        a->setShortcut(e.key);
        // The shortcut fires only while the focus is inside a widget that the action has been
        // added to.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
}

void TMainForm::BuildMenus() {
    QMenu *file = menuBar()->addMenu(QStringLiteral("File"));
    for (const TWizardEntry &w : kWizards)
        file->addAction(Action(QString::fromLatin1(w.action)));
    file->addSeparator();
    file->addAction(Action(QStringLiteral("actQuerySource")));
    file->addAction(Action(QStringLiteral("actQueryTarget")));
    file->addAction(Action(QStringLiteral("actOpenSourceSql")));
    file->addAction(Action(QStringLiteral("actOpenTargetSql")));
    QMenu *sessions = file->addMenu(QStringLiteral("Open Session"));
    sessions->setObjectName(QStringLiteral("mniOpenSession"));
    for (const TWizardEntry &w : kWizards)
        sessions->addAction(Action(QString::fromLatin1(w.sessionAction)));
    // Kept in m_logonEnabled so that SetLoggedOnState disables the whole submenu along with the
    // toolbar drop-downs.
    m_logonEnabled.append(sessions);
    file->addSeparator();
    file->addAction(Action(QStringLiteral("actExit")));

    QMenu *database = menuBar()->addMenu(QStringLiteral("Database"));
    database->addAction(Action(QStringLiteral("actLogon")));
    database->addAction(Action(QStringLiteral("actLogoff")));
    // Created here rather than through AddAction, so it is not in the map and no logon state ever
    // disables it.
    database->addAction(QStringLiteral("Database Information"), this, [this] { ShowDBInfo(); });

    QMenu *tools = menuBar()->addMenu(QStringLiteral("Tools"));
    tools->addAction(Action(QStringLiteral("actCreateBatchFile")));
    tools->addAction(QStringLiteral("Scheduled Tasks"), this, [this] {
        // The scheduler is local, so it lives only while the modal task list is open.
        TCronTaskScheduler scheduler;
        TTaskListForm(scheduler, this).exec();
    });

    QMenu *window = menuBar()->addMenu(QStringLiteral("Window"));
    const struct {
        const char *name, *caption;
        // A pointer to a QMdiArea member function. A null entry means "minimise every child" and
        // is handled in the lambda.
        void (QMdiArea::*run)();
    } windowActions[] = {{"WindowArrange", "Arrange", &QMdiArea::tileSubWindows},
                         {"WindowCascade", "Cascade", &QMdiArea::cascadeSubWindows},
                         {"WindowClose", "Close", &QMdiArea::closeActiveSubWindow},
                         {"WindowMinimizeAll", "Minimize All", nullptr},
                         {"WindowTileHorizontal", "Tile Horizontally", &QMdiArea::tileSubWindows},
                         {"WindowTileVertical", "Tile Vertically", &QMdiArea::tileSubWindows}};
    QList<QAction *> mdiActions;
    for (const auto &w : windowActions) {
        QAction *a = AddAction(QString::fromLatin1(w.name), QString::fromLatin1(w.caption),
                               QString(), [this, run = w.run] {
                                   // Calls the chosen QMdiArea member on the area. A null member
                                   // minimises each subwindow instead.
                                   if (run)
                                       (m_mdi->*run)();
                                   else
                                       for (QMdiSubWindow *child : m_mdi->subWindowList())
                                           child->showMinimized();
                               });
        window->addAction(a);
        mdiActions.append(a);
    }
    // The window actions work while there are SQL windows.
    auto enableWindowActions = [this, mdiActions] {
        // The QPointer-style null check covers the area being gone. No subwindows disables all six
        // actions.
        const bool any = m_mdi && !m_mdi->subWindowList().isEmpty();
        for (QAction *a : mdiActions)
            a->setEnabled(any);
    };
    connect(window, &QMenu::aboutToShow, this, enableWindowActions);

    QMenu *help = menuBar()->addMenu(QStringLiteral("Help"));
    // Opens help/index.html next to the executable in the system's default handler for local
    // files.
    help->addAction(QStringLiteral("Content"), this, [] {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QCoreApplication::applicationDirPath() +
                                                      QStringLiteral("/help/index.html")));
    });
    help->addAction(QStringLiteral("Show Log"), this, [this] { ShowLog(); });
    help->addAction(QStringLiteral("Open Exception File"), this, [this] { OpenExceptionFile(); });
    help->addAction(QStringLiteral("Homepage"), this, [] {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QCoreApplication::applicationDirPath() +
                                                      QStringLiteral("/help/index.html")));
    });
    help->addAction(QStringLiteral("Support Email"), this, [] {
        QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:support@velmora.invalid")));
    });
    help->addAction(QStringLiteral("Check Update"), this, [this] {
        QMessageBox::information(this, kProduct,
                                 QStringLiteral("This build does not check for updates."));
    });
    // The object name lets the item be found with findChild.
    QAction *about = help->addAction(QStringLiteral("About"), this, [this] { ShowAbout(); });
    about->setObjectName(QStringLiteral("mniAbout"));
}

// The toolbar: Logon and Logoff with icons, three drop-down buttons and the task button.
// Everything except Logon and Logoff is added to m_logonEnabled.
void TMainForm::BuildToolBar() {
    QToolBar *bar = addToolBar(QStringLiteral("Main"));
    bar->setObjectName(QStringLiteral("tlbMain"));
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->setMovable(false);
    QStyle *style = QApplication::style();
    Action(QStringLiteral("actLogon"))->setIcon(style->standardIcon(QStyle::SP_DialogYesButton));
    Action(QStringLiteral("actLogoff"))->setIcon(style->standardIcon(QStyle::SP_DialogNoButton));
    bar->addAction(Action(QStringLiteral("actLogon")));
    bar->addAction(Action(QStringLiteral("actLogoff")));
    bar->addSeparator();
    // Drop-down buttons: a click on the button itself opens its menu.
    auto dropDown = [&](const char *name, const char *hint, const QString &text, QStyle::StandardPixmap icon,
                        const QStringList &actions) {
        auto *button = new QToolButton(bar);
        button->setObjectName(QString::fromLatin1(name));
        button->setToolTip(QString::fromLatin1(hint));
        button->setText(text);
        button->setIcon(style->standardIcon(icon));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setPopupMode(QToolButton::InstantPopup);
        auto *menu = new QMenu(button);
        for (const QString &a : actions)
            menu->addAction(Action(a));
        button->setMenu(menu);
        bar->addWidget(button);
        m_logonEnabled.append(button);
        return button;
    };
    // Both lists are filled in kWizards order, so the drop-downs match the File menu and the
    // session submenu.
    QStringList wizards, sessions;
    for (const TWizardEntry &w : kWizards) {
        wizards.append(QString::fromLatin1(w.action));
        sessions.append(QString::fromLatin1(w.sessionAction));
    }
    dropDown("btnExport", "Import", QStringLiteral("Import"), QStyle::SP_ArrowRight, wizards);
    dropDown("btnQuery", "Sql Query", QStringLiteral("Sql Query"), QStyle::SP_FileDialogDetailedView,
             {QStringLiteral("actQuerySource"), QStringLiteral("actQueryTarget")});
    dropDown("btnSession", "Open Session File", QStringLiteral("Session"),
             QStyle::SP_DialogOpenButton, sessions);
    // Not a drop-down: a click opens the start dialog directly.
    auto *tasks = new QToolButton(bar);
    tasks->setObjectName(QStringLiteral("btnTaskList"));
    tasks->setToolTip(QStringLiteral("Select Task"));
    tasks->setText(QStringLiteral("Task"));
    tasks->setIcon(style->standardIcon(QStyle::SP_FileDialogListView));
    tasks->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    connect(tasks, &QToolButton::clicked, this, [this] { ShowStartTask(); });
    bar->addWidget(tasks);
    m_logonEnabled.append(tasks);
}

// Builds one side's page: a schema label and combo above a tree, plus a tree menu. It hands these
// to a TDBObjectView and stores the view in m_sourceView or m_targetView. Object names are built
// from the side, for example "cbbSourceSchema" and "tvTargetDB".
QWidget *TMainForm::BuildSidePanel(bool source) {
    const QString side = source ? QStringLiteral("Source") : QStringLiteral("Target");
    auto *page = new QWidget;
    page->setObjectName(source ? QStringLiteral("tsSourceDB") : QStringLiteral("tsTargetDB"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto *top = new QWidget(page);
    top->setFixedHeight(24);
    auto *topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(4, 0, 2, 0);
    auto *label = new QLabel(QStringLiteral("Schema"), top);
    label->setObjectName(QStringLiteral("lbl") + side + QStringLiteral("Schema"));
    auto *combo = new QComboBox(top);
    combo->setObjectName(QStringLiteral("cbb") + side + QStringLiteral("Schema"));
    combo->setEnabled(false);
    topLayout->addWidget(label);
    topLayout->addWidget(combo, 1);
    auto *tree = new QTreeWidget(page);
    tree->setObjectName(QStringLiteral("tv") + side + QStringLiteral("DB"));
    layout->addWidget(top);
    layout->addWidget(tree, 1);
    auto *menu = new QMenu(tree);
    menu->setObjectName(QStringLiteral("pm") + side + QStringLiteral("DBTree"));
    // The view's data callback calls ViewTableData for this side.
    auto *view = new TDBObjectView(tree, label, combo, menu,
                                   [this, source] { ViewTableData(source); }, this);
    // Below the view's own items: the four wizards, the same on both sides.
    menu->addSeparator();
    for (const TWizardEntry &w : kWizards)
        menu->addAction(Action(QString::fromLatin1(w.action)));
    (source ? m_sourceView : m_targetView) = view;
    return page;
}

// actLogon is enabled exactly when the other listed actions, the toolbar drop-downs and the
// session submenu are disabled, and the reverse.
void TMainForm::SetLoggedOnState(bool loggedOn) {
    m_loggedOn = loggedOn;
    Action(QStringLiteral("actLogon"))->setEnabled(!loggedOn);
    QStringList names = {QStringLiteral("actLogoff"),       QStringLiteral("actQuerySource"),
                         QStringLiteral("actQueryTarget"),  QStringLiteral("actOpenSourceSql"),
                         QStringLiteral("actOpenTargetSql"), QStringLiteral("actCreateBatchFile"),
                         QStringLiteral("actSourceViewTableData"),
                         QStringLiteral("actTargetViewTableData")};
    // Adds both actions of every kWizards row, so a new row is covered without changes here.
    for (const TWizardEntry &w : kWizards)
        names << QString::fromLatin1(w.action) << QString::fromLatin1(w.sessionAction);
    for (const QString &name : names)
        Action(name)->setEnabled(loggedOn);
    for (QWidget *w : std::as_const(m_logonEnabled))
        w->setEnabled(loggedOn);
    // Found by the object name set in BuildMenus.
    if (auto *menu = findChild<QMenu *>(QStringLiteral("mniOpenSession")))
        menu->setEnabled(loggedOn);
}

// For a provider named "ABC" this gives "Source ABC:". The form manager receives it as the title
// prefix of each new window.
QString TMainForm::TitlePrefix(bool source) const {
    return (source ? QStringLiteral("Source ") : QStringLiteral("Target ")) +
           (source ? m_source : m_target).ProviderName() + QLatin1Char(':');
}

void TMainForm::Logon() {
    // If the dialog is cancelled or fails, nothing changes: the UI stays logged off.
    if (!m_logonDialog->ExecuteLogon())
        return;
    SetLoggedOnState(true);
    // Binds each tree view to its side's factory, after the actions have been enabled.
    m_sourceView->Bind(m_source.Factory());
    m_targetView->Bind(m_target.Factory());
    m_dbPages->setTabText(0, m_source.ProviderName() + QStringLiteral(" (Source)"));
    m_dbPages->setTabText(1, m_target.ProviderName() + QStringLiteral(" (Target)"));
    // The side panel grows so that both captions show whole.
    if (QWidget *panel = findChild<QWidget *>(QStringLiteral("pnlBg")))
        panel->setMinimumWidth(qMax(panel->minimumWidth(),
                                    m_dbPages->tabBar()->sizeHint().width() + 6));
    // The title shape is "<product> -- Source <provider>: <connection>  Target <provider>:
    // <connection>".
    setWindowTitle(kProduct + QStringLiteral(" -- Source ") + m_source.ProviderName() +
                   QStringLiteral(": ") + m_source.ConnectionText() + QStringLiteral("  Target ") +
                   m_target.ProviderName() + QStringLiteral(": ") + m_target.ConnectionText());
}

void TMainForm::Logoff() {
    // Both sides are logged off before the check, so a failure on the source does not skip the
    // target.
    const bool sourceOff = m_source.Logoff();
    const bool targetOff = m_target.Logoff();
    // If either side is still connected, the UI stays in the logged-on state.
    if (!sourceOff || !targetOff)
        return;
    SetLoggedOnState(false);
    m_sourceView->Clear();
    m_targetView->Clear();
    m_dbPages->setTabText(0, QStringLiteral("Source DB"));
    m_dbPages->setTabText(1, QStringLiteral("Target DB"));
    setWindowTitle(kProduct + QStringLiteral(" -- Not Logged On"));
    // Child windows close last, after the views are cleared. A child may refuse to close.
    m_forms->CloseAll();
}

void TMainForm::ViewTableData(bool source) {
    TDBObjectView *view = source ? m_sourceView : m_targetView;
    // Nothing is opened while the tree has no selected object. The message names the side's
    // provider instead.
    if (view->SelectedObject().isEmpty()) {
        QMessageBox::information(this, kProduct,
                                 QStringLiteral("Please select a ") +
                                     (source ? m_source : m_target).ProviderName() +
                                     QStringLiteral(" table or view."));
        return;
    }
    // Dictionary() and Helper() are used without checks, which is why this path runs only while
    // logged on with a selection.
    TDBObjectFactory *factory = (source ? m_source : m_target).Factory();
    // The name exactly as the catalog lists it, quoted for the side's dialect.
    const QString statement =
        QStringLiteral("select * from ") +
        factory->Dictionary()->Helper()->GetExactQualifiedName(view->CurrentSchema(),
                                                               view->SelectedObject());
    m_forms->OpenTableData(factory, statement, TitlePrefix(source));
}

// Returns whatever the manager returns for the side's factory and prefix.
TSqlForm *TMainForm::OpenSqlWindow(bool source) {
    return m_forms->OpenSqlWindow((source ? m_source : m_target).Factory(), TitlePrefix(source));
}

TSqlForm *TMainForm::OpenSqlFile(bool source, const QString &fileName) {
    return m_forms->OpenSqlFile((source ? m_source : m_target).Factory(), fileName,
                                TitlePrefix(source));
}

// A type that matches no row does nothing. A match opens the row's file dialog, and the chosen
// file goes to StartWizard.
void TMainForm::OpenSessionFile(const QString &convertType) {
    for (const TWizardEntry &w : kWizards) {
        if (convertType != QLatin1String(w.convertType))
            continue;
        QFileDialog dialog(this);
        dialog.setNameFilter(QString::fromLatin1(w.filter));
        dialog.setDefaultSuffix(QString::fromLatin1(w.extension));
        dialog.setFileMode(QFileDialog::ExistingFile);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            StartWizard(convertType, dialog.selectedFiles().constFirst());
    }
}

// Action links trigger registered actions by name, and names not in the map are ignored.
// Recent-file entries go to StartWizard with the file.
void TMainForm::ShowStartTask() {
    TStartTaskDlg dialog(
        [this](const QString &action) {
            if (QAction *a = Action(action))
                a->trigger();
        },
        [this](const QString &type, const QString &file) { StartWizard(type, file); },
        this);
    dialog.exec();
}

void TMainForm::ShowDBInfo() {
    TDBInfoDlg dialog(m_source.Factory(), m_target.Factory(), this);
    dialog.exec();
}

void TMainForm::ShowLog() {
    TLogViewerForm viewer(this);
    viewer.exec();
}

void TMainForm::OpenExceptionFile() {
    // The file opened is the folder text followed directly by "exception.log".
    const QString folder = DataFolder(kProduct); // throws "Cannot create ..." when it cannot
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder + QStringLiteral("exception.log")));
}

void TMainForm::ShowAbout() {
    QMessageBox box(this);
    box.setObjectName(QStringLiteral("AboutBox"));
    box.setWindowTitle(QStringLiteral("About Velmora"));
    box.setIconPixmap(QApplication::style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(48, 48));
    // The version is the application version set on QCoreApplication. If none is set, only the
    // product name shows.
    box.setText(kProduct + QStringLiteral(" ") + QCoreApplication::applicationVersion());
    box.setInformativeText(QStringLiteral("Moves MySQL data into SQL Server."));
    box.exec();
}

void TMainForm::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    // std::exchange returns the old flag, so only the first show goes past this point.
    if (std::exchange(m_shownOnce, true))
        return;
    // Queued, so that the window is on screen before the logon dialog.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // If either side is not connected, the Logon action runs its dialog. After that, only
            // a fully connected state with ShowLaunch set opens the start dialog, and only once
            // per form.
            if (!m_source.IsConnected() || !m_target.IsConnected())
                Action(QStringLiteral("actLogon"))->trigger();
            if (m_source.IsConnected() && m_target.IsConnected() && TAppSettings::ShowLaunch &&
                !std::exchange(m_startTaskShown, true))
                ShowStartTask();
        },
        Qt::QueuedConnection);
}

// ---- TStartTaskDlg ----

TStartTaskDlg::TStartTaskDlg(std::function<void(const QString &)> run,
                             std::function<void(const QString &, const QString &)> open,
                             QWidget *parent)
    : QDialog(parent) {
    // A modal chooser. Each link triggers a wizard or session action by name, and each "..." menu
    // opens a recent session file.
    setObjectName(QStringLiteral("StartTaskDlg"));
    setWindowTitle(QStringLiteral("Start a task - Velmora"));
    resize(634, 452);
    setAutoFillBackground(true);
    QPalette cream = palette();
    cream.setColor(QPalette::Window, QColor(0xFF, 0xFB, 0xEE));
    setPalette(cream);
    auto *layout = new QVBoxLayout(this);
    QStyle *style = QApplication::style();

    auto *wizards = new QGroupBox(QStringLiteral("Wizard"), this);
    auto *wizardLayout = new QVBoxLayout(wizards);
    auto *sessions = new QGroupBox(QStringLiteral("Open Saved Session"), this);
    auto *sessionLayout = new QVBoxLayout(sessions);
    // Each row adds a link to the Wizard group, and to the session group a link plus a
    // recent-files button.
    for (const TWizardEntry &w : kWizards) {
        const QString caption = QString::fromLatin1(w.startCaption);
        // A link with an icon that does the same; the dialog closes afterwards.
        auto link = [&](QVBoxLayout *into, const QString &action) {
            auto *row = new QHBoxLayout;
            auto *icon = new QToolButton(this);
            icon->setIcon(style->standardIcon(QStyle::SP_ArrowRight));
            icon->setAutoRaise(true);
            auto *label = new QLabel(QStringLiteral("<a href=\"#\">") + caption +
                                         QStringLiteral("</a>"),
                                     this);
            // "actTableToTable" becomes "lblTableToTable", because mid(3) drops the "act" prefix.
            label->setObjectName(QStringLiteral("lbl") + action.mid(3));
            auto go = [this, run, action] {
                // The dialog is accepted, and so hidden, before the action runs.
                accept();
                run(action);
            };
            connect(icon, &QToolButton::clicked, this, go);
            connect(label, &QLabel::linkActivated, this, go);
            row->addWidget(icon);
            row->addWidget(label, 1);
            into->addLayout(row);
            return row;
        };
        link(wizardLayout, QString::fromLatin1(w.action));
        QHBoxLayout *row = link(sessionLayout, QString::fromLatin1(w.sessionAction));
        // The "..." arrow lists the recent session files of the type.
        auto *recent = new QToolButton(this);
        // For example "btnRecent" + "TableToTableSession".
        recent->setObjectName(QStringLiteral("btnRecent") +
                              QString::fromLatin1(w.sessionAction).mid(3));
        recent->setText(QStringLiteral("..."));
        recent->setPopupMode(QToolButton::InstantPopup);
        auto *menu = new QMenu(recent);
        const QString type = QString::fromLatin1(w.convertType);
        // The recent list is read once, when the dialog is built. Each entry accepts the dialog
        // and then opens its file as that row's type.
        for (const QString &file : TMruList(recentListKey(type)).Items())
            menu->addAction(file, this, [this, open, type, file] {
                accept();
                open(type, file);
            });
        recent->setMenu(menu);
        // A type with no recent files gets a disabled arrow.
        recent->setEnabled(!menu->isEmpty());
        row->addWidget(recent);
    }
    layout->addWidget(wizards);
    layout->addWidget(sessions);
    layout->addStretch(1);
    auto *bottom = new QHBoxLayout;
    auto *dontShow = new QCheckBox(QStringLiteral("Do not show on start"), this);
    dontShow->setObjectName(QStringLiteral("chkNotShow"));
    // The box is the inverse of ShowLaunch. Each click stores the new value and saves the settings
    // at once.
    dontShow->setChecked(!TAppSettings::ShowLaunch);
    connect(dontShow, &QCheckBox::clicked, this, [](bool checked) {
        TAppSettings::ShowLaunch = !checked;
        TAppSettings::Save();
    });
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    // Close rejects. Accepting happens only through a link or a recent file.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    bottom->addWidget(dontShow);
    bottom->addStretch(1);
    bottom->addWidget(close);
    layout->addLayout(bottom);
}

// ---- TLogViewerForm ----

TLogViewerForm::TLogViewerForm(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("LogViewerForm"));
    setWindowTitle(QStringLiteral("Log"));
    resize(640, 420);
    auto *layout = new QVBoxLayout(this);
    auto *memo = new QPlainTextEdit(this);
    memo->setObjectName(QStringLiteral("mmoLog"));
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    // A snapshot of the memory log taken when the viewer opens, or empty when there is no memory
    // log. It does not update later.
    memo->setPlainText(DebugMemoryLog() ? DebugMemoryLog()->Text() : QString());
    layout->addWidget(memo);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

} // namespace velmora
