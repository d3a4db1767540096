/*
 * Turns exceptions that escape Qt event delivery into a reported message instead of an ended
 * process. Both application classes wrap the base notify in a catch-all and pass control to
 * HandleEventException. That function rethrows to recover the message and hands it to the
 * application singleton, or to the global logger when there is none.
 */
#include "QtApplication.h"

#include "App.h"
#include "base/log/Log.h"

namespace velmora {

void HandleEventException() {
    QString message;
    try {
        // Rethrows the exception being handled, so it may only be called inside a catch block;
        // with no active exception std::terminate is called.
        throw;
    } catch (const std::exception &e) {
        message = exceptionMessage(e);
    } catch (...) {
        message = QStringLiteral("Unknown exception.");
    }
    if (TApp *app = TApp::Singleton())
        app->HandleException(message);
    else
        TLog::GlobalLogger()->error(message);
}

bool TGuiApplication::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleEventException();
        // False reports the event as unhandled, and the event loop goes on running.
        return false;
    }
}

bool TConsoleApplication::notify(QObject *receiver, QEvent *event) {
    try {
        return QCoreApplication::notify(receiver, event);
    } catch (...) {
        HandleEventException();
        return false;
    }
}

bool WindowSystemAvailable() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // Only non-macOS Unix needs the check; any one non-empty variable is enough.
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
           !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#else
    return true;
#endif
}

} // namespace velmora
