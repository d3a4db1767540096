/*
 * Builds a modal viewer that reads a whole file as UTF-8 into a read-only, fixed-width,
 * word-wrapping text box above a single Close button.
 */
#include "TextViewerDlg.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace velmora {

TTextViewerDlg::TTextViewerDlg(const QString &fileName, QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TextViewerDlg"));
    setWindowTitle(fileName);
    resize(640, 240);
    auto *memo = new QPlainTextEdit(this);
    memo->setObjectName(QStringLiteral("memoText"));
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    QFile file(fileName);
    // A failed open puts the error text where the content would be, so the dialog still opens and
    // nothing is thrown.
    memo->setPlainText(
        file.open(QIODevice::ReadOnly)
            ? QString::fromUtf8(file.readAll())
            : QStringLiteral("Cannot read \"%1\": %2").arg(fileName, file.errorString()));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The Close button emits rejected, so closing ends the dialog through reject().
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(memo, 1);
    layout->addWidget(buttons);
}

} // namespace velmora
