#include "DBConvertCmdLineProcessor.h"

#include "app/log/Logger.h"

namespace velmora {

bool TDBConvertCmdLineProcessor::HasLogonParams() const {
    for (const QString &param : m_params) {
        const QString name = param.left(param.indexOf(QLatin1Char('='))).toLower();
        if (name.contains(QLatin1String("database")) || name.contains(QLatin1String("server")))
            return true;
    }
    return false;
}

bool TDBConvertCmdLineProcessor::Process() {
    m_sessionFileName = Param(QStringLiteral("session"));
    m_workspaceFileName = Param(QStringLiteral("workspace"));
    // Logging on and running sessions need the data-access layer and the conversion engine;
    // until they are part of the program the run says so instead of doing nothing silently.
    m_logger->error(QStringLiteral("This build cannot log on or run sessions yet; nothing was run."));
    return false;
}

} // namespace velmora
