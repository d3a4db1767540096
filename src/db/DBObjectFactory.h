// One side of a conversion (source or destination): its DB type and the connection-side
// objects that live as long as that side, plus the registry that finds a dialect's classes by
// composed qualified name ("UMysqlDBHelper.TMysqlDBHelper").
#pragma once

#include "base/RttiUtil.h"

#include <QString>
#include <memory>

namespace velmora {

class TDBDictionary;
class TDBHelper;
class TDBLogon;
class TDBLogonOption;
class TUniConnection;
class TUniProvider;
class TUniSqlExecutor;

class TDBObjectFactory : public TObject {
public:
    // Creates the logon (with its connection), then the dictionary and the executor on that
    // connection. Throws "Can not find class type: ..." when the dialect is not registered.
    explicit TDBObjectFactory(QString dbTypeName);
    // Frees the executor, then the dictionary, then the logon.
    ~TDBObjectFactory() override;

    virtual QString DBTypeName() const { return m_dbTypeName; }
    virtual TDBDictionary *Dictionary() const { return m_dictionary.get(); }
    virtual TDBLogon *Logon() const { return m_logon.get(); }
    virtual TUniSqlExecutor *Executor() const { return m_executor.get(); }
    TUniConnection *Connection() const;

    // Whether this side is logged on, and its server's version text when it is.
    virtual bool IsConnected() const;
    virtual QString ServerVersion() const;

    // "postgres" -> "Postgres", "sql server" -> "MsSql", "mysql" -> "Mysql", "sqlite" ->
    // "Sqlite", "dbf" -> "DBF" by case-insensitive containment; others unchanged.
    static QString NormalizeName(const QString &name);
    // "U" + normalised name + suffix + ".T" + normalised name + suffix.
    static QString QualifiedName(const QString &name, const QString &suffix);
    // Provider name of a new connection: "SQL Server", "MySQL", "PostgreSQL", "SQLite".
    static QString ProviderNameOf(const QString &name);
    // Qualified name of the provider component: "MySQLUniProvider.TMySQLUniProvider".
    static QString ProviderClassName(const QString &name);

    static std::unique_ptr<TUniConnection> CreateConnection(const QString &name);
    // Uses the connection's ProviderName and hands the connection to the dictionary.
    static std::unique_ptr<TDBDictionary> CreateDictionary(TUniConnection *connection);
    static std::unique_ptr<TDBHelper> CreateHelper(const QString &name);
    static std::unique_ptr<TDBLogonOption> CreateLogonOption(const QString &name);
    static std::unique_ptr<TUniProvider> CreateProvider(const QString &name);
    static std::unique_ptr<TDBLogon> CreateLogon(const QString &name);
    // Any per-dialect family (e.g. suffix "TableCreator", base "TTableCreator").
    template <class T>
    static std::unique_ptr<T> CreateFamilyObject(const QString &name, const QString &suffix,
                                                 const QString &baseClassName) {
        return TRttiUtil::CreateObjectAs<T>(QualifiedName(NormalizeName(name), suffix),
                                            baseClassName);
    }

    // Any per-dialect component family (e.g. suffix "LogonForm", base "TDBLogonForm"), made
    // without an owner unless one is given.
    template <class T>
    static T *CreateFamilyComponent(const QString &name, const QString &suffix,
                                    const QString &baseClassName, QObject *owner = nullptr) {
        return TRttiUtil::CreateComponentAs<T>(QualifiedName(NormalizeName(name), suffix), owner,
                                               baseClassName);
    }

private:
    QString m_dbTypeName;
    std::unique_ptr<TDBLogon> m_logon;
    std::unique_ptr<TDBDictionary> m_dictionary;
    std::unique_ptr<TUniSqlExecutor> m_executor;
};

} // namespace velmora
