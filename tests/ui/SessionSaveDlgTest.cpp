// The "Save Session" dialog through the session manager: refused names keep the dialog open
// with the reason, the save backs up the old file, Cancel and No save nothing.
#include "GuiTestSupport.h"
#include "SessionTestSupport.h"

#include "session/dest/ConvertMiscOptions.h"
#include "session/files/SessionManager.h"
#include "ui/wizard/SessionSaveDlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace velmora::test {
namespace {

// Runs act from the dialog's own event loop, so a message box it opens is answered too.
std::function<void(QWidget *)> Later(std::function<void(QWidget *)> act) {
    // w is also the timer's context object, so if the dialog is destroyed before the loop turns,
    // act is dropped rather than called on a dead widget.
    return [act](QWidget *w) { QTimer::singleShot(0, w, [act, w] { act(w); }); };
}

// A missing edit yields a marker text instead of a null dereference, so a failed comparison shows
// what was absent.
QString EditText(QWidget *dialog) {
    auto *edit = qobject_cast<QLineEdit *>(FindWidget(dialog, QStringLiteral("edtFileName")));
    return edit ? edit->text() : QStringLiteral("<no edtFileName>");
}

// m_prompts is declared before m_manager, so it is built first and destroyed last, outliving the
// pointer the manager holds; m_dir removes its files when the test ends.
class SessionSaveDlgTest : public ::testing::Test {
protected:
    SessionSaveDlgTest() { m_manager.SetPrompts(&m_prompts); }
    TSessionDialogPrompts m_prompts;
    TSessionManager m_manager;
    QTemporaryDir m_dir;
};

// Five steps in order: a blank name is refused with a message, a path under a plain file is
// refused with the create error while the dialog stays open, and a good name without extension is
// saved as orders.uld through the make-batch button.
TEST_F(SessionSaveDlgTest, RefusedNamesKeepTheDialogThenTheSaveBacksUp) {
    const QString path = m_dir.filePath(QStringLiteral("orders.uld"));
    // The existing file holds a key the save must keep, and this exact text is what the backup
    // must hold.
    WriteText(path, "[Other]\r\nKey=kept\r\n");
    const QString notAFolder = m_dir.filePath(QStringLiteral("plain"));
    // A regular file, so no folder can be made beneath it.
    WriteText(notAFolder, "x");
    auto session = FilledSession(QStringLiteral("TableToTable"));
    QString description;
    QString editAfterRefusal;

    const auto press = [](const QString &button) { return Later(TModalAnswerer::Press(button)); };
    TModalAnswerer answerer({
        {QStringLiteral("Save Session"),
         [&](QWidget *w) {
             description = qobject_cast<QLabel *>(FindWidget(w, "lblDescription"))->text();
             // The name is a single space, which the dialog refuses as no file chosen.
             TModalAnswerer::Fill(QStringLiteral("edtFileName"), QStringLiteral(" "),
                                  press(QStringLiteral("OK")))(w);
         }},
        {QStringLiteral("Velmora"), TModalAnswerer::Press(QStringLiteral("OK"))},
        {QStringLiteral("Save Session"),
         TModalAnswerer::Fill(QStringLiteral("edtFileName"), notAFolder + QStringLiteral("/s"),
                              press(QStringLiteral("OK")))},
        {QStringLiteral("Velmora"),
         [&](QWidget *w) {
             // The message box's parent is the save dialog, whose edit by then shows the refused
             // name completed with ".uld".
             editAfterRefusal = EditText(w->parentWidget());
             TModalAnswerer::Press(QStringLiteral("OK"))(w);
         }},
        {QStringLiteral("Save Session"),
         TModalAnswerer::Fill(
             QStringLiteral("edtFileName"), m_dir.filePath("orders"),
             TModalAnswerer::Picture(press(QStringLiteral("btnSaveAndMakeBatch"))))},
    });
    bool makeBatchFile = false;
    EXPECT_TRUE(m_manager.SaveSession(*session, &makeBatchFile));
    EXPECT_TRUE(answerer.Pending().isEmpty()) << answerer.Pending().join(", ").toStdString();

    EXPECT_TRUE(makeBatchFile);
    // The dialog's label holds the session description with each CRLF turned into two spaces,
    // wrapped in "Save Session (...)".
    EXPECT_EQ(description, QStringLiteral("Save Session (") +
                               session->GetDescription().replace("\r\n", "  ") +
                               QStringLiteral(")"));
    ASSERT_EQ(answerer.Messages().size(), 2);
    EXPECT_EQ(answerer.Messages()[0], "Please choose/enter Sessoin file.");
    EXPECT_TRUE(answerer.Messages()[1].startsWith(
        QStringLiteral("Can not create Session file \"%1/s.uld\": ").arg(notAFolder)));
    EXPECT_EQ(editAfterRefusal, notAFolder + QStringLiteral("/s.uld"));

    // The name typed without extension resolves to the existing orders.uld, so this save replaced
    // a file and left the .bak beside it.
    EXPECT_EQ(session->FileName, path);
    EXPECT_EQ(ReadText(path + QStringLiteral(".bak")), "[Other]\r\nKey=kept\r\n");
    EXPECT_TRUE(ReadText(path).contains("Key=kept"));
    EXPECT_FALSE(TSessionManager::IsChanged(*session));
}

// ConfirmSave is answered No and returns false; then the save dialog opens on the session's
// current file and is cancelled.
TEST_F(SessionSaveDlgTest, NoAndCancelSaveNothing) {
    const QString path = m_dir.filePath(QStringLiteral("kept.uld"));
    auto session = FilledSession(QStringLiteral("TableToTable"));
    session->Save(path);
    const QString saved = ReadText(path);
    // Changed after the save so the session counts as changed; it must still be changed at the end
    // because nothing was saved.
    session->MiscOptions().ErrorsToAllow = 3;

    TModalAnswerer answerer({
        {QStringLiteral("Confirm"), TModalAnswerer::Press(QStringLiteral("No"))},
        {QStringLiteral("Save Session"),
         [&](QWidget *w) {
             EXPECT_EQ(EditText(w), path);
             Later(TModalAnswerer::Press(QStringLiteral("Cancel")))(w);
         }},
    });
    EXPECT_FALSE(m_manager.ConfirmSave(*session));
    // Starts true so the false below proves the cancelled save wrote it.
    bool makeBatchFile = true;
    EXPECT_FALSE(m_manager.SaveSession(*session, &makeBatchFile));
    EXPECT_TRUE(answerer.Pending().isEmpty()) << answerer.Pending().join(", ").toStdString();
    EXPECT_EQ(answerer.Messages(),
              QStringList{QStringLiteral("Save changed session now?\r\n") + path});
    EXPECT_FALSE(makeBatchFile);
    EXPECT_EQ(ReadText(path), saved);
    EXPECT_TRUE(TSessionManager::IsChanged(*session));
}

} // namespace
} // namespace velmora::test
