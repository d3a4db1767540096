/*
 * Supplies the product's session object factory and the windowed run. RunGUI throws when the Qt
 * object is not a QApplication, which is the case when main made the console object for a
 * parameterised start.
 */
#include "Tessaro.h"

#include "base/log/Log.h"
#include "db/DBGlobalStore.h"
#include "session/SessionObjectFactory.h"
#include "session/files/SessionManager.h"
#include "ui/diagnostics/ExceptionReportDlg.h"
#include "ui/wizard/SessionSaveDlg.h"
#include "ui/workspace/MainForm.h"

#include <QApplication>

namespace velmora {

void TTessaro::CreateSessionObjectFactory() {
    m_sessionObjectFactory = std::make_unique<TTessaroSessionObjectFactory>();
}

void TTessaro::RunGUI() {
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        throw EVelmora(QStringLiteral("The windowed run needs a window system."));
    QApplication::setApplicationDisplayName(QStringLiteral("Velmora"));
    SetExceptionReporter(ShowExceptionReportDialog);
    // Saving a session asks through message boxes and the save dialog.
    TSessionDialogPrompts prompts;
    SessionManager()->SetPrompts(&prompts);
    {
        TMainForm mainForm(DBGlobalStore::SourceDBObjectFactory,
                           DBGlobalStore::DestDBObjectFactory);
        mainForm.show();
        QApplication::exec();
    }
    SessionManager()->SetPrompts(nullptr);
    SetExceptionReporter(nullptr);
}

} // namespace velmora
