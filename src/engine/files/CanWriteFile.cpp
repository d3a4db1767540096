/*
 * Checks that a path can be written by creating its folder and opening the file for append, giving
 * the reason through error when one is passed.
 */
#include "CanWriteFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace velmora {

bool CanWriteFile(const QString &path, QString *error) {
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (path.trimmed().isEmpty())
        return fail(QStringLiteral("No file name"));
    const QFileInfo info(path);
    if (info.isDir())
        return fail(QStringLiteral("\"%1\" is a folder").arg(path));
    const QString folder = info.absolutePath();
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("Cannot create the folder \"%1\"").arg(folder));
    const bool existed = info.exists();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return fail(
            QStringLiteral("Cannot open \"%1\" for writing: %2").arg(path, file.errorString()));
    file.close();
    // A file created only by this probe is removed again, while an existing file opened in append
    // mode is left unchanged.
    if (!existed)
        file.remove();
    return true;
}

} // namespace velmora
