// Keeps the application's session-file services: the question before a changed session is
// dropped, the save through the save dialog, the batch file creator offered after a save, the
// check whether a session differs from its file, and the dump of each windowed run.
#pragma once

#include <QString>

namespace velmora {

class TLogonBatchFileCreator;
class TConvertSession;
class TSessionSaver;

// What a save asks of the user; the window layer supplies it. Without one nothing is asked.
class TSessionPrompts {
public:
    virtual ~TSessionPrompts() = default;
    // A question with Yes and No; true for Yes.
    virtual bool Confirm(const QString &question) = 0;
    // Shows the save dialog over saver; true when it closed with the session saved.
    virtual bool ExecSaveDialog(TSessionSaver &saver) = 0;
};

class TSessionManager {
public:
    void SetLogonBatchFileCreator(TLogonBatchFileCreator *creator) { m_batchFileCreator = creator; }
    TLogonBatchFileCreator *LogonBatchFileCreator() const { return m_batchFileCreator; }
    void SetPrompts(TSessionPrompts *prompts) { m_prompts = prompts; }
    TSessionPrompts *Prompts() const { return m_prompts; }

    // True when the user wants to save: the session is not blank, differs from its file and
    // the user answers Yes to "Save changed session now?".
    bool ConfirmSave(const TConvertSession &session) const;
    // Runs the save dialog on saver; true when the session file was written by it.
    bool SaveWithDialog(TSessionSaver &saver) const;
    // SaveWithDialog on a new saver; true only when this save wrote the file (a cancelled
    // dialog answers false even when an older file exists, so unsaved edits are not taken
    // for saved). The batch file the user may ask for is made by the caller.
    bool SaveSession(TConvertSession &session, bool *makeBatchFile = nullptr) const;

    // True when the session has no file yet or differs from a fresh load of its file (a file
    // that can no longer be read counts as changed).
    static bool IsChanged(const TConvertSession &session);

    // Writes the session's keys to <data folder>/recent.<ext> and logs the file at debug
    // level, so an exception report carries the session. Never throws; returns the path, or
    // an empty text when nothing was written.
    static QString RecentDump(TConvertSession &session);

private:
    TLogonBatchFileCreator *m_batchFileCreator = nullptr;
    TSessionPrompts *m_prompts = nullptr;
};

} // namespace velmora
