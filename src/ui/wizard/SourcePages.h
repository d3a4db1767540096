// The source pages of the one-to-one chains ("Table To Table", "Query To Table"), their UI
// packages, views and controllers, and the preview grid both source and summary pages show.
#pragma once

#include "WizardDlg.h"
#include "WizardFramework.h"

#include <QList>
#include <QStringList>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QTableWidget;
class QsciScintilla;

namespace velmora {

class TSourceOptions;
class TSourceSetOptions;
class TSourceSchemaOptions;
class TSourceTableOptions;
class TTableSourceOptions;
class TQuerySourceOptions;

// Preview grids: the column names as header, the rows numbered from 1 and at most ten data
// rows. A column is as wide as its widest text, at most 200 pixels.
void FillPreviewGrid(QTableWidget *grid, const QStringList &columns,
                     const QList<QStringList> &rows);
// Widens column to fit text while it is at most 200 wide; a wider column is set to 200.
void FitPreviewColumn(QTableWidget *grid, int column, const QString &text);
constexpr int PreviewColumnMaxWidth = 200;

// Whether a query text may be previewed: a single SELECT (comments and a trailing ";" are
// fine), split by the source connection's dialect. Nothing else is ever run for a preview.
bool IsPreviewQuery(const QString &statement);

// Pages

// "Table To Table": schema, Show Views, table and the first rows of the chosen table.
class TOpenTableDlg : public TWizardDlg {
public:
    explicit TOpenTableDlg(QWidget *parent = nullptr);
};

// "Query To Table": the query text, "Show Data" and the first rows of its result.
class TOpenQueryDlg : public TWizardDlg {
public:
    explicit TOpenQueryDlg(QWidget *parent = nullptr);
    QsciScintilla *Editor() const { return m_editor; }
    // The editor's context menu: Cut, Copy, Paste, Select All and the "Word Wrap" toggle.
    QMenu *EditorMenu() const { return m_menu; }

private:
    QsciScintilla *m_editor;
    QMenu *m_menu;
};

// UI packages

class TSourceSchemaUIPackage : public TPartUIPackage {
public:
    void Attach(QWidget *form) override;
    QLabel *lblSourceSchema = nullptr;
    QComboBox *cbbSourceSchema = nullptr;
    QCheckBox *chkShowViews = nullptr;
};

class TSourceTableUIPackage : public TPartUIPackage {
public:
    void Attach(QWidget *form) override;
    QLabel *lblSourceTable = nullptr;
    QComboBox *cbbSourceTable = nullptr;
    QPushButton *btnShowSourceTableData = nullptr; // optional
};

class TTableSourceUIPackage : public TPartUIPackage {
public:
    void Attach(QWidget *form) override;
    TSourceSchemaUIPackage Schema;
    TSourceTableUIPackage Table;
};

class TSourceQueryUIPackage : public TPartUIPackage {
public:
    void Attach(QWidget *form) override;
    QsciScintilla *edtSql = nullptr;
    QPushButton *btnGetFields = nullptr; // optional
    QPushButton *btnRun = nullptr;       // optional
};

class TQuerySourceUIPackage : public TPartUIPackage {
public:
    void Attach(QWidget *form) override;
    TSourceQueryUIPackage Query;
};

// The item type's package (made by the factory for the origin type of the convert type being
// edited) and the optional preview grid grdData.
class TShowDataSourceUIPackage : public TPartUIPackage {
public:
    // Takes the source type of the current convert type.
    TShowDataSourceUIPackage();
    // Replaces the wrapped package by the one of sourceType ("Table", "Query").
    void SetSourceType(const QString &sourceType);
    void Attach(QWidget *form) override;
    TUIPackage *Inner() const { return m_inner.get(); }
    QTableWidget *grdData = nullptr; // optional

private:
    std::unique_ptr<TUIPackage> m_inner;
};

// Views

class TSourceSchemaView : public TDataConvertView {
public:
    explicit TSourceSchemaView(TSourceSchemaUIPackage &package);
    // "choice or input schema name" when there are schemas and none is chosen.
    bool CheckInput() override;
    TSourceSchemaUIPackage &Package() { return m_package; }

private:
    TSourceSchemaUIPackage &m_package;
};

class TSourceTableView : public TDataConvertView {
public:
    explicit TSourceTableView(TSourceTableUIPackage &package);
    // "choice or input table name" when no table is chosen.
    bool CheckInput() override;
    TSourceTableUIPackage &Package() { return m_package; }

private:
    TSourceTableUIPackage &m_package;
};

class TSourceQueryView : public TDataConvertView {
public:
    TSourceQueryView(TSourceQueryUIPackage &package, std::function<void()> showData);
    // "Please input query." when the text is blank.
    bool CheckInput() override;
    // Tells the user why "Show Data" did not run the text.
    void Refuse(const QString &message);
    TSourceQueryUIPackage &Package() { return m_package; }

private:
    TSourceQueryUIPackage &m_package;
};

// Controllers

// The source area of a one-to-one chain: the item's data-showing controller over the set's
// only source options.
class T1ItemSourceSetController : public TDataConvertController {
public:
    void SetOptions(TDataConvertModel *options) override;

protected:
    void InitUIForSubControllers() override;

private:
    TSourceSetOptions *m_sourceSet = nullptr;
};

// Keeps the preview grid: after every change of the item below it shows the re-read rows.
class TShowDataSourceController : public TDataConvertController {
public:
    // The origin controller is made for this source type ("Table", "Query"); by default the
    // source type of the current convert type.
    void SetSourceType(const QString &sourceType) { m_sourceType = sourceType; }
    void SetOptions(TDataConvertModel *options) override;
    // The rows of the source options into grdData (when the page has one).
    void FillGrid();

protected:
    void InitUI() override;
    void InitUIForSubControllers() override;
    void LoadOptions() override { FillGrid(); }

private:
    QString m_sourceType;
    TSourceOptions *m_source = nullptr;
    TDataConvertController *m_inner = nullptr;
    QTableWidget *m_grid = nullptr;
};

// The schema and table of a table source. Bound to the source options, whose first rows are
// re-read once per change (NotifyChange) before the change goes up.
class TTableSourceController : public TDataConvertController {
public:
    TTableSourceController();
    void SetOptions(TDataConvertModel *options) override;

protected:
    void SaveOptions() override;
    void InitUIForSubControllers() override;

private:
    void SchemaChanged();
    void TableChanged();

