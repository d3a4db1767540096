// The answerer of modal steps that every window test uses: it must meet each step in order,
// fill and press what it is told, and report a step that never came.
#include "GuiTestSupport.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace velmora::test;

namespace {

// A plain dialog titled "Name" with one line edit named "edName" and OK/Cancel buttons wired to
// accept and reject, so the answerer can meet it by its title and fill the edit by object name.
class TAskNameDlg : public QDialog {
public:
    TAskNameDlg() {
        setWindowTitle(QStringLiteral("Name"));
        auto *layout = new QVBoxLayout(this);
        m_edit = new QLineEdit(this);
        m_edit->setObjectName(QStringLiteral("edName"));
        layout->addWidget(m_edit);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        layout->addWidget(buttons);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    }
    QLineEdit *m_edit;
};

} // namespace

TEST(ModalAnswerer, AnswersStepsInOrderAndReportsMissingOnes) {
    TModalAnswerer answerer({
        {QStringLiteral("Name"),
         TModalAnswerer::Fill(QStringLiteral("edName"), QStringLiteral("orders"),
                              TModalAnswerer::Picture(TModalAnswerer::Press(QStringLiteral("OK"))))},
        {QStringLiteral("Sure?"), TModalAnswerer::Press(QStringLiteral("No"))},
        {QStringLiteral("Never shown"), {}},
    }, 500);
    TAskNameDlg dialog;
    // exec runs the dialog's own loop; the first step fills "orders" and presses OK from inside
    // that loop, so exec returns Accepted.
    ASSERT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.m_edit->text(), "orders");
    EXPECT_EQ(QMessageBox::question(nullptr, QStringLiteral("Sure?"), QStringLiteral("Drop it?")),
              QMessageBox::No);
    // Only the message box's text is recorded; the "Name" dialog adds nothing to Messages.
    EXPECT_EQ(answerer.Messages(), QStringList({"Drop it?"}));
    // The third step's dialog never opens, so its title is still listed as pending.
    EXPECT_EQ(answerer.Pending(), QStringList({"Never shown"}));
    // The Picture wrapper around the first step's press is what writes this file under the
    // VELMORA_TEST_ROOT folder.
    EXPECT_TRUE(QFileInfo::exists(QString::fromLocal8Bit(qgetenv("VELMORA_TEST_ROOT")) +
                                  "/test-screenshots/AskNameDlg.png"));
}
