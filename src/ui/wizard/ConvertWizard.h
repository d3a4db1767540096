// A conversion wizard: a chain of pages over one session. The session object factory names the
// pages, UI packages and controllers of the convert type; this file wires them together.
#pragma once

#include "WizardDlg.h"
#include "WizardFramework.h"

#include <QEventLoop>
#include <QPointer>
#include <memory>
#include <vector>

namespace velmora {

class TConvertSession;
class TConvertSessionObjectFactory;
class TConvertTypeOptions;
class TSessionManager;

// The eight part packages of a wizard, in controller order.
enum class TWizardPart {
    SourceArea,
    DestArea,
    ItemMap,
    FieldMap,
    Preview,
    RowsSelect,
    Execute,
    Misc
};
constexpr int kWizardPartCount = 8;

class TConvertUIPackage : public TObject {
public:
    // Creates the eight parts the factory names for the convert type.
    virtual void CreateParts(TConvertSessionObjectFactory &factory,
                             const TConvertTypeOptions &options);
    TUIPackage *Part(TWizardPart part) const { return m_parts[int(part)].get(); }

private:
    std::unique_ptr<TUIPackage> m_parts[kWizardPartCount];
};

// The package of the many-to-many chain; its run page lists the items in a grid.
class TBatchConvertUIPackage : public TConvertUIPackage {};

// Loads, saves and validates all eight controllers in their order.
class TConvertSessionFormMapper {
public:
    void Add(TDataConvertController *controller) { m_controllers.push_back(controller); }
    void LoadAll();
    void SaveAll();
    bool ValidateAll();

private:
    std::vector<TDataConvertController *> m_controllers;
};

// Session file loading and saving for the wizard.
class TConvertSessionSaveLoadAgent {
public:
    TConvertSessionSaveLoadAgent(TConvertSession &session, TConvertSessionFormMapper &mapper)
        : m_session(session), m_mapper(mapper) {}
    // The session reads the file, then every page is filled from it.
    void LoadSessionFile(const QString &fileName);
    // Validates and saves the pages, then the save dialog; true when the file exists after.
    bool SaveSession();
    // Whether the wizard may close: an unchanged session closes; a changed one is offered for
    // saving first.
    bool CloseQuery();

private:
    TConvertSession &m_session;
    TConvertSessionFormMapper &m_mapper;
};

class TConvertSessionViewConfiguration : public TObject {
public:
    // Creates the controllers of the session's convert type, binds them to the session's
    // options and to the package's parts, and hooks the change propagation.
    void Build(TConvertSession &session, TConvertUIPackage &package);

    TDataConvertController *Controller(TWizardPart part) const {
        return m_controllers[size_t(part)].get();
    }
    TConvertSessionFormMapper &Mapper() { return m_mapper; }
    TConvertSessionSaveLoadAgent &Agent() { return *m_agent; }

    void SaveAll() { m_mapper.SaveAll(); }
    bool Execute();
    void Stop();
    bool SaveSession() { return m_agent->SaveSession(); }
    bool CloseQuery() { return m_agent->CloseQuery(); }
    void LoadSessionFile(const QString &fileName) { m_agent->LoadSessionFile(fileName); }
    void ViewResult();

private:
    void SourceChanged();
    void DestChanged();
    void FieldMapChanged();

    TConvertSession *m_session = nullptr;
    std::vector<std::unique_ptr<TDataConvertController>> m_controllers;
    TConvertSessionFormMapper m_mapper;
    std::unique_ptr<TConvertSessionSaveLoadAgent> m_agent;
};

class TConvertWizard {
public:
    virtual ~TConvertWizard();

    // Shows the first page and returns when the wizard closed.
    void Start();
    // Loads the session file and shows the summary page; returns when the wizard closed.
    void OpenSession(const QString &fileName);
    // The same two without waiting (tests drive the pages themselves).
    void ShowFirst();
    void ShowSessionFile(const QString &fileName);
    // Closes every page.
    void CloseAll();
    bool Closed() const { return m_closed; }

    TConvertSession &Session() const { return *m_session; }
    TConvertSessionViewConfiguration &ViewConfiguration() const { return *m_view; }
    TConvertUIPackage &UIPackage() const { return *m_package; }
    const std::vector<TWizardDlg *> &Pages() const { return m_pages; }
    TWizardDlg *TargetPage() const { return m_target; }
    TSummaryDlg *SummaryPage() const { return m_summary; }
    TConvertDlg *RunPage() const { return m_run; }
    // The page on view (null when none).
    TWizardDlg *CurrentPage() const;

