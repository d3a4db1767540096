// Runs a session, a workspace of sessions or an SQL file unattended.
#pragma once

#include "CmdLineProcessor.h"

namespace velmora {

class TDBObjectFactory;
class TDBConvertObjectFactory;

class TDBConvertCmdLineProcessor : public TCmdLineProcessor {
public:
    void SetSourceDBObjectFactory(TDBObjectFactory *f) { m_sourceDBObjectFactory = f; }
    void SetDestDBObjectFactory(TDBObjectFactory *f) { m_destDBObjectFactory = f; }
    void SetSourceConvertObjectFactory(TDBConvertObjectFactory *f) { m_sourceConvertObjectFactory = f; }
    void SetDestConvertObjectFactory(TDBConvertObjectFactory *f) { m_destConvertObjectFactory = f; }

    bool Process() override;

    // True when the name of any parameter, lower-cased, contains "database" or "server".
    bool HasLogonParams() const;

private:
    bool Logon();
    // Logs one side on from the parameters, else from the first of sections the session file
    // has; without either logs failure and answers false.
    bool LogonSide(TDBObjectFactory *factory, bool fromParams, const QStringList &sections,
                   const QString &failure);
    // Whether the session file has the section (ignoring case); false without a session file.
    bool SessionHasSection(const QString &section) const;
    // Whether a parameter names a workspace, session or SQL file.
    bool NamesSomethingToRun() const;
    void RunWorkspace();
    void RunSession(const QString &fileName);
    void RunSqlFile();

    QString m_workspaceFileName;
    QString m_sessionFileName;
    QString m_sqlFileName;
    QString m_sqlMode;
    TDBObjectFactory *m_sourceDBObjectFactory = nullptr;
    TDBObjectFactory *m_destDBObjectFactory = nullptr;
    TDBConvertObjectFactory *m_sourceConvertObjectFactory = nullptr;
    TDBConvertObjectFactory *m_destConvertObjectFactory = nullptr;
};

} // namespace velmora
