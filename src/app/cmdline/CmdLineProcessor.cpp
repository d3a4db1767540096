/*
 * Base of the unattended run. The constructor fetches the "cmdline" logger. Execute calls
 * ParseParams, which stores the parameters and attaches a file appender, then calls the subclass's
 * Process. Any std::exception is turned into an error line and exit code 1. Param, HasParam and
 * FindParam read the stored parameters.
 */
#include "CmdLineProcessor.h"

#include "app/App.h"
#include "base/log/FileLogAppender.h"
#include "base/log/Log.h"

namespace velmora {

TCmdLineProcessor::TCmdLineProcessor() : m_logger(TLog::GetLogger(QStringLiteral("cmdline"))) {}

TCmdLineProcessor::~TCmdLineProcessor() {
    // The logger holds a raw pointer to the owned appender, which the unique_ptr destroys
    // afterwards, so it must be detached first.
    if (m_logAppender)
        m_logger->RemoveAppender(m_logAppender.get());
}

bool TCmdLineProcessor::Execute() {
    // Without parameters this returns false and leaves the exit code at 0.
    if (!ParseParams())
        return false;
    try {
        return Process();
    } catch (const std::exception &e) {
        m_logger->error(exceptionMessage(e));
        Fail();
        return false;
    }
}

bool TCmdLineProcessor::ParseParams() {
    const QStringList params = TApp::CommandLineParams();
    if (params.isEmpty())
        return false;
    m_params = params;
    m_logFileName = Param(QStringLiteral("logfile"));
    // Detaches the appender from an earlier call before replacing it, so the logger never points
    // to a freed one.
    if (m_logAppender)
        m_logger->RemoveAppender(m_logAppender.get());
    m_logAppender = std::make_unique<TFileLogAppender>(m_logFileName);
    m_logAppender->SetInfoLevel();
    m_logger->AddAppender(m_logAppender.get());
    return true;
}

const QString *TCmdLineProcessor::FindParam(const QString &name) const {
    for (const QString &param : m_params) {
        const int eq = param.indexOf(QLatin1Char('='));
        // eq > 0 requires a non-empty name before '='; leading and trailing blanks around the name
        // are ignored.
        if (eq > 0 && param.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return &param;
    }
    return nullptr;
}

QString TCmdLineProcessor::Param(const QString &name) const {
    const QString *param = FindParam(name);
    // For example, "session= a.uld " gives "a.uld"; a missing parameter gives an empty string.
    return param ? param->mid(param->indexOf(QLatin1Char('=')) + 1).trimmed() : QString();
}

bool TCmdLineProcessor::HasParam(const QString &name) const { return FindParam(name) != nullptr; }

} // namespace velmora
