/*
 * Assembles a conversion wizard from the pages, UI packages and controllers that the session
 * object factory supplies for a convert type, and drives the page chain over one session. Build
 * creates the pages in chain order, then the package parts, the session and the view
 * configuration, whose controllers are indexed by TWizardPart and hooked so that source, target
 * and field-map changes reach the later parts. Each page's Next validates the relevant controllers
 * before moving on, and the summary page's Next saves all options and executes. Closing one page
 * closes the others and ends the local event loop that Start and OpenSession wait in. The three
 * chain classes differ in their source and map pages, step names, part attachments and target Next
 * handling.
 */
#include "ConvertWizard.h"

#include "automation/LogonBatchFileCreator.h"
#include "base/log/Log.h"
#include "session/ConvertGlobalStore.h"
#include "session/ConvertSession.h"
#include "session/ConvertTypeOptions.h"
#include "session/SessionObjectFactory.h"
#include "session/dest/ConvertMiscOptions.h"
#include "session/dest/DestSetOptions.h"
#include "session/files/SessionManager.h"
#include "session/map/ItemMapOptions.h"
#include "session/source/ConvertRowsSelectOptions.h"
#include "session/source/SourceSetOptions.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace velmora {

namespace {

// The box is parented to the active window and titled with the application's display name. Each
// Next handler uses it, so an exception leaves the current page in place.
void showError(const std::exception &e) {
    QMessageBox::warning(QApplication::activeWindow(), QApplication::applicationDisplayName(),
                         exceptionMessage(e));
}

} // namespace

// Package

void TConvertUIPackage::CreateParts(TConvertSessionObjectFactory &factory,
                                    const TConvertTypeOptions &options) {
    // Each part is stored at the slot of its TWizardPart value, so Part(part) and the view
    // configuration's controllers use the same index. Attach skips a null slot.
    const char *base = "TUIPackage";
    m_parts[int(TWizardPart::SourceArea)] =
        TakeAs<TUIPackage>(factory.NewSourceAreaUIPackage(options), base);
    m_parts[int(TWizardPart::DestArea)] =
        TakeAs<TUIPackage>(factory.NewDestAreaUIPackage(options), base);
    m_parts[int(TWizardPart::ItemMap)] =
        TakeAs<TUIPackage>(factory.NewItemMapUIPackage(options), base);
    m_parts[int(TWizardPart::FieldMap)] =
        TakeAs<TUIPackage>(factory.NewFieldMapUIPackage(options), base);
    m_parts[int(TWizardPart::Preview)] =
        TakeAs<TUIPackage>(factory.NewPreviewUIPackage(options), base);
    // RowsSelect and Misc are not asked of the factory. They are created by registered class name,
    // the same for every convert type.
    m_parts[int(TWizardPart::RowsSelect)] = TakeAs<TUIPackage>(
        TRttiUtil::CreateObject(QualifiedClassName(QStringLiteral("ConvertRowsSelectUIPackage"))),
        base);
    m_parts[int(TWizardPart::Execute)] =
        TakeAs<TUIPackage>(factory.NewExecuteUIPackage(options), base);
    m_parts[int(TWizardPart::Misc)] = TakeAs<TUIPackage>(
        TRttiUtil::CreateObject(QualifiedClassName(QStringLiteral("ConvertMiscUIPackage"))), base);
}

// Form mapper and agent

void TConvertSessionFormMapper::LoadAll() {
    // Controllers run in the order Build added them, which is the TWizardPart order.
    for (TDataConvertController *c : m_controllers)
        c->LoadSessionOptions();
}

void TConvertSessionFormMapper::SaveAll() {
    for (TDataConvertController *c : m_controllers)
        c->SaveSessionOptions();
}

// Stops at the first controller that fails; later controllers are not validated.
bool TConvertSessionFormMapper::ValidateAll() {
    for (TDataConvertController *c : m_controllers)
        if (!c->Validate())
            return false;
    return true;
}

// The load must come first, because each controller's LoadSessionOptions reads the options the
// file has just filled.
void TConvertSessionSaveLoadAgent::LoadSessionFile(const QString &fileName) {
    m_session.Load(fileName);
    m_mapper.LoadAll();
}

