// Saving a session under a typed name: completing the name, refusing names that cannot be
// written, a save that fails half way, and the manager's question and save around the dialog.
#include "SessionTestSupport.h"

#include "base/DataFolder.h"
#include "base/settings/Registry.h"
#include "session/dest/ConvertMiscOptions.h"
#include "session/files/SessionManager.h"
#include "session/files/SessionSaver.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace velmora::test {
namespace {

QString RecentTop() {
    return TMruList(QStringLiteral("Software\\Halvorn\\Velmora\\TableSessions")).Items().value(0);
}

const QString kCannotCreate = QStringLiteral("Can not create Session file \"%1\": ");
const QString kPleaseSelect = QStringLiteral(", please select another file.");

TEST(SessionSaver, CompletesTypedNames) {
    QTemporaryDir dir;
    auto session = FilledSession(QStringLiteral("TableToTable"));
    TSessionSaver saver(*session);
    const QString docs = DocumentsFolder();
    const struct {
        QString typed;
        QString expected;
    } cases[] = {
        {QStringLiteral("my orders"), docs + QStringLiteral("my_orders.uld")},
        {QStringLiteral("x.csv"), docs + QStringLiteral("x.csv")},
        // Blanks stay in a name that has a folder.
        {dir.filePath(QStringLiteral("a b")), dir.filePath(QStringLiteral("a b.uld"))},
        {dir.filePath(QStringLiteral("c.ulq")), dir.filePath(QStringLiteral("c.ulq"))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const TSessionSaveResult result = saver.CheckFileName(c.typed);
        EXPECT_TRUE(result.Ok) << result.Message.toStdString();
        EXPECT_EQ(result.FileName, c.expected);
        // The probe that proves the name writable leaves nothing behind.
        EXPECT_FALSE(QFile::exists(c.expected));
    }
}

TEST(SessionSaver, RefusesEmptyAndUnwritableNames) {
    QTemporaryDir dir;
    const QString notAFolder = dir.filePath(QStringLiteral("plain"));
    WriteText(notAFolder, "x");
    auto session = FilledSession(QStringLiteral("TableToTable"));
    session->FileName = QStringLiteral("/old/name.uld");
    TSessionSaver saver(*session);

    for (const QString &blank : {QString(), QStringLiteral("   ")}) {
        const TSessionSaveResult result = saver.Save(blank);
        EXPECT_FALSE(result.Ok);
        EXPECT_EQ(result.Message, "Please choose/enter Sessoin file.");
    }
    const QString inFile = notAFolder + QStringLiteral("/s.uld");
    const TSessionSaveResult result = saver.Save(inFile);
    EXPECT_FALSE(result.Ok);
    EXPECT_TRUE(result.Message.startsWith(kCannotCreate.arg(inFile)))
        << result.Message.toStdString();
    EXPECT_TRUE(result.Message.endsWith(kPleaseSelect));
    EXPECT_GT(result.Message.size(), kCannotCreate.arg(inFile).size() + kPleaseSelect.size());
    EXPECT_EQ(session->FileName, "/old/name.uld");
}

TEST(SessionSaver, FailedWriteKeepsNameRecentListAndOldFile) {
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.uld"));
    auto session = FilledSession(QStringLiteral("TableToTable"));
    TSessionSaver saver(*session);
    ASSERT_TRUE(saver.Save(good).Ok);
    EXPECT_EQ(session->FileName, good);
    EXPECT_EQ(RecentTop(), good);

    // The name exists, so it passes the check, but a folder cannot be written as a file.
    const QString folder = dir.filePath(QStringLiteral("taken.uld"));
    ASSERT_TRUE(QDir().mkpath(folder));
    session->MiscOptions().ErrorsToAllow = 77;
    const TSessionSaveResult result = saver.Save(folder);
    EXPECT_FALSE(result.Ok);
    EXPECT_TRUE(result.Message.startsWith(
        QStringLiteral("Can not save Session file \"%1\": ").arg(folder)));
    EXPECT_EQ(session->FileName, good);
    EXPECT_EQ(RecentTop(), good);
    EXPECT_EQ(session->MiscOptions().ErrorsToAllow, 77); // the edits stay
    EXPECT_TRUE(TSessionManager::IsChanged(*session));
}

// Answers the manager's questions from the test: Confirm records the question, the "dialog"
// saves under a fixed name (or cancels when the name is empty).
class TScriptedPrompts : public TSessionPrompts {
public:
    bool Confirm(const QString &question) override {
        Questions << question;
        return Answer;
    }
    bool ExecSaveDialog(TSessionSaver &saver) override {
        if (Name.isEmpty())
            return false;
        const TSessionSaveResult result = saver.Save(Name);
        saver.MakeBatchFile = result.Ok && Batch;
        return result.Ok;
    }
    QStringList Questions;
    bool Answer = true;
    QString Name;
    bool Batch = false;
};

TEST(SessionManager, AsksOnlyForChangedSessionsThatHoldSomething) {
    QTemporaryDir dir;
    TScriptedPrompts prompts;
    TSessionManager manager;
    manager.SetPrompts(&prompts);

    // A new "Tables To Tables" session has no item yet: nothing to lose.
    EXPECT_FALSE(manager.ConfirmSave(*NewSession(QStringLiteral("TableSetToTableSet"))));
    EXPECT_TRUE(prompts.Questions.isEmpty());

    auto session = FilledSession(QStringLiteral("TableToTable"));
    EXPECT_TRUE(manager.ConfirmSave(*session));
    EXPECT_EQ(prompts.Questions.value(0),
              QStringLiteral("Save changed session now?\r\n") + session->GetDescription());

    const QString path = dir.filePath(QStringLiteral("s.uld"));
    session->Save(path);
    prompts.Questions.clear();
    EXPECT_FALSE(manager.ConfirmSave(*session));
    EXPECT_TRUE(prompts.Questions.isEmpty());

    session->MiscOptions().ErrorsToAllow = 5;
    prompts.Answer = false;
    EXPECT_FALSE(manager.ConfirmSave(*session));
    EXPECT_EQ(prompts.Questions.value(0), QStringLiteral("Save changed session now?\r\n") + path);
}

TEST(SessionManager, SaveSessionAnswersWhetherThisSaveWroteTheFile) {
    QTemporaryDir dir;
    TScriptedPrompts prompts;
    TSessionManager manager;
    manager.SetPrompts(&prompts);
    auto session = FilledSession(QStringLiteral("TableToTable"));
    bool batch = true;

    prompts.Name = dir.filePath(QStringLiteral("first"));
    prompts.Batch = true;
    EXPECT_TRUE(manager.SaveSession(*session, &batch));
    EXPECT_TRUE(batch);
    EXPECT_EQ(session->FileName, dir.filePath(QStringLiteral("first.uld")));
    EXPECT_FALSE(TSessionManager::IsChanged(*session));

    // Cancelled: the older file exists, but the edits are not saved.
    session->MiscOptions().ErrorsToAllow = 9;
    prompts.Name.clear();
    EXPECT_FALSE(manager.SaveSession(*session, &batch));
    EXPECT_FALSE(batch);
    EXPECT_TRUE(TSessionManager::IsChanged(*session));

    // Without a window layer nothing is asked and nothing saved.
    manager.SetPrompts(nullptr);
    EXPECT_FALSE(manager.ConfirmSave(*session));
    EXPECT_FALSE(manager.SaveSession(*session));
}

} // namespace
} // namespace velmora::test
