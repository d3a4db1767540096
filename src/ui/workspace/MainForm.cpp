#include "MainForm.h"

namespace velmora {

TMainForm::TMainForm(QWidget *parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Velmora"));
    resize(1024, 700);
}

} // namespace velmora