namespace {

// The save dialog; after "Save && Make Batch File" the batch file dialog for the saved file.
bool saveThroughDialog(TSessionManager &manager, TConvertSession &session) {
    // SaveSession sets makeBatchFile when the batch-file choice was taken. The batch dialog is
    // offered only if the manager has a creator.
    bool makeBatchFile = false;
    const bool saved = manager.SaveSession(session, &makeBatchFile);
    if (saved && makeBatchFile && manager.LogonBatchFileCreator())
        manager.LogonBatchFileCreator()->ShowForSession(session.FileName,
                                                        QApplication::activeWindow());
    // A reported success is not enough: the session's file must also exist on disk, or the save
    // counts as failed.
    return saved && QFileInfo::exists(session.FileName);
}

} // namespace

// Validation comes before SaveAll, so invalid page input never reaches the session options. With
// no session manager in the global store, nothing is saved and the result is false.
bool TConvertSessionSaveLoadAgent::SaveSession() {
    if (!m_mapper.ValidateAll())
        return false;
    m_mapper.SaveAll();
    TSessionManager *manager = ConvertGlobalStore::SessionManager;
    return manager && saveThroughDialog(*manager, m_session);
}

// SaveAll runs first so ConfirmSave judges the session with the pages' current edits. A missing
// manager, a declined save or an exception while asking all let the wizard close; the exception is
// logged, not shown.
bool TConvertSessionSaveLoadAgent::CloseQuery() {
    TSessionManager *manager = ConvertGlobalStore::SessionManager;
    try {
        m_mapper.SaveAll();
        if (!manager || !manager->ConfirmSave(m_session))
            return true;
    } catch (const std::exception &e) {
        TLog::GlobalLogger()->error(exceptionMessage(e));
        return true;
    }
    // Reaching here means a save was wanted. Invalid input keeps the wizard open so it can be
    // corrected.
    if (!m_mapper.ValidateAll())
        return false;
    // A cancelled or failed save keeps the wizard open with the user's edits.
    return saveThroughDialog(*manager, m_session);
}

// View configuration

void TConvertSessionViewConfiguration::Build(TConvertSession &session, TConvertUIPackage &package) {
    m_session = &session;
    TConvertSessionObjectFactory &factory = session.Factory();
    const TConvertTypeOptions &type = session.ConvertTypeOptions();
    const char *base = "TDataConvertController";
    // A factory object that is not a TDataConvertController is replaced by a TNullController. As a
    // result, Controller(part) never returns null for the eight parts.
    auto make = [&](std::unique_ptr<TObject> object) {
        auto controller = TakeAs<TDataConvertController>(std::move(object), base);
        return controller ? std::move(controller) : std::make_unique<TNullController>();
    };
    // The push order below must match the TWizardPart enumerators, because Controller indexes
    // m_controllers by the enum value.
    m_controllers.clear();
    m_controllers.push_back(make(factory.NewSourceSetController(type)));
    m_controllers.push_back(make(factory.NewDestSetController(type)));
    m_controllers.push_back(make(factory.NewItemMapController(type)));
    m_controllers.push_back(make(factory.NewFieldMapController(type)));
    m_controllers.push_back(make(factory.NewPreviewController(type)));
    m_controllers.push_back(make(TRttiUtil::CreateObject(
        QualifiedClassName(QStringLiteral("ConvertRowsSelectController")))));
    m_controllers.push_back(make(factory.NewExcuteController(type)));
    m_controllers.push_back(
        make(TRttiUtil::CreateObject(QualifiedClassName(QStringLiteral("ConvertMiscController")))));
    for (const auto &c : m_controllers)
        m_mapper.Add(c.get());
    // Change propagation runs forward only. Source changes reach target, item map, field map and
    // preview; target changes reach item map and field map; field map changes reach preview.
    Controller(TWizardPart::SourceArea)->OnChange = [this] { SourceChanged(); };
    Controller(TWizardPart::DestArea)->OnChange = [this] { DestChanged(); };
    Controller(TWizardPart::FieldMap)->OnChange = [this] { FieldMapChanged(); };

    TSourceSetOptions &sourceSet = session.SourceSetOptions();
    TDestSetOptions &destSet = session.DestSetOptions();
    // The target controller also gets the source set, so it can follow the chosen source.
    Controller(TWizardPart::SourceArea)->SetOptions(&sourceSet);
    Controller(TWizardPart::DestArea)->SetOptions(&destSet);
    Controller(TWizardPart::DestArea)->SetSourceSetOptions(&sourceSet);
    Controller(TWizardPart::ItemMap)->SetOptions(&session.ItemMapOptions());
    Controller(TWizardPart::FieldMap)
        ->SetSourceDestOptions(&sourceSet.SourceOptions(), &destSet.DestOptions());
    Controller(TWizardPart::Preview)
        ->SetSourceDestOptions(&sourceSet.SourceOptions(), &destSet.DestOptions());
    Controller(TWizardPart::RowsSelect)->SetOptions(&session.RowsSelectOptions());
    Controller(TWizardPart::Execute)->SetSession(&session);
    Controller(TWizardPart::Misc)->SetOptions(&session.MiscOptions());

    // Packages are bound after the options, so a controller's view can load from options that are
    // already set.
    for (TWizardPart part : {TWizardPart::SourceArea, TWizardPart::DestArea, TWizardPart::ItemMap,
                             TWizardPart::FieldMap, TWizardPart::Preview, TWizardPart::RowsSelect,
                             TWizardPart::Execute, TWizardPart::Misc})
        Controller(part)->SetUIPackage(package.Part(part));
    // The agent keeps references to the session and to m_mapper, so it must not outlive this
    // configuration.
    m_agent = std::make_unique<TConvertSessionSaveLoadAgent>(session, m_mapper);
}

