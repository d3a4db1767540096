// The target page of the one-table chains: schema and table of the target, how rows are written
// (load type, update key, SQL script file) and the columns map; its UI packages and the
// controller tree of the destination area.
#pragma once

#include "WizardDlg.h"
#include "WizardFramework.h"

#include <QDialog>
#include <memory>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTableWidget;

namespace velmora {

class TDBDictionary;
class TDestSetOptions;
class TDestSchemaOptions;
class TDestTableOptions;
class TTableDestOptions;

// "Set Target" of "Table To Table", "Query To Table" and "Similar Tables To 1 Table".
class TSetTableDlg : public TWizardDlg {
    Q_OBJECT
public:
    explicit TSetTableDlg(QWidget *parent = nullptr);

private:
    void ChooseSqlFile();
    QLineEdit *m_sqlFile;
};

// Controls: lblDestSchema, cbbDestSchema, optional grdTableList.
class TDestSchemaUIPackage : public TPartUIPackage {
public:
    void Attach(QWidget *form) override;
    QLabel *Label() const { return m_label; }
    QComboBox *Combo() const { return m_combo; }

private:
    QLabel *m_label = nullptr;
    QComboBox *m_combo = nullptr;
};

// Controls: cbbDestTable, btnNewTable, btnRefreshTables, cbbLoadType, lblUpdateKey,
// cbbUpdateKey, chkSaveToSql, edtSqlFile, cbbEncoding.
class TDestTableUIPackage : public TPartUIPackage {
public:
    void Attach(QWidget *form) override;
    QComboBox *Table = nullptr;
    QAbstractButton *NewTable = nullptr;
    QAbstractButton *RefreshTables = nullptr;
    QComboBox *LoadType = nullptr;
    QLabel *UpdateKeyLabel = nullptr;
    QComboBox *UpdateKey = nullptr;
    QCheckBox *SaveToSql = nullptr;
    QLineEdit *SqlFile = nullptr;
    QComboBox *Encoding = nullptr;
};

// The destination area of the one-table chains: schema part and table part.
class TTableDestUIPackage : public TPartUIPackage {
public:
    TTableDestUIPackage();
    ~TTableDestUIPackage() override;
    void Attach(QWidget *form) override;
    TDestSchemaUIPackage &SchemaPart() const { return *m_schema; }
    TDestTableUIPackage &TablePart() const { return *m_table; }

private:
    std::unique_ptr<TDestSchemaUIPackage> m_schema;
    std::unique_ptr<TDestTableUIPackage> m_table;
};

class TDestSchemaView : public TDataConvertView {
public:
    explicit TDestSchemaView(TDestSchemaUIPackage &package);
    TDestSchemaUIPackage &Package() const { return m_package; }

private:
    TDestSchemaUIPackage &m_package;
};

class TDestTableView : public TDataConvertView {
public:
    explicit TDestTableView(TDestTableUIPackage &package);
    TDestTableUIPackage &Package() const { return m_package; }
    // Update Key and its label only for "Update" and "Upsert".
    void ShowUpdateKey();
    // The file edit and encoding only with "Save To SQL File".
    void EnableSqlFile();
    // "select table name", "select load type", "select update key", "enter SQL file name".
    bool CheckInput() override;
    void Tell(const QString &message, QWidget *focus) { Inform(message, focus); }

private:
    TDestTableUIPackage &m_package;
};

// The target schema: the destination dictionary's schemas, the default one first chosen.
class TDestSchemaController : public TDataConvertController {
public:
    TDestSchemaView *SchemaView() const { return static_cast<TDestSchemaView *>(View()); }
    QString SchemaName() const;

protected:
    void InitUI() override;
    void LoadOptions() override;
    void SaveOptions() override;

private:
    TDestSchemaOptions &Schema() const;
};

// The target table with its load type, update key and SQL script file.
class TDestTableController : public TDataConvertController {
public:
    TDestTableView *TableView() const { return static_cast<TDestTableView *>(View()); }
    void SetSourceSetOptions(TSourceSetOptions *sourceSet) override { m_sourceSet = sourceSet; }
    // The schema the tables are listed from (the table options keep a copy of its name).
    void SetSchemaOptions(TDestSchemaOptions *schema) { m_schemaOptions = schema; }
    QString SchemaName() const;

    // The tables of the options' schema; keeps the typed or chosen name.
    void FillTables();
    // The table's unique-key columns, then its other columns; the key text is cleared.
    void FillUpdateKeys();
    // Selects the table of this name (exactly, else ignoring case) when listed; true then.
    bool SelectTable(const QString &name);
    // "Refresh Tables": refills and reselects the previous name; reports when it is gone.
    void RefreshTables();
    // "Create New Table": creates the table from the current source's structure, refills,
    // selects it and reports.
    void NewTable();

protected:
    void InitUI() override;
    void LoadOptions() override;
    void SaveOptions() override;

private:
    TDestTableOptions &Table() const;
    void TableChanged();

    TSourceSetOptions *m_sourceSet = nullptr;
    TDestSchemaOptions *m_schemaOptions = nullptr;
};

// One destination table: schema and table sub-controllers; selects the source's namesake.
class TTableDestController : public TDataConvertController {
public:
    TTableDestController();
    void SetOptions(TDataConvertModel *options) override;
    void SetSourceSetOptions(TSourceSetOptions *sourceSet) override;
    // The target table of the source item's name is selected when listed.
    void SourceChanged() override;
    // The SQL script file, or the target table's rows in an SQL window (both modal).
    void ViewResult() override;

    TDestSchemaController &SchemaController() const { return *m_schema; }
    TDestTableController &TableController() const { return *m_table; }

protected:
    void InitUIForSubControllers() override;

private:
    void SchemaChanged();
    TTableDestOptions &Dest() const;

    TDestSchemaController *m_schema;
    TDestTableController *m_table;
    TSourceSetOptions *m_sourceSet = nullptr;
};

// The destination area of 1-to-1 and N-to-1: the item type's destination controller.
class T1ItemDestSetController : public TDataConvertController {
public:
    void SetOptions(TDataConvertModel *options) override;
    void SetSourceSetOptions(TSourceSetOptions *sourceSet) override;
    void SourceChanged() override;
    void ViewResult() override;
    TDataConvertController *DestController() const;

protected:
    void InitUIForSubControllers() override;

private:
    TSourceSetOptions *m_sourceSet = nullptr;
};

// A text file shown read-only ("File").
class TFileViewDlg : public QDialog {
    Q_OBJECT
public:
    TFileViewDlg(const QString &fileName, QWidget *parent = nullptr);
};

// A modal SQL window on the target connection.
class TSqlWindowDlg : public QDialog {
    Q_OBJECT
public:
    TSqlWindowDlg(const QString &statement, QWidget *parent = nullptr);
};

} // namespace velmora
