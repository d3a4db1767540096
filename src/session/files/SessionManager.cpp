/*
 * Carries out the session-file services of TSessionManager: comparing a session with a fresh load
 * of its file, asking before a changed session is dropped, saving through the prompts' save
 * dialog, and dumping a session to the data folder for the log. Prompts are optional; without them
 * nothing is asked and no dialog save happens. IsChanged and RecentDump are static and catch their
 * exceptions, logging them at debug level.
 */
#include "SessionManager.h"

#include "SessionSaver.h"

#include "base/DataFolder.h"
#include "base/log/Log.h"
#include "session/ConvertSession.h"
#include "session/ConvertTypeOptions.h"
#include "session/SessionObjectFactory.h"

#include <QFile>

namespace velmora {

bool TSessionManager::IsChanged(const TConvertSession &session) {
    // A session never saved has nothing to compare with, so it counts as changed.
    if (session.FileName.isEmpty())
        return true;
    try {
        // A second session of the same convert types is built from a copy of the type options, so
        // loading the file leaves the given session untouched; Equals then compares the two.
        auto fresh = session.Factory().NewSession(session.ConvertTypeOptions().Copy());
        fresh->Load(session.FileName);
        return !fresh->Equals(session);
    } catch (const std::exception &e) {
        // A load error means the file no longer describes this session; it is logged and the
        // session counts as changed.
        TLog::GlobalLogger()->debug(exceptionMessage(e));
        return true;
    }
}

bool TSessionManager::ConfirmSave(const TConvertSession &session) const {
    // The cheap checks come first, so IsChanged, which reloads the file, runs only for a non-blank
    // session when prompts exist.
    if (!m_prompts || session.IsBlank() || !IsChanged(session))
        return false;
    return m_prompts->Confirm(
        QStringLiteral("Save changed session now?\r\n") +
        (session.FileName.isEmpty() ? session.GetDescription() : session.FileName));
}

bool TSessionManager::SaveWithDialog(TSessionSaver &saver) const {
    return m_prompts && m_prompts->ExecSaveDialog(saver);
}

bool TSessionManager::SaveSession(TConvertSession &session, bool *makeBatchFile) const {
    TSessionSaver saver(session);
    // The file must also exist after the dialog, so a dialog that reports success without a
    // written file still yields false.
    const bool saved = SaveWithDialog(saver) && QFile::exists(session.FileName);
    if (makeBatchFile)
        *makeBatchFile = saved && saver.MakeBatchFile;
    return saved;
}

QString TSessionManager::RecentDump(TConvertSession &session) {
    QString path;
    try {
        path =
            DataFolder(QStringLiteral("Velmora")) + QStringLiteral("recent.") + session.DefaultExt;
        QFile probe(path);
        // The file is created or emptied and a line break written first, so an unwritable data
        // folder is logged and an empty path returned before SaveToFile runs.
        if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate) || probe.write("\r\n") < 0) {
            TLog::GlobalLogger()->debug(QStringLiteral("Cannot create template session file \"") +
                                        path + QStringLiteral("\": ") + probe.errorString());
            return QString();
        }
        probe.close();
        session.SaveToFile(path);
        QFile dump(path);
        if (dump.open(QIODevice::ReadOnly))
            TLog::GlobalLogger()->debug(DecodeTextFile(dump.readAll()));
        return path;
    } catch (const std::exception &e) {
        TLog::GlobalLogger()->debug(QStringLiteral("Cannot dump session file: ") +
                                    exceptionMessage(e));
        return QString();
    }
}

} // namespace velmora
