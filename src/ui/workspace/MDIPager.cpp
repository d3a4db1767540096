/*
 * Keeps a tab bar and an MDI area in step. Each added child form gets a sub-window and a tab
 * sharing a numeric tag, stored as a property on the window and as the tab's data, so the pair is
 * found again after tab indexes shift. Tab clicks activate the sub-window and sub-window
 * activation selects the tab; the m_syncing flag stops each side from reacting to a change the
 * other just made. A closed sub-window is deleted, and its destroyed signal removes the matching
 * tab and activates a neighbour. The tab context menu's Close and Rename act on the tab recorded
 * by PrepareTabMenu.
 */
#include "MDIPager.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QTabBar>
#include <QVBoxLayout>

#include <exception>

namespace velmora {

namespace {

const char *const kTagProperty = "velmoraTabTag";
const QString kSupportMail = QStringLiteral("support@velmora.invalid");

// A window without the property gives 0.
qint64 TagOf(const QObject *window) {
    return window->property(kTagProperty).toLongLong();
}

} // namespace

// ---- TTabRenameDlg ----

TTabRenameDlg::TTabRenameDlg(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TabRenameDlg"));
    setWindowTitle(QStringLiteral("Rename Tab Name"));
    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Current Name:"), this), 0, 0);
    m_currentName = new QLabel(this);
    m_currentName->setObjectName(QStringLiteral("lblCurrentName"));
    m_currentName->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(m_currentName, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("New Name:"), this), 1, 0);
    m_newName = new QLineEdit(this);
    m_newName->setObjectName(QStringLiteral("edtNewName"));
    m_newName->setMinimumWidth(280);
    grid->addWidget(m_newName, 1, 1);
    grid->setColumnStretch(1, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addWidget(buttons);
}

// On Cancel newName is left untouched. The field starts with the current name selected, so typing
// replaces it.
bool TTabRenameDlg::Execute(const QString &current, QString &newName) {
    m_currentName->setText(current);
    m_newName->setText(current);
    m_newName->selectAll();
    m_newName->setFocus();
    adjustSize();
    if (exec() != QDialog::Accepted)
        return false;
    newName = m_newName->text();
    return true;
}

// ---- TMDIPager ----

TMDIPager::TMDIPager(QWidget *mainForm, QMdiArea *mdi, QTabBar *tabs)
    : QObject(mainForm), m_mainForm(mainForm), m_mdi(mdi), m_tabs(tabs) {
    // The menu and the rename dialog are parented to the main form and deleted with it.
    m_menu = new QMenu(mainForm);
    m_menu->setObjectName(QStringLiteral("pmChild"));
    m_menu->addAction(QStringLiteral("Close"), this, &TMDIPager::CloseTab)
        ->setObjectName(QStringLiteral("mniClose"));
    m_menu->addAction(QStringLiteral("Rename"), this, &TMDIPager::RenameTab)
        ->setObjectName(QStringLiteral("mniRename"));
    m_renameDlg = new TTabRenameDlg(mainForm);

    // Long captions (a whole select statement) are shortened rather than scrolled out of sight;
    // the tab's tooltip keeps the whole caption.
    m_tabs->setElideMode(Qt::ElideRight);
    // With no scroll buttons all tabs share the bar's width and elision shortens their captions.
    m_tabs->setUsesScrollButtons(false);
    m_tabs->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tabs, &QTabBar::customContextMenuRequested, this, [this](const QPoint &pos) {
        // tabAt gives -1 off any tab, and then no menu opens.
        const int index = m_tabs->tabAt(pos);
        if (index >= 0)
            PrepareTabMenu(index)->popup(m_tabs->mapToGlobal(pos));
    });
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        // currentChanged also fires while tabs are added or removed here; m_syncing filters those,
        // and -1 comes when the last tab goes.
        if (!m_syncing && index >= 0)
            ActivateChild(index);
    });
    // A child activated in the MDI area (a click into it) selects its tab.
    connect(m_mdi, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow *window) {
        if (m_syncing || !window)
            return;
        const int index = TabOfTag(TagOf(window));
        if (index >= 0 && index != m_tabs->currentIndex()) {
            m_syncing = true;
            m_tabs->setCurrentIndex(index);
            m_syncing = false;
        }
    });
}

TMDIPager::~TMDIPager() = default;

