// Turns a TTableInfo into CREATE TABLE and CREATE INDEX statements for one dialect, runs them
// through a SQL executor, and cleans and checks table, field and index names.
#pragma once

#include "db/DBHelper.h"
#include "db/TableInfo.h"
#include "base/RttiUtil.h"

#include <memory>

namespace velmora {


class TSqlExecutor;

// The default that stands for "the current date and time" in a table definition.
inline const QString kClockDefault = QStringLiteral("getdate()");

class TTableCreator : public TObject {
public:
    TTableCreator();
    ~TTableCreator() override;

    // Dialect values; call once after construction (the registry does it through Create()).
    void Initialize();

    void SetTableInfo(TTableInfo *info) { m_tableInfo = info; }
    TTableInfo *TableInfo() const { return m_tableInfo; }
    virtual void SetExecutor(TSqlExecutor *executor) { m_executor = executor; }

    // Not-null marks, CREATE TABLE text and index statements.
    void BuildSql();
    // Runs CREATE TABLE and then, only when it succeeded, the index statements.
    bool CreateTable();
    // Runs CREATE TABLE only; ExecuteIndexes runs the prepared index statements later (after the
    // rows are written).
    bool CreateTableWithoutIndexes();
    // Runs every index statement, also after one failed; false when any failed, with the
    // server messages in IndexErrors.
    bool ExecuteIndexes();
    const QStringList &IndexErrors() const { return m_indexErrors; }

    const QString &CreateTableSql() const { return m_createSql; }
    const QStringList &IndexSqls() const { return m_indexSqls; }
    const QStringList &TargetFieldNames() const { return m_targetFieldNames; }
    // CREATE TABLE text, "\r\n", then each index statement followed by "\r\n".
    QString SqlText() const;

    QString CleanTableName(const QString &name) const;
    QString CleanFieldName(const QString &name) const;
    // Empty when acceptable, else the message for the user.
    QString CheckTableName(const QString &name) const;
    QString CheckFieldName(const QString &name) const;
    QString CheckIndexName(const QString &name) const;

    const QString &DefaultFieldType() const { return m_defaultFieldType; }
    const QStringList &OfferedTypes() const { return m_offeredTypes; }
    const QStringList &NonIndexableTypes() const { return m_nonIndexableTypes; }
    const QStringList &FieldTypeModes() const { return m_fieldTypeModes; }
    TDBHelper *Helper() const { return m_helper.get(); }

    virtual int MaxTableNameLength() const { return 255; }
    virtual int MaxFieldNameLength() const { return 255; }
    virtual QString NormalizeName(const QString &name) const { return name; }
    virtual bool SupportsAutoIncrement() const { return false; }
    virtual bool SupportsDefaultValues() const { return true; }
    virtual bool SupportsNotNull() const { return true; }
    virtual bool SupportsIndexes() const { return true; }

protected:
    virtual void BeforeCreate() {}
    virtual void AfterCreate() {}
    virtual std::unique_ptr<TDBHelper> MakeHelper() const { return nullptr; }
    virtual QString QualifiedTableName() const;
    virtual QString FieldType(const QString &typeText) const { return typeText; }
    virtual QString DefaultClause(const TFieldInfo &) const { return QString(); }
    virtual QString AutoIncrementClause() const { return QString(); }
    virtual QString TableOptions() const { return QString(); }
    virtual bool IndexNamesAsTheyAre() const { return true; }
    virtual QString BaseDefaultFieldType() const { return QStringLiteral("varchar(255)"); }
    virtual QStringList FillOfferedTypes() const { return {}; }
    virtual QStringList FillNonIndexableTypes() const { return {}; }

private:
    void MarkNotNulls();
    void BuildCreateSql();
    void BuildIndexSqls();
    QString CheckName(const QString &name, int limit, const QString &what) const;
    QString CleanName(const QString &name, int limit, bool field) const;
    bool Run(const QString &sql);

    TTableInfo *m_tableInfo = nullptr;
    TSqlExecutor *m_executor = nullptr;
    QString m_createSql;
    QStringList m_indexSqls;
    QStringList m_indexErrors;
    QStringList m_targetFieldNames;
    std::unique_ptr<TDBHelper> m_helper;
    QString m_defaultFieldType;
    QStringList m_offeredTypes;
    QStringList m_fieldTypeModes;
    QStringList m_nonIndexableTypes;
};

class TMsSqlTableCreator : public TTableCreator {
public:
    TMsSqlTableCreator();
    ~TMsSqlTableCreator() override;
    int MaxFieldNameLength() const override { return 128; }
    bool SupportsAutoIncrement() const override { return true; }

protected:
    std::unique_ptr<TDBHelper> MakeHelper() const override;
    QString DefaultClause(const TFieldInfo &field) const override;
    QString AutoIncrementClause() const override { return QStringLiteral(" IDENTITY"); }
    QString BaseDefaultFieldType() const override { return QStringLiteral("nvarchar(255)"); }
    QStringList FillOfferedTypes() const override;
    QStringList FillNonIndexableTypes() const override;
};

class TMysqlTableCreator : public TTableCreator {
public:
    TMysqlTableCreator();
    ~TMysqlTableCreator() override;
    int MaxTableNameLength() const override { return 64; }
    int MaxFieldNameLength() const override { return 64; }
    QString NormalizeName(const QString &name) const override { return name.toLower(); }
    bool SupportsAutoIncrement() const override { return true; }

protected:
    std::unique_ptr<TDBHelper> MakeHelper() const override;
    QString DefaultClause(const TFieldInfo &field) const override;
    QString AutoIncrementClause() const override { return QStringLiteral(" AUTO_INCREMENT"); }
    QString TableOptions() const override {
        return QStringLiteral(" default charset utf8 COLLATE utf8_general_ci");
    }
    QStringList FillOfferedTypes() const override;
    QStringList FillNonIndexableTypes() const override;
};

// Makes both creators known by their qualified names.
void RegisterTableCreatorClasses();

} // namespace velmora