bool TConvertSessionViewConfiguration::Execute() {
    return Controller(TWizardPart::Execute)->Execute();
}

void TConvertSessionViewConfiguration::Stop() {
    Controller(TWizardPart::Execute)->Stop();
}

// Result viewing belongs to the target part, which knows the table or file that was written.
void TConvertSessionViewConfiguration::ViewResult() {
    Controller(TWizardPart::DestArea)->ViewResult();
}

void TConvertSessionViewConfiguration::SourceChanged() {
    Controller(TWizardPart::DestArea)->SourceChanged();
    Controller(TWizardPart::ItemMap)->SourceChanged();
    Controller(TWizardPart::FieldMap)->SourceChanged();
    Controller(TWizardPart::Preview)->SourceChanged();
}

void TConvertSessionViewConfiguration::DestChanged() {
    Controller(TWizardPart::ItemMap)->DestChanged();
    Controller(TWizardPart::FieldMap)->DestChanged();
}

void TConvertSessionViewConfiguration::FieldMapChanged() {
    Controller(TWizardPart::Preview)->FieldMapChanged();
}

// Wizard

TConvertWizard::TConvertWizard(std::unique_ptr<TConvertTypeOptions> convertType)
    : m_factory(WizardSessionFactory()), m_convertType(std::move(convertType)) {
    // The options are completed before they are published as the current convert type.
    m_convertType->CompleteTypes();
    ConvertGlobalStore::CurrentConvertType = m_convertType.get();
}

// Page callbacks are cleared first, so no page event reaches this wizard while it is being torn
// down.
TConvertWizard::~TConvertWizard() {
    // Pages go before the controllers whose views hold connections to their controls.
    for (TWizardDlg *page : m_pages) {
        page->OnBack = nullptr;
        page->OnNext = nullptr;
        page->OnClose = nullptr;
    }
    m_view.reset();
    for (TWizardDlg *page : m_pages)
        delete page;
    m_pages.clear();
    // The global is cleared only if it still points at this wizard's options; another wizard may
    // have replaced it since.
    if (ConvertGlobalStore::CurrentConvertType == m_convertType.get())
        ConvertGlobalStore::CurrentConvertType = nullptr;
}

void TConvertWizard::Guarded(const std::function<void()> &step) {
    try {
        step();
    } catch (const std::exception &e) {
        showError(e);
    }
}

TWizardDlg *TConvertWizard::AddPageOfClass(const QString &className) {
    return AddPageObject(TRttiUtil::CreateComponent(QualifiedClassName(className), nullptr));
}

