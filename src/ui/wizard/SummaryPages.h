// The summary pages and the three areas they carry: which rows are converted, the error budget
// and log file of the run, and the preview of the first rows under their target columns.
#pragma once

#include "WizardDlg.h"
#include "WizardFramework.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTableWidget;
class QToolButton;

namespace velmora {

class TConvertRowsSelectOptions;
class TConvertMiscOptions;
class TSourceOptions;
class TDestOptions;

// Summary with the preview grid grdPreview (chains into a table).
class TPreviewSummaryDlg : public TSummaryDlg {
public:
    explicit TPreviewSummaryDlg(QWidget *parent = nullptr);
};

// Summary without preview (chains into a set of tables).
class TSimpleSummaryDlg : public TSummaryDlg {
public:
    explicit TSimpleSummaryDlg(QWidget *parent = nullptr);
};

// UI packages

class TConvertRowsSelectUIPackage : public TPartUIPackage {
public:
    void Attach(QWidget *form) override;
    QComboBox *cbbConvertRows = nullptr;
    QSpinBox *edtConvertRows = nullptr;
    QSpinBox *edtSkipRows = nullptr;
    QLabel *lblSkipRows = nullptr; // optional
};

class TConvertMiscUIPackage : public TPartUIPackage {
public:
    void Attach(QWidget *form) override;
    QSpinBox *edtErrorsToAllow = nullptr;
    QLineEdit *edtLogFile = nullptr;
    QToolButton *btnLogFile = nullptr; // optional: chooses the file
};

class TGridPreviewUIPackage : public TPartUIPackage {
public:
    void Attach(QWidget *form) override;
    QTableWidget *grdPreview = nullptr;
};

// Views

// "All" hides the row count, the skip count and its label; any other choice shows them.
class TConvertRowsSelectView : public TDataConvertView {
public:
    explicit TConvertRowsSelectView(TConvertRowsSelectUIPackage &package);
    void ShowCounts(bool visible);
    TConvertRowsSelectUIPackage &Package() { return m_package; }

private:
    TConvertRowsSelectUIPackage &m_package;
};

class TConvertMiscView : public TDataConvertView {
public:
    // logFileChanged runs (unless muted) when the log file name changed, before OnChange.
    TConvertMiscView(TConvertMiscUIPackage &package, std::function<void()> logFileChanged);
    TConvertMiscUIPackage &Package() { return m_package; }
    // Asks for a log file (existing files are appended to, so no overwrite question).
    void ChooseLogFile();
    void Tell(const QString &message, QWidget *focus);

private:
    TConvertMiscUIPackage &m_package;
};

// Controllers

class TConvertRowsSelectController : public TDataConvertController {
public:
    void SetOptions(TDataConvertModel *options) override;

protected:
    void InitUI() override;
    void SaveOptions() override;
    void LoadOptions() override;

private:
    TConvertRowsSelectOptions *m_rows = nullptr;
    TConvertRowsSelectView *m_rowsView = nullptr;
};

class TConvertMiscController : public TDataConvertController {
public:
    void SetOptions(TDataConvertModel *options) override;
    // <per-user data folder>/<yyyymmdd>.log of today.
    static QString DefaultLogFile();
    // Opens the file for appending (created when missing, never truncated); false with the
    // reason when that fails.
    static bool TryCreateLogFile(const QString &fileName, QString *reason);

protected:
    // Binding sets the default log file.
    void InitUI() override;
    void SaveOptions() override;
    void LoadOptions() override;

private:
    // A non-empty new name is tried; a name that cannot be created is refused and cleared.
    void LogFileChanged();

    TConvertMiscOptions *m_misc = nullptr;
    TConvertMiscView *m_miscView = nullptr;
};

// The first source rows under the target columns they go to.
class TGridPreviewController : public TDataConvertController {
public:
    void SetSourceDestOptions(TSourceOptions *source, TDestOptions *dest) override;
    void SourceChanged() override { FillRows(); }
    void FieldMapChanged() override { FillHeader(); }
    // Selects the whole column of source column index and scrolls it into view.
    void SelectColumn(int index);

protected:
    void InitUI() override;
    void LoadOptions() override;

private:
    void FillRows();
    // The target column of each source column; unselected source columns are hidden.
    void FillHeader();

    TSourceOptions *m_source = nullptr;
    TDestOptions *m_dest = nullptr;
    QTableWidget *m_grid = nullptr;
};

} // namespace velmora
