// Edits a table definition (schema, name, columns, indexes) against one side's table creator and
// creates the table, or, read only, shows an existing table's structure.
#pragma once

#include "db/TableInfo.h"

#include <QDialog>
#include <QHash>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTableWidget;
class QToolButton;
class QsciScintilla;

namespace velmora {

class TDBDictionary;
class TSqlMessageForm;
class TTableCreator;

class TCreateTableDlg : public QDialog {
    Q_OBJECT
public:
    // Columns of the "Columns" grid.
    enum TColumn { colName, colType, colDefault, colNotNull, colPrimaryKey, colAutoIncrement };
    // Columns of the "Indexes" grid.
    enum TIndexColumn { idxName, idxColumns, idxType };

    explicit TCreateTableDlg(QWidget *parent = nullptr);
    ~TCreateTableDlg() override;

    // Read only: no insert or delete buttons, and OK only closes.
    void SetReadOnly(bool readOnly);
    bool IsReadOnly() const { return m_readOnly; }
    // The creator gives the types, the features shown and the name rules (not owned).
    void SetCreator(TTableCreator *creator);
    // The side's schemas, with the current (or else the default) one selected (not owned).
    void SetDictionary(TDBDictionary *dictionary);
    // name=type pairs that LoadColumnList shows.
    void SetColumns(const TNameValueList &columns) { m_columns = columns; }
    void LoadColumnList();
    void LoadTableInfo(const TTableInfo &info);
    void SetSchema(const QString &schema);
    // Through the creator's table-name rule.
    void SetTableName(const QString &name);
    QString GetTableName() const;
    // Whether the last OK created the table.
    bool Created() const { return m_created; }

    // The first failing check of the input, empty when it passes (focuses what it names).
    QString CheckInput();
    // The definition as the grids hold it.
    TTableInfo CollectTableInfo() const;
    // Switches between the design view and the creator's statement for the current definition.
    void ShowSqlView(bool sql);
    bool ShowsSqlView() const;
    QString SqlViewText() const;
    // The insert and delete buttons' work on the grid of the current tab.
    void InsertRow(QTableWidget *grid);
    // False (after saying so) when no row is selected.
    bool DeleteRow(QTableWidget *grid);
    // Sets every row's type ("Auto Detect" puts back each row's proposed type).
    void SetFieldTypeMode(const QString &mode);

    QTableWidget *ColumnsGrid() const { return m_columnsGrid; }
    QTableWidget *IndexesGrid() const { return m_indexesGrid; }
    TSqlMessageForm *MessageForm() const { return m_messageForm; }

public slots:
    void accept() override;

private:
    void AddColumnRow(const QString &name, const QString &type, const QString &defaultValue,
                      bool notNull, bool primaryKey, bool autoIncrement);
    void AddIndexRow(const QString &name, const QString &columns, const QString &type);
    void SetupColumnRow(int row);
    void SetupIndexRow(int row);
    QString UniqueColumnName(const QString &name) const;
    QString Text(QTableWidget *grid, int row, int column) const;
    bool Checked(int row, int column) const;
    void Fail(const QString &message);
    void CreateNow();

    TTableCreator *m_creator = nullptr;
    TDBDictionary *m_dictionary = nullptr;
    bool m_readOnly = false;
    bool m_created = false;
    TNameValueList m_columns;
    QHash<QString, QString> m_proposedTypes;

    QLabel *m_schemaLabel;
    QComboBox *m_schema;
    QLineEdit *m_tableName;
    QComboBox *m_fieldTypeMode;
    QTabWidget *m_pages;
    QTableWidget *m_columnsGrid;
    QTableWidget *m_indexesGrid;
    QList<QPushButton *> m_rowButtons;
    QStackedWidget *m_views;
    QsciScintilla *m_sql;
    QToolButton *m_changeView;
    TSqlMessageForm *m_messageForm;
};

} // namespace velmora
