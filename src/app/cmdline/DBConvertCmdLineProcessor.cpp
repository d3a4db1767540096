/*
 * Carries out an unattended run. Process first checks that a workspace, session or SQL file is
 * named (exit code 2 otherwise), then logs each side on. It then runs one of these: a workspace of
 * sessions, a single session, or the first SQL script given. Failures along the way call Fail and
 * are logged to "cmdline", so Process itself answers true once logon succeeded. The session file
 * name is read before logon because logon may take its SourceDB and TargetDB sections.
 */
#include "DBConvertCmdLineProcessor.h"

#include "base/Exception.h"
#include "base/log/Logger.h"
#include "base/settings/IniFile.h"
#include "db/DBLogon.h"
#include "db/DBObjectFactory.h"
#include "db/DBUtils.h"
#include "db/SqlExecutor.h"
#include "ConvertSessionCmdHandler.h"
#include "session/SessionObjectFactory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace velmora {

bool TDBConvertCmdLineProcessor::HasLogonParams() const {
    for (const QString &param : m_params) {
        // A parameter without '=' has index -1, and left(-1) keeps the whole text. For example,
        // "mysql_database=shop" gives "mysql_database", which contains "database".
        const QString name = param.left(param.indexOf(QLatin1Char('='))).toLower();
        if (name.contains(QLatin1String("database")) || name.contains(QLatin1String("server")))
            return true;
    }
    return false;
}

bool TDBConvertCmdLineProcessor::Process() {
    m_sessionFileName = Param(QStringLiteral("session"));
    if (!NamesSomethingToRun()) {
        m_logger->error(QStringLiteral("Nothing to run: give session, workspace, source_sql, "
                                       "dest_sql or sql."));
        m_exitCode = 2;
        return false;
    }
    if (!Logon()) {
        Fail();
        return false;
    }
    // A workspace wins over a session when both are named.
    m_workspaceFileName = Param(QStringLiteral("workspace"));
    if (!m_workspaceFileName.isEmpty()) {
        RunWorkspace();
    } else if (!m_sessionFileName.isEmpty()) {
        RunSession(m_sessionFileName);
    } else {
        // Tried in this order, and only the first non-empty one runs. "check" selects the source,
        // or the destination when there is no source factory.
        const std::pair<const char *, const char *> sqlParams[] = {
            {"source_sql", "source"}, {"dest_sql", "dest"}, {"sql", "check"}};
        for (auto [name, mode] : sqlParams) {
            m_sqlFileName = Param(QString::fromLatin1(name));
            if (!m_sqlFileName.isEmpty()) {
                m_sqlMode = QString::fromLatin1(mode);
                RunSqlFile();
                break;
            }
        }
    }
    return true;
}

bool TDBConvertCmdLineProcessor::SessionHasSection(const QString &section) const {
    if (m_sessionFileName.isEmpty())
        return false;
    return TMyIniFile(QFileInfo(m_sessionFileName).absoluteFilePath()).SectionExists(section);
}

bool TDBConvertCmdLineProcessor::LogonSide(TDBObjectFactory *factory, bool fromParams,
                                           const QStringList &sections, const QString &failure) {
    TDBLogon *logon = factory->Logon();
    if (fromParams)
        return logon->LogonFromParams(m_params);
    // The first listed section present in the session file wins, even if logging on from it fails.
    for (const QString &section : sections)
        if (SessionHasSection(section))
            return logon->LogonFromIni(QFileInfo(m_sessionFileName).absoluteFilePath(), section);
    m_logger->error(failure);
    return false;
}

bool TDBConvertCmdLineProcessor::Logon() {
    // With no factory there is nothing to log on, and this counts as success.
    if (!m_sourceDBObjectFactory && !m_destDBObjectFactory)
        return true;
    try {
        // A single logon parameter makes both sides log on from parameters; the session file is
        // then not consulted.
        const bool fromParams = HasLogonParams();
        const QString source = QStringLiteral("SourceDB"), target = QStringLiteral("TargetDB");
        if (m_sourceDBObjectFactory) {
            // One factory for both sides may also log on from the target section.
            const QStringList sections = m_destDBObjectFactory == m_sourceDBObjectFactory
                                             ? QStringList{source, target}
                                             : QStringList{source};
            if (!LogonSide(m_sourceDBObjectFactory, fromParams, sections,
                           QStringLiteral("Can not logon Source DB, no cmd params, no ini values.")))
                return false;
        }
        // A shared factory is logged on only once, above.
        if (m_destDBObjectFactory && m_destDBObjectFactory != m_sourceDBObjectFactory &&
            !LogonSide(m_destDBObjectFactory, fromParams, {target},
                       QStringLiteral("Can not logon Target DB, no cmd params, no ini values.")))
            return false;
        return true;
    } catch (const std::exception &e) {
        m_logger->error(exceptionMessage(e));
        return false;
    }
}