TWizardDlg *TConvertWizard::AddPage(const QString &itemType, const QString &role) {
    return AddPageObject(m_factory.NewDialog(itemType, role, nullptr));
}

// Takes ownership of object. A non-page object is deleted and reported by its real class name
// (empty for null) before the throw. An accepted page is appended, so call order fixes the chain
// order used by Back, PageAfter and the step numbers. OnNext is left to each chain.
TWizardDlg *TConvertWizard::AddPageObject(QObject *object) {
    auto *page = qobject_cast<TWizardDlg *>(object);
    if (!page) {
        const QString real = object ? ClassNameOf(typeid(*object)) : QString();
        delete object;
        throw TRttiUtil::CastError(QStringLiteral("TComponent"), QStringLiteral("TWizardDlg"),
                                   real);
    }
    m_pages.push_back(page);
    page->OnBack = [this, page] { Back(page); };
    page->OnClose = [this, page] { PageClosed(page); };
    return page;
}

void TConvertWizard::Attach(TWizardPart part, TWizardDlg *page) {
    // Parts the package left null are skipped, so a chain may attach a part that its convert type
    // lacks.
    if (TUIPackage *package = m_package->Part(part))
        package->Attach(page);
}

void TConvertWizard::Build() {
    // Pages are created in chain order: source pages, target, the optional map page, summary, run.
    // m_pages keeps that order.
    CreateSourcePages();
    // The N-to-N chain asks for the "DestSet" role of the target page; the other chains ask for
    // "Dest".
    const bool nToN = m_convertType->Classify() == TConvertClass::NToN;
    m_target =
        AddPage(m_convertType->DestType, nToN ? QStringLiteral("DestSet") : QStringLiteral("Dest"));
    CreateMapPage();
    m_summary =
        qobject_cast<TSummaryDlg *>(AddPage(m_convertType->DestType, QStringLiteral("Summary")));
    m_run =
        qobject_cast<TConvertDlg *>(AddPage(m_convertType->SourceType, QStringLiteral("Convert")));
    // qobject_cast yields null when the factory's page is not the needed dialog class. Either one
    // missing stops the build.
    if (!m_summary || !m_run)
        throw EVelmora(QStringLiteral("Error ItemType/DlgType: ") + m_convertType->DestType +
                       QStringLiteral("/Summary"));
    m_target->OnNext = [this] {
        try {
            TargetNext();
        } catch (const std::exception &e) {
            showError(e);
        }
    };
    m_summary->OnNext = [this] { RunSession(); };

    // The package is made after the pages, because AttachUIPackages binds its parts to them and
    // PrepareUIPackage may edit their widgets.
    m_package = TakeAs<TConvertUIPackage>(m_factory.NewConvertUIPackage(*m_convertType),
                                          "TConvertUIPackage");
    m_package->CreateParts(m_factory, *m_convertType);
    PrepareUIPackage();
    AttachUIPackages();
    // The session gets its own copy of the convert type; m_convertType stays with the wizard.
    m_session = m_factory.NewSession(m_convertType->Copy());
    PrepareSession();
    // The view configuration is built last, because its controllers bind to both the session and
    // the attached package parts.
    m_view = TakeAs<TConvertSessionViewConfiguration>(m_factory.NewViewConfiguration(),
                                                      "TConvertSessionViewConfiguration");
    m_view->Build(*m_session, *m_package);
    m_run->OnStop = [this] { m_view->Stop(); };
    m_run->OnSaveSession = [this] {
        try {
            m_view->SaveSession();
        } catch (const std::exception &e) {
            showError(e);
        }
    };
    m_run->OnCloseQuery = [this] { return m_view->CloseQuery(); };
    m_run->OnView = [this] {
        try {
            m_view->ViewResult();
        } catch (const std::exception &e) {
            showError(e);
        }
    };
    // Every page receives the same step list plus its own index. Example: in the one-to-one chain
    // the pages are source 0, target 1, summary 2 and run 3, matching the four step names.
    FillStepNames();
    for (size_t i = 0; i < m_pages.size(); ++i)
        m_pages[i]->SetSteps(m_steps, int(i));
}

