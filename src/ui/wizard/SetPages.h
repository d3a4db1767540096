// The pages of the set chains ("Similar Tables To 1 Table", "Tables To Tables"): the source page
// that chooses tables of one schema, the target page that chooses the target schema and the
// import type, their UI packages and controller trees, and the run page with the item grid.
#pragma once

#include "DestPages.h"
#include "OutputPages.h"
#include "SourcePages.h"
#include "WizardDlg.h"
#include "WizardFramework.h"

#include <QStringList>

class QAbstractButton;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace velmora {

class TDBObjectFactory;
class TSchemaChoiceOptions;
class TSchemaContainOptions;
class TDestBatchDBOptions;
class TNItemSourceSetOptions;
class TNItemDestSetOptions;

// "Open Source Set": schema, Show Views and the list of its tables to include. No Back.
class TSelectSourceDBSchemaDlg : public TWizardDlg {
    Q_OBJECT
public:
    explicit TSelectSourceDBSchemaDlg(QWidget *parent = nullptr);
};

// "Set Target Set": target schema, its tables (each with a data viewer) and the import type.
class TSelectDestDBSchemaDlg : public TWizardDlg {
    Q_OBJECT
public:
    explicit TSelectDestDBSchemaDlg(QWidget *parent = nullptr);
};

// The run page of the set chains; in "Tables To Tables" it also lists the items (grdTables:
// Include, Source Item, Destination Item, Fields, Result, Rows).
class TOutputItemsDlg : public TOutputAllDlg {
    Q_OBJECT
public:
    explicit TOutputItemsDlg(QWidget *parent = nullptr);
};

// UI packages

// Controls: grdTableList, btnSelectAll, btnSelectNone.
class TSourceItemsUIPackage : public TPartUIPackage {
public:
    void Attach(QWidget *form) override;
    QTableWidget *grdTableList = nullptr;
    QPushButton *btnSelectAll = nullptr;
    QPushButton *btnSelectNone = nullptr;
    QLineEdit *edtFilter = nullptr; // optional
};

class TSchemaChoiceUIPackage : public TPartUIPackage {
public:
    void Attach(QWidget *form) override;
    TSourceSchemaUIPackage Schema;
    TSourceItemsUIPackage Items;
};

// The source area of both set chains.
class TNItemSourceSetUIPackage : public TPartUIPackage {
public:
    void Attach(QWidget *form) override;
    TSchemaChoiceUIPackage Choice;
};

// Control: rgConvertType (a group of radio buttons).
class TDestBatchDBUIPackage : public TPartUIPackage {
public:
    void Attach(QWidget *form) override;
    QGroupBox *rgConvertType = nullptr;
};

// Schema part (with the table list grdTableList) and the import type.
class TSchemaContainUIPackage : public TPartUIPackage {
public:
    void Attach(QWidget *form) override;
    TDestSchemaUIPackage Schema;
    QTableWidget *grdTableList = nullptr;
    TDestBatchDBUIPackage Batch;
};

// The destination area of "Tables To Tables".
class TNItemDestSetUIPackage : public TPartUIPackage {
public:
    void Attach(QWidget *form) override;
    TSchemaContainUIPackage Contain;
};

// Views

// The Include/Table grid of the source page.
class TSourceItemsView : public TDataConvertView {
public:
    explicit TSourceItemsView(TSourceItemsUIPackage &package);
    // One row per name, checked when check(name).
    void SetRows(const QStringList &names, const std::function<bool(const QString &)> &check);
    QStringList CheckedNames() const;
    QStringList Names() const;
    void SetChecked(int row, bool checked);
    // Select All / Select None: the rows the filter shows.
    void SelectAll(bool checked);
    // Hides the rows whose name lacks the filter's text (any case); checks stay as they are.
    void ApplyFilter();
    // "Please select items." when no row is checked.
    bool CheckInput() override;
    TSourceItemsUIPackage &Package() { return m_package; }

private:
    TSourceItemsUIPackage &m_package;
};

class TDestBatchDBView : public TDataConvertView {
public:
    explicit TDestBatchDBView(TDestBatchDBUIPackage &package);
    QString ImportType() const;
    void SetImportType(const QString &type);

private:
    TDestBatchDBUIPackage &m_package;
};

// Controllers

// The chosen tables; bound to the choice options (schema and items).
class TSourceItemsController : public TDataConvertController {
public:
    void SetOptions(TDataConvertModel *options) override;
    // The schema's tables (and views), every row checked.
    void Rebuild();
    TSourceItemsView *ItemsView() const { return static_cast<TSourceItemsView *>(View()); }
    // The saved names that the schema no longer lists (after the last load).
    const QStringList &MissingItems() const { return m_missing; }

protected:
    void InitUI() override;
    void SaveOptions() override;
    // Checks exactly the saved rows; saved tables that are gone are named in one message.
    void LoadOptions() override;

private:
    TSchemaChoiceOptions *m_choice = nullptr;
    QStringList m_missing;
};

// Schema and chosen tables of a set source.
class TSchemaChoiceController : public TDataConvertController {
public:
    TSchemaChoiceController();
    void SetOptions(TDataConvertModel *options) override;
    TSourceItemsController &ItemsController() const { return *m_items; }

protected:
    void InitUIForSubControllers() override;

private:
    TSourceSchemaController *m_schema;
    TSourceItemsController *m_items;
};

// The source area of the set chains.
class TNItemSourceSetController : public TDataConvertController {
public:
    TNItemSourceSetController();
    void SetOptions(TDataConvertModel *options) override;
    TSchemaChoiceController &ChoiceController() const { return *m_choice; }

protected:
    void InitUIForSubControllers() override;

private:
    TSchemaChoiceController *m_choice;
};

// The import type of the whole batch.
class TDestBatchDBController : public TDataConvertController {
protected:
    void InitUI() override;
    void SaveOptions() override;
    void LoadOptions() override;

private:
    TDestBatchDBOptions &Batch() const;
};

// Target schema, its table list and the import type.
class TSchemaContainController : public TDataConvertController {
public:
    TSchemaContainController();
    void SetOptions(TDataConvertModel *options) override;
    // The schema's tables into grdTableList.
    void FillTables();
    // The data viewer on a listed table (modal SQL window on the target).
    void ShowTableData(const QString &table);

protected:
    void InitUIForSubControllers() override;
    void LoadOptions() override;

private:
    void SchemaChanged();

    TSchemaContainOptions *m_contain = nullptr;
    TDestSchemaController *m_schema;
    TDestBatchDBController *m_batch;
    QTableWidget *m_grid = nullptr;
};

// The destination area of "Tables To Tables".
class TNItemDestSetController : public TDataConvertController {
public:
    TNItemDestSetController();
    void SetOptions(TDataConvertModel *options) override;
    // "View Last": the target table of the last item run.
    void ViewResult() override;
    TSchemaContainController &ContainController() const { return *m_contain; }

protected:
    void InitUIForSubControllers() override;

private:
    TNItemDestSetOptions *m_destSet = nullptr;
    TSchemaContainController *m_contain;
};

// The set run: fills the run page's item grid from the item map before the run.
class TNItemMapExecuteController : public TNItemConvertSessionExecuteController {
public:
    bool Execute() override;

private:
    // Each row's Result (tooltip: the failure's message) and Rows from the executor's
    // results; rows after a stop say "Not run".
    void ShowResults(TNItemConvertExecuteUIPackage &package);
};

// A modal SQL window on a side's own connection showing "select * from" the table.
void ShowTableData(TDBObjectFactory *side, const QString &schema, const QString &table);
void ShowDestTableData(const QString &schema, const QString &table);

} // namespace velmora
