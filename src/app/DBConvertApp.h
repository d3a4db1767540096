// The database conversion application: one DB type, DB object factory and DB convert object
// factory per side, and the command-line run.
#pragma once

#include "ConvertApp.h"

namespace velmora {

class TDBObjectFactory;
class TDBConvertObjectFactory;

// "My" -> "Mysql", "Ora" -> "Oracle", "PG" -> "Postgres", "Sql" -> "MsSql", "Mdb" -> "Access";
// exact and case-sensitive; other names unchanged.
QString ExpandDBTypeAlias(const QString &name);

class TDBConvertApp : public TConvertApp {
public:
    TDBConvertApp();
    ~TDBConvertApp() override;

    // The singleton typed as this class; throws "TDBConvertApp not create.".
    static TDBConvertApp &DBConvertInstance();

    bool RunCommandLine() override;
    void GetSystemInfo(QString &text) const override;
    void CreateObjects() override;
    void FreeObjects() override;
    TDBLogonOption *GetSourceLogonOption() const override;
    TDBLogonOption *GetDestLogonOption() const override;

    virtual void InitSourceDBType();
    virtual void InitDestDBType();
    virtual bool IsSameDBType() const { return false; }
    // The product's DB type names before alias expansion.
    virtual QString ProductSourceDBType() const { return QStringLiteral("My"); }
    virtual QString ProductDestDBType() const { return QStringLiteral("Sql"); }

    // "DB Type: ...\r\nVersion: ..." of a logged-on side, empty otherwise.
    QString SourceDBInfo() const;
    QString DestDBInfo() const;

    const QString &SourceDBType() const { return m_sourceDBType; }
    const QString &DestDBType() const { return m_destDBType; }
    TDBObjectFactory *SourceDBObjectFactory() const { return m_sourceDBObjectFactory; }
    TDBObjectFactory *DestDBObjectFactory() const { return m_destDBObjectFactory; }
    TDBConvertObjectFactory *SourceConvertObjectFactory() const {
        return m_sourceConvertObjectFactory.get();
    }
    TDBConvertObjectFactory *DestConvertObjectFactory() const {
        return m_destConvertObjectFactory.get();
    }

protected:
    QString m_sourceDBType;
    QString m_destDBType;

private:
    // Owned; the destination may be the same object as the source (IsSameDBType).
    TDBObjectFactory *m_sourceDBObjectFactory = nullptr;
    TDBObjectFactory *m_destDBObjectFactory = nullptr;
    std::unique_ptr<TDBConvertObjectFactory> m_sourceConvertObjectFactory;
    std::unique_ptr<TDBConvertObjectFactory> m_destConvertObjectFactory;
};

} // namespace velmora
