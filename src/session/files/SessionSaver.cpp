/*
 * Checks and completes the file name typed in the save dialog and saves the session under it,
 * turning each failure into a message for the dialog instead of an exception. Save runs
 * CheckFileName first, so the session's Save only gets a completed absolute path whose file exists
 * or could be created.
 */
#include "SessionSaver.h"

#include "base/DataFolder.h"
#include "base/Exception.h"
#include "session/TaskSession.h"

#include <QFile>
#include <QFileInfo>

namespace velmora {

QString TSessionSaver::Description() const {
    QString text = m_session.GetDescription();
    // Line breaks in the description become two blanks so the caption stays on one line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("  "));
    return QStringLiteral("Save Session (") + text + QStringLiteral(")");
}

TSessionSaveResult TSessionSaver::CheckFileName(const QString &text) const {
    TSessionSaveResult result;
    result.FileName = text;
    if (text.trimmed().isEmpty()) {
        result.Message = QStringLiteral("Please choose/enter Sessoin file.");
        return result;
    }
    QString name = text;
    try {
        // A name with no directory part is bare: "my session" becomes DocumentsFolder() +
        // "my_session"; a failure to find that folder becomes the dialog message.
        if (QFileInfo(name).fileName() == name) {
            name.replace(QLatin1Char(' '), QLatin1Char('_'));
            name = DocumentsFolder() + name;
        }
    } catch (const std::exception &e) {
        result.Message = QStringLiteral("Can not create Session file \"%1\": %2, please select "
                                        "another file.")
                             .arg(name, exceptionMessage(e));
        return result;
    }
    // "my_session" then gains "." plus the session's DefaultExt.
    if (QFileInfo(name).suffix().isEmpty())
        name += QLatin1Char('.') + m_session.DefaultExt;
    // A relative path such as "a/b.ext" is resolved against the current directory.
    if (QFileInfo(name).isRelative())
        name = QFileInfo(name).absoluteFilePath();
    result.FileName = name;
    if (QFile::exists(name)) {
        result.Ok = true;
        return result;
    }
    QFile probe(name);
    // NewOnly makes the open fail if the file exists by now, so the probe never truncates or
    // removes an existing file.
    if (!probe.open(QIODevice::WriteOnly | QIODevice::NewOnly) || probe.write("\r\n") < 0) {
        result.Message = QStringLiteral("Can not create Session file \"%1\": %2, please select "
                                        "another file.")
                             .arg(name, probe.errorString());
        return result;
    }
    probe.close();
    // The probe file is removed so a cancelled or failed save leaves no empty file behind.
    probe.remove();
    result.Ok = true;
    return result;
}

TSessionSaveResult TSessionSaver::Save(const QString &text) {
    TSessionSaveResult result = CheckFileName(text);
    if (!result.Ok)
        return result;
    try {
        m_session.Save(result.FileName);
    } catch (const std::exception &e) {
        result.Ok = false;
        result.Message = QStringLiteral("Can not save Session file \"%1\": %2")
                             .arg(result.FileName, exceptionMessage(e));
    }
    return result;
}

} // namespace velmora