    // Next on the summary page: save all, run with the run page busy, back to idle.
    void RunSession();

protected:
    explicit TConvertWizard(std::unique_ptr<TConvertTypeOptions> convertType);
    // Runs a Next handler; an error is shown and the page stays.
    static void Guarded(const std::function<void()> &step);
    // Builds everything (the constructor steps); subclasses call it from their constructor.
    void Build();

    virtual void CreateSourcePages() = 0;
    virtual void CreateMapPage() {}
    virtual void FillStepNames() = 0;
    virtual void AttachUIPackages() = 0;
    virtual void PrepareSession() {}
    virtual void PrepareUIPackage() {}
    // Next on the target page.
    virtual void TargetNext() = 0;
    virtual void ShowSessionSummary();

    TWizardDlg *AddPage(const QString &itemType, const QString &role);
    // A page by its class name ("ItemMapDlg").
    TWizardDlg *AddPageOfClass(const QString &className);
    void Attach(TWizardPart part, TWizardDlg *page);
    TDataConvertController *Controller(TWizardPart part) const { return m_view->Controller(part); }
    // Shows page to, brings it to front and hides from.
    void MoveTo(TWizardDlg *from, TWizardDlg *to);
    void FillSummary();
    // Fills the summary and moves from page to it.
    void ShowSummaryFrom(TWizardDlg *from);
    TWizardDlg *PageAfter(TWizardDlg *page) const;

    TConvertSessionObjectFactory &m_factory;
    std::unique_ptr<TConvertTypeOptions> m_convertType;
    std::unique_ptr<TConvertSession> m_session;
    std::unique_ptr<TConvertUIPackage> m_package;
    std::unique_ptr<TConvertSessionViewConfiguration> m_view;
    TWizardDlg::TSteps m_steps;
    std::vector<TWizardDlg *> m_pages; // owned (deleted by the destructor)
    TWizardDlg *m_target = nullptr;
    TSummaryDlg *m_summary = nullptr;
    TConvertDlg *m_run = nullptr;

private:
    TWizardDlg *AddPageObject(QObject *object);
    void Back(TWizardDlg *page);
    void PageClosed(TWizardDlg *page);
    void WaitClosed();

    bool m_busy = false;
    bool m_closed = false;
    QPointer<QEventLoop> m_loop;
};

// "Table To Table" and "Query To Table".
class T1To1Wizard : public TConvertWizard {
public:
    explicit T1To1Wizard(std::unique_ptr<TConvertTypeOptions> convertType);
    TWizardDlg *SourcePage() const { return m_source; }

protected:
    void CreateSourcePages() override;
    void FillStepNames() override;
    void AttachUIPackages() override;
    void TargetNext() override;

private:
    void SourceNext();
    TWizardDlg *m_source = nullptr;
};

// "Similar Tables To 1 Table": a set of source tables into one target table.
class TNTo1Wizard : public TConvertWizard {
public:
    explicit TNTo1Wizard(std::unique_ptr<TConvertTypeOptions> convertType);
    TWizardDlg *SourcePage() const { return m_source; }

protected:
    void CreateSourcePages() override;
    void FillStepNames() override;
    void AttachUIPackages() override;
    void TargetNext() override;
    // Saves the chosen items, checks them and makes the first one current.
    bool SourceSetNext();

    TWizardDlg *m_source = nullptr;
};

// "Tables To Tables": every chosen source table into its own target table.
class TNToNWizard : public TNTo1Wizard {
public:
    explicit TNToNWizard(std::unique_ptr<TConvertTypeOptions> convertType);
    TWizardDlg *MapPage() const { return m_map; }

protected:
    void CreateMapPage() override;
    void FillStepNames() override;
    void AttachUIPackages() override;
    void PrepareUIPackage() override;
    void TargetNext() override;

private:
    TWizardDlg *m_map = nullptr;
};

// The wizard for a convert type ("TableToTable", ...); throws for a type without one.
std::unique_ptr<TConvertWizard> NewConvertWizard(const QString &convertType);
// The wizard of a session file, by its extension.
std::unique_ptr<TConvertWizard> NewConvertWizardForFile(const QString &fileName);

} // namespace velmora