bool TDBConvertCmdLineProcessor::NamesSomethingToRun() const {
    for (const char *name : {"workspace", "session", "source_sql", "dest_sql", "sql"})
        if (!Param(QString::fromLatin1(name)).isEmpty())
            return true;
    return false;
}

void TDBConvertCmdLineProcessor::RunWorkspace() {
    if (!QFileInfo::exists(m_workspaceFileName)) {
        m_logger->error(QStringLiteral("workspace file: ") + m_workspaceFileName +
                        QStringLiteral(" not exists."));
        Fail();
        return;
    }
    m_logger->info(m_workspaceFileName);
    QFile file(m_workspaceFileName);
    // Unlike a missing file, an unreadable one throws and ends Process; Execute logs it and sets
    // exit code 1.
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Cannot read \"%1\": %2")
                              .arg(m_workspaceFileName, file.errorString()));
    const QStringList lines = DecodeTextFile(file.readAll()).split(QLatin1Char('\n'));
    const QDir folder = QFileInfo(m_workspaceFileName).absoluteDir();
    for (QString line : lines) {
        // Trimming also drops the '\r' of CRLF lines.
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        // A relative path that does not exist from here is taken from the workspace's folder.
        if (QFileInfo(line).isRelative() && !QFileInfo::exists(line) &&
            QFileInfo::exists(folder.filePath(line)))
            line = folder.filePath(line);
        RunSession(line);
    }
}

void TDBConvertCmdLineProcessor::RunSession(const QString &fileName) {
    if (!QFileInfo::exists(fileName)) {
        m_logger->error(QStringLiteral("session file: ") + fileName + QStringLiteral(" not exists."));
        Fail();
        return;
    }
    m_logger->info(fileName);
    if (!m_sessionObjectFactory || !m_sessionObjectFactory->IsSessionFile(fileName)) {
        m_logger->error(QStringLiteral("invalid session file: ") + fileName);
        Fail();
        return;
    }
    try {
        if (!TConvertSessionCmdHandler(m_sessionObjectFactory).Run(fileName, m_logFileName))
            Fail();
    } catch (const std::exception &e) {
        m_logger->error(exceptionMessage(e));
        Fail();
    }
}

void TDBConvertCmdLineProcessor::RunSqlFile() {
    TDBObjectFactory *factory = nullptr;
    if (m_sqlMode == QLatin1String("source"))
        factory = m_sourceDBObjectFactory;
    else if (m_sqlMode == QLatin1String("dest"))
        factory = m_destDBObjectFactory;
    else
        factory = m_sourceDBObjectFactory ? m_sourceDBObjectFactory : m_destDBObjectFactory;
    if (!factory) {
        m_logger->error(
            QStringLiteral("can not execute sql file, check your parameter sql/source_sql/dest_sql."));
        Fail();
        return;
    }
    m_logger->info(QStringLiteral("start execute sql."));
    try {
        QFile file(m_sqlFileName);
        if (!file.open(QIODevice::ReadOnly))
            throw EInOutError(QStringLiteral("Cannot read \"%1\": %2")
                                  .arg(m_sqlFileName, file.errorString()));
        const QString script = DecodeTextFile(file.readAll());
        // The script is logged, but never a password it may carry.
        m_logger->info(MaskPasswords(script));
        TUniSqlExecutor executor;
        // Uses the connection that Logon opened for the chosen side.
        executor.SetConnection(factory->Connection());
        executor.Execute(script);
    } catch (const std::exception &e) {
        m_logger->error(QStringLiteral("exception: ") + exceptionMessage(e));
        Fail();
    }
    // Logged even after a failure, so every script run is closed in the log.
    m_logger->info(QStringLiteral("end execute sql."));
}

} // namespace velmora
