// Qt application objects that hand exceptions escaping an event handler to the application
// object instead of ending the process.
#pragma once

#include <QApplication>
#include <QCoreApplication>

namespace velmora {

void HandleEventException();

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
