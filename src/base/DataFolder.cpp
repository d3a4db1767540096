/*
 * Resolves per-user base folders through QStandardPaths, creates the named subfolder beneath, and
 * returns it with a trailing '/'; it throws EVelmora when that fails.
 */
#include "DataFolder.h"

#include "Exception.h"

#include <QDir>
#include <QStandardPaths>

namespace velmora {

namespace {

QString ensureFolder(const QString &base, const QString &name) {
    const QString folder = QDir::cleanPath(base + QLatin1Char('/') + name);
    // An empty base would turn "/" + name into a folder at the file-system root, so it is refused;
    // mkpath also succeeds when the folder already exists.
    if (base.isEmpty() || !QDir().mkpath(folder))
        throw EVelmora(QStringLiteral("Cannot create \"%1\"").arg(folder));
    return folder + QLatin1Char('/');
}

} // namespace

QString DataFolder(const QString &name) {
    return ensureFolder(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                        name);
}

QString DocumentsFolder() {
    return ensureFolder(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                        QStringLiteral("Velmora"));
}

} // namespace velmora
