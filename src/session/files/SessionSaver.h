// One save of one session: the checks on the chosen file name, the save itself and the user's
// wish for a batch file. Holds no window; the save dialog drives it.
#pragma once

#include <QString>

namespace velmora {

class TTaskSession;

// The outcome of one attempt to save under a typed name.
struct TSessionSaveResult {
    bool Ok = false;  // the name is valid (CheckFileName) or the file was written (Save)
    QString FileName; // the completed name, to be shown in the name edit
    QString Message;  // why it was not saved; empty when saved
};

class TSessionSaver {
public:
    explicit TSessionSaver(TTaskSession &session) : m_session(session) {}

    TTaskSession &Session() const { return m_session; }
    // "Save Session (" + the session description on one line + ")".
    QString Description() const;

    // Completes a typed name: a bare name goes to <Documents>/Velmora with blanks as "_", a
    // name without extension gets the session's one. Valid when the file exists or can be
    // created; the probe file is removed again, so nothing is left behind when the save is
    // not done. Message holds the dialog's text for an invalid name.
    TSessionSaveResult CheckFileName(const QString &text) const;

    // CheckFileName, then the session's Save (backup, keys, recent list). Ok only when the file
    // was written; otherwise Message says why and the session keeps its file name.
    TSessionSaveResult Save(const QString &text);

    // The user asked for a batch file next to the saved session.
    bool MakeBatchFile = false;

private:
    TTaskSession &m_session;
};

} // namespace velmora