// Returns the first visible page in chain order; MoveTo hides the page it leaves.
TWizardDlg *TConvertWizard::CurrentPage() const {
    for (TWizardDlg *page : m_pages)
        if (page->isVisible())
            return page;
    return nullptr;
}

// Returns null for the last page and for a page that is not in the chain.
TWizardDlg *TConvertWizard::PageAfter(TWizardDlg *page) const {
    for (size_t i = 0; i + 1 < m_pages.size(); ++i)
        if (m_pages[i] == page)
            return m_pages[i + 1];
    return nullptr;
}

// The new page is shown before the old one is hidden, so at no moment are both hidden. from may be
// null or the same page.
void TConvertWizard::MoveTo(TWizardDlg *from, TWizardDlg *to) {
    to->show();
    to->raise();
    to->activateWindow();
    if (from && from != to)
        from->hide();
}

// Back only moves between pages; no controller is validated or saved.
void TConvertWizard::Back(TWizardDlg *page) {
    for (size_t i = 1; i < m_pages.size(); ++i)
        if (m_pages[i] == page) {
            MoveTo(page, m_pages[i - 1]);
            return;
        }
    // The first page has no predecessor: Back does nothing there.
}

void TConvertWizard::FillSummary() {
    m_summary->Fill(*m_session);
}

void TConvertWizard::ShowSummaryFrom(TWizardDlg *from) {
    FillSummary();
    MoveTo(from, m_summary);
}

void TConvertWizard::RunSession() {
    // The run page is brought to front and marked running before SaveAll and Execute start.
    MoveTo(m_summary, m_run);
    m_run->SetRunning(true);
    // A failure while saving or executing is logged. The run page leaves its running state before
    // the message box appears.
    try {
        m_view->SaveAll();
        m_view->Execute();
    } catch (const std::exception &e) {
        TLog::GlobalLogger()->error(exceptionMessage(e));
        m_run->SetRunning(false);
        showError(e);
    }
    // The close choice is read before the page is set idle. ItemMap's AfterRun runs whether the
    // run succeeded or threw.
    const bool closeNow = m_run->CloseAfterRun();
    m_run->SetRunning(false);
    m_view->Controller(TWizardPart::ItemMap)->AfterRun();
    if (closeNow)
        m_run->ForceClose();
}

void TConvertWizard::PageClosed(TWizardDlg *page) {
    // Any nested PageClosed reached while the other pages are force-closed returns at once, so the
    // sweep happens once per close.
    if (m_busy)
        return;
    m_busy = true;
    for (TWizardDlg *other : m_pages)
        if (other != page && other->isVisible())
            other->ForceClose();
    m_busy = false;
    // Marks the wizard closed and ends the loop WaitClosed may be running, which lets Start or
    // OpenSession return.
    m_closed = true;
    if (m_loop)
        m_loop->quit();
}

// Closing the first visible page hands over to its OnClose, which closes the others. With no page
// visible, PageClosed(nullptr) marks the wizard closed directly.
void TConvertWizard::CloseAll() {
    for (TWizardDlg *page : m_pages)
        if (page->isVisible()) {
            page->ForceClose();
            return;
        }
    PageClosed(nullptr);
}

// Returns at once if a page already closed the wizard. m_loop is a QPointer, so it reads null once
// the loop object is gone.
void TConvertWizard::WaitClosed() {
    if (m_closed)
        return;
    QEventLoop loop;
    m_loop = &loop;
    loop.exec();
    m_loop = nullptr;
}

// m_closed is reset so WaitClosed blocks again after an earlier close.
void TConvertWizard::ShowFirst() {
    m_closed = false;
    MoveTo(nullptr, m_pages.front());
}

void TConvertWizard::Start() {
    ShowFirst();
    WaitClosed();
}

// The loaded session goes straight to the summary page. The earlier pages are filled by the load
// but are not shown.
void TConvertWizard::ShowSessionFile(const QString &fileName) {
    TLog::GlobalLogger()->info(QStringLiteral("Load session file: ") + fileName);
    m_view->LoadSessionFile(fileName);
    m_closed = false;
    ShowSessionSummary();
}

// from is null, so no page is hidden.
void TConvertWizard::ShowSessionSummary() {
    ShowSummaryFrom(nullptr);
}

