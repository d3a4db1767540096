// Qt application objects that hand exceptions escaping an event handler to the application
// object instead of ending the process.
#pragma once

#include <QApplication>
#include <QCoreApplication>

namespace velmora {

void HandleEventException();

// Whether the windowed run can open a window: a platform chosen by QT_QPA_PLATFORM, or on X11 and
// Wayland systems a display named by DISPLAY or WAYLAND_DISPLAY (Qt aborts the process without).
bool WindowSystemAvailable();

class TGuiApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override;
};

class TConsoleApplication : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;
    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace velmora