QWidget *TMDIPager::AddChildForm(const std::function<QWidget *()> &create, const QString &caption) {
    QWidget *form = nullptr;
    try {
        // An exception from create is shown and no tab is made; a null form also returns without a
        // tab.
        form = create();
    } catch (const std::exception &e) {
        QMessageBox::critical(m_mainForm, QStringLiteral("System Error"),
                              QStringLiteral("Form create error, please send mail to ") +
                                  kSupportMail + QStringLiteral("!\n") +
                                  QString::fromUtf8(e.what()));
        return nullptr;
    }
    if (!form)
        return nullptr;
    // Tags only grow and are never reused, so a stale tag cannot match a newer window.
    const qint64 tag = m_nextTag++;
    form->setWindowTitle(caption);
    QMdiSubWindow *window = m_mdi->addSubWindow(form);
    // Closing deletes the sub-window, and its destroyed signal reaches ChildDestroyed.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setProperty(kTagProperty, tag);
    connect(window, &QObject::destroyed, this, [this, tag] { ChildDestroyed(tag); });

    // While the tab is added, currentChanged must not call ActivateChild before the window is
    // shown; the window is activated below instead.
    m_syncing = true;
    const int index = m_tabs->addTab(caption);
    m_tabs->setTabData(index, tag);
    m_tabs->setTabToolTip(index, caption);
    m_tabs->setCurrentIndex(index);
    m_syncing = false;
    m_tabs->show();
    window->showMaximized();
    m_mdi->setActiveSubWindow(window);
    return form;
}

int TMDIPager::PageCount() const {
    return m_tabs->count();
}

// Linear search; -1 when no tab carries the tag.
int TMDIPager::TabOfTag(qint64 tag) const {
    for (int i = 0; i < m_tabs->count(); ++i)
        if (m_tabs->tabData(i).toLongLong() == tag)
            return i;
    return -1;
}

QMdiSubWindow *TMDIPager::SubWindowOfTag(qint64 tag) const {
    for (QMdiSubWindow *window : m_mdi->subWindowList())
        if (TagOf(window) == tag)
            return window;
    return nullptr;
}

QWidget *TMDIPager::ChildOfTab(int index) const {
    if (index < 0 || index >= m_tabs->count())
        return nullptr;
    QMdiSubWindow *window = SubWindowOfTag(m_tabs->tabData(index).toLongLong());
    return window ? window->widget() : nullptr;
}

void TMDIPager::ActivateChild(int index) {
    if (index < 0 || index >= m_tabs->count())
        return;
    // Set so setCurrentIndex and setActiveSubWindow do not call back into each other's handlers.
    m_syncing = true;
    m_tabs->setCurrentIndex(index);
    if (QMdiSubWindow *window = SubWindowOfTag(m_tabs->tabData(index).toLongLong())) {
        m_mdi->setActiveSubWindow(window);
        window->raise();
    }
    m_syncing = false;
}

void TMDIPager::CloseAll() {
    const QList<QMdiSubWindow *> windows = m_mdi->subWindowList(QMdiArea::CreationOrder);
    // Newest first; each close removes its tab through ChildDestroyed, which activates a
    // neighbour.
    for (auto it = windows.crbegin(); it != windows.crend(); ++it)
        (*it)->close();
}

QMenu *TMDIPager::PrepareTabMenu(int index) {
    // The child is activated too, so the menu acts on the child the user sees.
    m_menuTab = index;
    ActivateChild(index);
    return m_menu;
}

void TMDIPager::CloseTab() {
    if (QWidget *child = ChildOfTab(m_menuTab))
        if (auto *window = qobject_cast<QMdiSubWindow *>(child->parentWidget()))
            window->close();
}

void TMDIPager::RenameTab() {
    if (m_menuTab < 0 || m_menuTab >= m_tabs->count())
        return;
    const int index = m_menuTab;
    QString name;
    // A blank or whitespace-only name leaves the tab as it was.
    if (!m_renameDlg->Execute(m_tabs->tabText(index), name) || name.trimmed().isEmpty())
        return;
    m_tabs->setTabText(index, name);
    m_tabs->setTabToolTip(index, name);
    if (QWidget *child = ChildOfTab(index))
        child->setWindowTitle(name);
}

void TMDIPager::ChildDestroyed(qint64 tag) {
    if (!m_tabs || !m_mdi)
        return;
    const int index = TabOfTag(tag);
    if (index < 0)
        return;
    m_syncing = true;
    m_tabs->removeTab(index);
    m_syncing = false;
    // Keeps m_menuTab within range once a tab is gone.
    if (m_menuTab >= m_tabs->count())
        m_menuTab = -1;
    if (m_tabs->count() == 0) {
        m_tabs->hide();
        return;
    }
    // The previous tab takes over; after the first tab, the last one.
    ActivateChild(index == 0 ? m_tabs->count() - 1 : index - 1);
}

} // namespace velmora