void TConvertWizard::OpenSession(const QString &fileName) {
    ShowSessionFile(fileName);
    WaitClosed();
}

// One-to-one chains

T1To1Wizard::T1To1Wizard(std::unique_ptr<TConvertTypeOptions> convertType)
    : TConvertWizard(std::move(convertType)) {
    // Build runs here and not in the base constructor, because it calls virtual methods. Those
    // reach this class's overrides only once its constructor is running.
    Build();
}

// Errors from SourceNext are shown and the source page stays.
void T1To1Wizard::CreateSourcePages() {
    m_source = AddPage(m_convertType->SourceType, QStringLiteral("Source"));
    m_source->OnNext = [this] {
        try {
            SourceNext();
        } catch (const std::exception &e) {
            showError(e);
        }
    };
}

void T1To1Wizard::FillStepNames() {
    m_steps = {{QStringLiteral("Source"), QStringLiteral("Open Source")},
               {QStringLiteral("Target"), QStringLiteral("Set Target")},
               {QStringLiteral("Summary"), QStringLiteral("Summary")},
               {QStringLiteral("Convert"), QStringLiteral("Convert Data")}};
}

void T1To1Wizard::AttachUIPackages() {
    Attach(TWizardPart::SourceArea, m_source);
    Attach(TWizardPart::DestArea, m_target);
    Attach(TWizardPart::FieldMap, m_target);
    Attach(TWizardPart::RowsSelect, m_summary);
    Attach(TWizardPart::Misc, m_summary);
    Attach(TWizardPart::Preview, m_summary);
    Attach(TWizardPart::Execute, m_run);
}

// Only the source part is validated here; the target and later parts wait for TargetNext.
void T1To1Wizard::SourceNext() {
    if (Controller(TWizardPart::SourceArea)->Validate())
        MoveTo(m_source, m_target);
}

void T1To1Wizard::TargetNext() {
    if (!Controller(TWizardPart::DestArea)->Validate() ||
        !Controller(TWizardPart::FieldMap)->Validate())
        return;
    // The field map is saved only after both checks pass, so the summary filled next reads the
    // current mapping from the session.
    Controller(TWizardPart::FieldMap)->SaveAndNotify();
    ShowSummaryFrom(m_target);
}

// Set chains

TNTo1Wizard::TNTo1Wizard(std::unique_ptr<TConvertTypeOptions> convertType)
    : TConvertWizard(std::move(convertType)) {
    // TNToNWizard derives from this class, and during its base construction the virtual calls
    // would reach these overrides. For an N-to-N type, Build is therefore left to TNToNWizard.
    if (m_convertType->Classify() == TConvertClass::NToOne)
        Build();
}

void TNTo1Wizard::CreateSourcePages() {
    m_source = AddPage(m_convertType->SourceType, QStringLiteral("SourceSet"));
    // Guarded shows any error and keeps the page. The move happens only when SourceSetNext returns
    // true.
    m_source->OnNext = [this] {
        Guarded([this] {
            if (SourceSetNext())
                MoveTo(m_source, m_target);
        });
    };
}

void TNTo1Wizard::FillStepNames() {
    m_steps = {{QStringLiteral("Open Source"), QStringLiteral("Open Source Set")},
               {QStringLiteral("Target"), QStringLiteral("Set Target")},
               {QStringLiteral("Summary"), QStringLiteral("Summary")},
               {QStringLiteral("Convert"), QStringLiteral("Convert Data")}};
}

void TNTo1Wizard::AttachUIPackages() {
    Attach(TWizardPart::SourceArea, m_source);
    Attach(TWizardPart::DestArea, m_target);
    Attach(TWizardPart::FieldMap, m_target);
    Attach(TWizardPart::Misc, m_summary);
    Attach(TWizardPart::RowsSelect, m_summary);
    Attach(TWizardPart::Preview, m_summary);
    Attach(TWizardPart::Execute, m_run);
}

// The chosen items are saved before validation. After SelectItem(0) makes the first item current,
// a second SaveAndNotify reports that selection.
bool TNTo1Wizard::SourceSetNext() {
    TDataConvertController *source = Controller(TWizardPart::SourceArea);
    source->SaveAndNotify();
    if (!source->Validate())
        return false;
    m_session->SourceSetOptions().SelectItem(0);
    source->SaveAndNotify();
    return true;
}

