/*
 * Registers the wizard's general parts and, through each page file's registration function, every
 * page class. It then hands the main window the function that starts wizards. Set pages register
 * after output pages, so their set run page and execute controller replace the plain ones.
 */
#include "WizardClassInit.h"

#include "ConvertWizard.h"
#include "base/log/Log.h"
#include "ui/workspace/MainForm.h"

#include <QApplication>
#include <QMessageBox>

namespace velmora {

namespace {

// The main window's wizards: a new one, or the one of a saved session.
void runWizard(QWidget *parent, const QString &convertType, const QString &sessionFile) {
    // A failure to create, start or open the wizard is logged and shown as a warning instead of
    // leaving this function.
    try {
        std::unique_ptr<TConvertWizard> wizard = sessionFile.isEmpty()
                                                     ? NewConvertWizard(convertType)
                                                     : NewConvertWizardForFile(sessionFile);
        if (sessionFile.isEmpty())
            wizard->Start();
        else
            wizard->OpenSession(sessionFile);
    } catch (const std::exception &e) {
        TLog::GlobalLogger()->error(exceptionMessage(e));
        QMessageBox::warning(parent, QApplication::applicationDisplayName(), exceptionMessage(e));
    }
}

} // namespace

void RegisterWizardClasses() {
    RegisterWizardPart<TConvertUIPackage>("ConvertUIPackage");
    RegisterWizardPart<TBatchConvertUIPackage>("BatchConvertUIPackage");
    RegisterWizardPart<TConvertSessionViewConfiguration>("ConvertSessionViewConfiguration");
    RegisterWizardPart<TPartUIPackage>("PartUIPackage");
    // One class serves under several names: a plain package for the null item map, and
    // TNullController for all three null controllers.
    RegisterWizardPart<TPartUIPackage>("NullItemMapUIPackage");
    RegisterWizardPart<TNullController>("NullItemMapController");
    RegisterWizardPart<TNullController>("NullFieldMapController");
    RegisterWizardPart<TNullController>("NullPreviewController");
    // The pages and their areas.
    RegisterSourcePageClasses();
    RegisterDestPageClasses();
    RegisterSummaryPageClasses();
    RegisterOutputPageClasses();
    // Must stay after RegisterOutputPageClasses, so the set pages' registrations replace the plain
    // ones.
    RegisterSetPageClasses();
    // The main window starts every wizard through runWizard, new or from a session file.
    TMainForm::SetWizardStarter(runWizard);
}

} // namespace velmora
