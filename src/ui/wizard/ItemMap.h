// The map page of "Tables To Tables": which source table goes to which target table (an existing
// one or one to be created) and, per pair, which columns go to which fields ("Map Fields").
#pragma once

#include "WizardDlg.h"
#include "WizardFramework.h"

#include <QDialog>
#include <QStringList>
#include <functional>
#include <memory>

class QComboBox;
class QPushButton;
class QTableWidget;

namespace velmora {

class TFieldMapUIPackage;
class TTableFieldMapController;
class TNToNItemMapOptions;
class TNItemSourceSetOptions;
class TNItemDestSetOptions;

// The columns of the item grid; the run page's item grid uses the same positions.
struct TItemMapColumnConfig {
    static constexpr int ColumnCount = 6;
    int Include = 0, Source = 1, Dest = 2, Fields = 3, Result = 4, Rows = 5;
    static QStringList Captions();
};

// The destination entry of a table the run creates.
inline const QString &ToBeCreated() {
    static const QString text = QStringLiteral("To Be Created");
    return text;
}

// "Map Items".
class TItemMapDlg : public TWizardDlg {
    Q_OBJECT
public:
    explicit TItemMapDlg(QWidget *parent = nullptr);
};

// "Map Fields": the columns grid of one pair; OK only when the map passes its checks.
class TMapFieldsDlg : public QDialog {
    Q_OBJECT
public:
    explicit TMapFieldsDlg(QWidget *parent = nullptr);
    std::function<bool()> OnCheck;
    void accept() override;
};

// Controls: grdTables, btnSelectAll, btnSelectNone.
class TItemMapUIPackage : public TPartUIPackage {
public:
    void Attach(QWidget *form) override;
    QTableWidget *grdTables = nullptr;
    QPushButton *btnSelectAll = nullptr;
    QPushButton *btnSelectNone = nullptr;
    TItemMapColumnConfig Columns;
};

// The item grid.
class TItemMapView : public TDataConvertView {
public:
    explicit TItemMapView(TItemMapUIPackage &package);

    int RowCount() const;
    void SetRows(const QStringList &sources);
    QString SourceName(int row) const;
    bool Included(int row) const;
    void SetIncluded(int row, bool included);
    QString DestName(int row) const;
    // Selects name in the row's drop-down (added when missing).
    void SetDestName(int row, const QString &name);
    // The drop-down entries of every row (the target tables, then "To Be Created").
    void SetDestList(const QStringList &entries);
    const QStringList &DestList() const { return m_destList; }
    void SelectAll(bool include);
    // Focuses the row and shows message.
    void Tell(int row, const QString &message);

    // Clicks on a row's Fields cell and on its source viewer button.
    std::function<void(int)> OnFieldsClick;
    std::function<void(int)> OnShowSource;
    // The user chose another destination in a row.
    std::function<void(int)> OnDestChanged;

    TItemMapUIPackage &Package() { return m_package; }
    QComboBox *DestCombo(int row) const;

private:
    TItemMapUIPackage &m_package;
    QTableWidget *m_grid;
    QStringList m_destList;
};

// Edits one pair's field map in "Map Fields".
class TFieldsMapper {
public:
    TFieldsMapper();
    ~TFieldsMapper();
    // Binds the controller to the pair's options and fills the grid from stored (when not
    // empty), else by matching; with show, the dialog runs and the answer is whether OK was
    // pressed. The edited map stays in the pair's options.
    bool Edit(TSourceOptions &source, TDestOptions &dest, const QString &stored, bool show);
    TMapFieldsDlg &Dialog() const { return *m_dialog; }
    TTableFieldMapController &Controller() const { return *m_controller; }

private:
    std::unique_ptr<TMapFieldsDlg> m_dialog;
    std::unique_ptr<TFieldMapUIPackage> m_package;
    std::unique_ptr<TTableFieldMapController> m_controller;
    bool m_bound = false;
};

class TNToNItemMapController;

// Base of the three column controllers: they share the parent's grid.
class TItemMapColumnController : public TDataConvertController {
public:
    void SetParent(TNToNItemMapController *parent) { m_parent = parent; }

protected:
    TItemMapView *Grid() const;
    TNToNItemMapOptions &Map() const;
    TNToNItemMapController *m_parent = nullptr;
};

// "Source Item": one row per chosen source table.
class TTableItemMapSourceColumnController : public TItemMapColumnController {
public:
    // One checked row per chosen source table; rows that were there keep their destination.
    void Rebuild();

protected:
    void LoadOptions() override;
    bool Check() override;
};

// "Destination Item": the target tables plus "To Be Created".
class TTableItemMapDestColumnController : public TItemMapColumnController {
public:
    void FillList();
    // The default target of a source table: its name (without the text from the last "."),
    // then its destination form, compared ignoring case; else "To Be Created".
    QString DefaultDest(const QString &source) const;
    // Rows whose choice is not in the list get their default.
    void FillDefaults(bool all);
    // After a run: "To Be Created" rows take the name of the table created for them.
    void ShowCreated();

protected:
    void LoadOptions() override;
    bool Check() override;
};

// "Fields": each pair's field map, edited in "Map Fields".
class TTableItemMapFiledsConfigColumnController : public TItemMapColumnController {
public:
    TTableItemMapFiledsConfigColumnController();
    ~TTableItemMapFiledsConfigColumnController() override;
    // Opens "Map Fields" for the row (or says a destination must be chosen first).
    void ConfigFields(int row);
    // Rows with an existing destination and no stored map get one by matching.
    void AutoMapMissing();
    // A row's destination changed: its stored map belonged to the other table and is replaced
    // by a new match.
    void DestReplaced(int row);
    TFieldsMapper &Mapper() const { return *m_mapper; }

protected:
    void LoadOptions() override { AutoMapMissing(); }
    bool Check() override;

private:
    // Makes the row's pair current; false when its source table is not chosen.
    bool SelectPair(int row);
    std::unique_ptr<TFieldsMapper> m_mapper;
};

class TNToNItemMapController : public TDataConvertController {
public:
    TNToNItemMapController();
    void SetOptions(TDataConvertModel *options) override;
    void SourceChanged() override;
    void DestChanged() override;
    void AfterRun() override;

    TItemMapView *MapView() const { return static_cast<TItemMapView *>(View()); }
    TNToNItemMapOptions &Map() const { return *m_map; }
    TNItemSourceSetOptions *SourceSet() const;
    TNItemDestSetOptions *DestSet() const;
    // The source tables that can be read now (chosen and still listed in the schema).
    QStringList SourceItems() const;

    TTableItemMapSourceColumnController &SourceColumn() const { return *m_source; }
    TTableItemMapDestColumnController &DestColumn() const { return *m_dest; }
    TTableItemMapFiledsConfigColumnController &FieldsColumn() const { return *m_fields; }

protected:
    void InitUI() override;
    void InitUIForSubControllers() override;
    // The item list from the grid: include flag, source and destination per row.
    void SaveOptions() override;

private:
    TNToNItemMapOptions *m_map = nullptr;
    TTableItemMapSourceColumnController *m_source;
    TTableItemMapDestColumnController *m_dest;
    TTableItemMapFiledsConfigColumnController *m_fields;
};

void RegisterItemMapClasses();

} // namespace velmora