    TTableSourceOptions *m_source = nullptr;
    class TSourceSchemaController *m_schema;
    class TSourceTableController *m_table;
};

class TSourceSchemaController : public TDataConvertController {
public:
    void SetOptions(TDataConvertModel *options) override;

protected:
    void InitUI() override;
    void SaveOptions() override;
    // Selects the saved schema; "Source DB Schema: "<name>" not exists." when it is not listed.
    void LoadOptions() override;

private:
    // The dictionary's schemas into the combo, selecting the options' schema when listed.
    bool FillSchemas();

    TSourceSchemaOptions *m_schema = nullptr;
    TSourceSchemaView *m_schemaView = nullptr;
};

class TSourceTableController : public TDataConvertController {
public:
    void SetOptions(TDataConvertModel *options) override;
    void SetSchemaOptions(TSourceSchemaOptions *schema) { m_schema = schema; }
    // Refills the list from the schema options' tables, keeping the chosen table when it is
    // still listed (muted: filling is no change of the user).
    void RefillTables();
    QString ChosenTable() const;

protected:
    void InitUI() override;
    void SaveOptions() override;
    // Selects the saved table; "Source DB Table: "<name>" not exists." when it is not listed.
    void LoadOptions() override;

private:
    TSourceTableOptions *m_table = nullptr;
    TSourceSchemaOptions *m_schema = nullptr;
    TSourceTableView *m_tableView = nullptr;
};

// A query source; bound to the source options, whose first rows are re-read on "Show Data".
class TQuerySourceController : public TDataConvertController {
public:
    TQuerySourceController();
    void SetOptions(TDataConvertModel *options) override;

protected:
    void InitUIForSubControllers() override;

private:
    class TSourceQueryController *m_query;
};

class TSourceQueryController : public TDataConvertController {
public:
    void SetOptions(TDataConvertModel *options) override;
    // "Show Data": stores the text and reports the change, which re-reads the first rows; a
    // text that is not a single SELECT is refused with a message and never run.
    void ShowData();

protected:
    void InitUI() override;
    void SaveOptions() override;
    void LoadOptions() override;

private:
    TQuerySourceOptions *m_query = nullptr;
    TSourceQueryView *m_queryView = nullptr;
};

} // namespace velmora