void TNTo1Wizard::TargetNext() {
    if (!Controller(TWizardPart::DestArea)->Validate() ||
        !Controller(TWizardPart::FieldMap)->Validate())
        return;
    Controller(TWizardPart::FieldMap)->SaveAndNotify();
    ShowSummaryFrom(m_target);
}

TNToNWizard::TNToNWizard(std::unique_ptr<TConvertTypeOptions> convertType)
    : TNTo1Wizard(std::move(convertType)) {
    Build();
}

// The map page is created by class name. It lands between target and summary because Build calls
// CreateMapPage between them.
void TNToNWizard::CreateMapPage() {
    m_map = AddPageOfClass(QStringLiteral("ItemMapDlg"));
    // Next validates only the item map before the summary is shown.
    m_map->OnNext = [this] {
        Guarded([this] {
            if (Controller(TWizardPart::ItemMap)->Validate())
                ShowSummaryFrom(m_map);
        });
    };
}

void TNToNWizard::FillStepNames() {
    m_steps = {{QStringLiteral("Open Source"), QStringLiteral("Open Source Set")},
               {QStringLiteral("Target"), QStringLiteral("Set Target Set")},
               {QStringLiteral("Map"), QStringLiteral("Map Items")},
               {QStringLiteral("Summary"), QStringLiteral("Summary")},
               {QStringLiteral("Convert"), QStringLiteral("Convert Data")}};
}

void TNToNWizard::AttachUIPackages() {
    Attach(TWizardPart::SourceArea, m_source);
    Attach(TWizardPart::DestArea, m_target);
    Attach(TWizardPart::ItemMap, m_map);
    Attach(TWizardPart::RowsSelect, m_summary);
    Attach(TWizardPart::Misc, m_summary);
    Attach(TWizardPart::Execute, m_run);
}

// Runs after the package parts exist and before they are attached. A run page without a btnView
// child is left unchanged.
void TNToNWizard::PrepareUIPackage() {
    if (auto *view = m_run->findChild<QPushButton *>(QStringLiteral("btnView")))
        view->setText(QStringLiteral("View Last"));
}

void TNToNWizard::TargetNext() {
    if (!Controller(TWizardPart::DestArea)->Validate() ||
        !Controller(TWizardPart::FieldMap)->Validate())
        return;
    Controller(TWizardPart::FieldMap)->SaveAndNotify();
    // In this chain the target's Next leads to the map page rather than the summary.
    MoveTo(m_target, m_map);
}

std::unique_ptr<TConvertWizard> NewConvertWizard(const QString &convertType) {
    // The classification of FromCode's options picks the chain. Any other class falls through to
    // the throw below.
    auto options = TConvertTypeOptions::FromCode(convertType);
    switch (options->Classify()) {
    case TConvertClass::OneToOne:
        return std::make_unique<T1To1Wizard>(std::move(options));
    case TConvertClass::NToOne:
    case TConvertClass::NToN:
        // The set chains need their source-set page; until it is registered they are refused.
        if (!TRttiUtil::IsRegistered(QualifiedClassName(QStringLiteral("SelectSourceDBSchemaDlg"))))
            break;
        if (options->Classify() == TConvertClass::NToOne)
            return std::make_unique<TNTo1Wizard>(std::move(options));
        return std::make_unique<TNToNWizard>(std::move(options));
    default:
        break;
    }
    throw EVelmora(QStringLiteral("The wizard \"") + convertType +
                   QStringLiteral("\" is not available yet."));
}

std::unique_ptr<TConvertWizard> NewConvertWizardForFile(const QString &fileName) {
    // The extension is looked up with its leading dot, so "name.ext" is asked as ".ext" and a file
    // without a suffix as "." alone. An empty answer means the file is not a session file.
    const QString type = WizardSessionFactory().ConvertTypeOfExtension(
        QLatin1Char('.') + QFileInfo(fileName).suffix());
    if (type.isEmpty())
        throw EVelmora(QStringLiteral("Not a session file: ") + fileName);
    return NewConvertWizard(type);
}

} // namespace velmora
