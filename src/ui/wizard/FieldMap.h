// The field map of one source and one destination table: which source column goes to which
// target column, with its date format. Matching is by name, then by a cleaned name, then by
// position; every result can be edited before the run.
#pragma once

#include "WizardFramework.h"

#include <QStringList>
#include <memory>

class QCheckBox;
class QPushButton;
class QTableWidget;

namespace velmora {

class TDateFormatParser;
class TDateFormatMatcher;
class TTableDestOptions;

// Controls: optional cbMapColumns, grdFields, btnSelectAll, btnSelectNone.
class TFieldMapUIPackage : public TPartUIPackage {
public:
    void Attach(QWidget *form) override;
    QCheckBox *MapColumns() const { return m_mapColumns; }
    QTableWidget *Grid() const { return m_grid; }
    QPushButton *SelectAll() const { return m_selectAll; }
    QPushButton *SelectNone() const { return m_selectNone; }

private:
    QCheckBox *m_mapColumns = nullptr;
    QTableWidget *m_grid = nullptr;
    QPushButton *m_selectAll = nullptr;
    QPushButton *m_selectNone = nullptr;
};

// The columns grid: Include, source column (read-only), target column, format, NULLIF.
class TFieldMapView : public TDataConvertView {
public:
    enum Column { colInclude, colSource, colTarget, colFormat, colNullIf, colCount };

    explicit TFieldMapView(TFieldMapUIPackage &package);

    int RowCount() const;
    // One checked row per name, target, format and NULLIF empty.
    void SetRows(const QStringList &sourceNames);
    QString SourceName(int row) const;
    bool Included(int row) const;
    void SetIncluded(int row, bool included);
    QString Target(int row) const;
    void SetTarget(int row, const QString &target);
    QString Format(int row) const;
    void SetFormat(int row, const QString &format);
    QString NullIf(int row) const;
    void SetNullIf(int row, const QString &nullIf);
    bool KeyFlag(int row) const;
    void SetKeyFlag(int row, bool key);

    // The drop-down of the target column.
    void SetTargetList(const QStringList &targets);
    const QStringList &TargetList() const { return m_targets; }
    // The drop-down of the format column; an empty list hides the column.
    void SetFormatList(const QStringList &formats);
    const QStringList &FormatList() const { return m_formats; }

    // Whether the grid takes part (cbMapColumns absent or checked).
    bool MapColumns() const;
    // Sets or clears every Include box and reports one change.
    void SelectAll(bool include);

    // No included row, an included row without target, two included rows with one target.
    bool CheckInput() override;

    QTableWidget *Grid() const { return m_grid; }
    // Shows a message over the page with the grid focused.
    void Tell(const QString &message);

private:
    void UpdateMapColumnsVisibility();

    TFieldMapUIPackage &m_package;
    QTableWidget *m_grid;
    QStringList m_targets;
    QStringList m_formats;
};

class TTableFieldMapView : public TFieldMapView {
public:
    using TFieldMapView::TFieldMapView;
};

// Moves the grid to and from the source options' selected columns and the destination
// options' field list; rebuilds the rows when the source or the target table changes.
class TFieldMapController : public TDataConvertController {
public:
    TFieldMapController();
    ~TFieldMapController() override;

    void SetSourceDestOptions(TSourceOptions *source, TDestOptions *dest) override;

    // One checked row per source column.
    void FillSourceRows();
    // The target table's columns become the target drop-down (and the format list is set).
    void FillTargetList();
    // Name, cleaned name, then position; formats from the destination's date matcher.
    void AutoMatch();
    // A new source: the rows are rebuilt before matching, so no row of the old source stays.
    void SourceChanged() override;
    // A new target table: rows, target list and matching; other destination changes (load
    // type, SQL file) keep the user's edits.
    void DestChanged() override;

    TFieldMapView *MapView() const;
    TSourceOptions *SourceOptions() const { return m_source; }
    TDestOptions *DestOptions() const { return m_dest; }

protected:
    void InitUI() override;
    void SaveOptions() override;
    void LoadOptions() override;
    bool Check() override;

    // The target table's column names, and whether a column is of a date kind.
    virtual QStringList TargetColumns() const = 0;
    virtual bool IsDateColumn(const QString &name) const = 0;
    // A key naming the target table and its columns, to tell a new target from the same one.
    virtual QString TargetKey() const;
    // The date parser of the destination dialect; null when there is none.
    virtual std::unique_ptr<TDateFormatParser> NewParser() const;
    virtual std::unique_ptr<TFieldMapView> NewView(TFieldMapUIPackage &package);

    TSourceOptions *m_source = nullptr;
    TDestOptions *m_dest = nullptr;

private:
    void Rebuild();
    TDateFormatParser *Parser();

    std::unique_ptr<TDateFormatParser> m_parser;
    std::unique_ptr<TDateFormatMatcher> m_matcher;
    bool m_parserTried = false;
    QString m_builtTarget;
    QStringList m_builtSource;
};

class TTableFieldMapController : public TFieldMapController {
protected:
    QStringList TargetColumns() const override;
    bool IsDateColumn(const QString &name) const override;
    // Update Key must be among the included target columns when the write mode uses one.
    bool Check() override;
    std::unique_ptr<TFieldMapView> NewView(TFieldMapUIPackage &package) override;

private:
    TTableDestOptions *TableDest() const;
};

void RegisterFieldMapClasses();

} // namespace velmora
