// The run pages: progress of the item (and of the set), the run's output lines, and the
// controller that checks both logons and runs the session through the engine's executor.
#pragma once

#include "WizardDlg.h"
#include "WizardFramework.h"

#include <memory>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QTableWidget;

namespace velmora {

class TBatchOutputer;
class TConvertSessionExecutor;
class TProgressConvertOutputer;

class TOutputDlg : public TConvertDlg {
    Q_OBJECT
public:
    explicit TOutputDlg(QWidget *parent = nullptr);

protected:
    // Rows below the item's progress group, for the set page's second group.
    int m_nextRow = 0;
};

// The run page of a set: a second progress group for the whole set.
class TOutputAllDlg : public TOutputDlg {
    Q_OBJECT
public:
    explicit TOutputAllDlg(QWidget *parent = nullptr);
};

// The item's progress controls; missing ones are skipped.
class TConvertExecuteUIPackage : public TUIPackage {
public:
    void Attach(QWidget *form) override;
    QProgressBar *Bar = nullptr;
    QLabel *Message = nullptr;
    QPlainTextEdit *Output = nullptr;
    QLabel *Percent = nullptr;
    QLabel *Notify = nullptr;
};

// The same plus the set's progress group and the optional item grid.
class TNItemConvertExecuteUIPackage : public TConvertExecuteUIPackage {
public:
    void Attach(QWidget *form) override;
    QProgressBar *BatchBar = nullptr;
    QLabel *BatchMessage = nullptr;
    QLabel *BatchPercent = nullptr;
    QLabel *BatchNotify = nullptr;
    QTableWidget *Items = nullptr;
    // The item grid's columns (source, destination, result, rows).
    int SourceColumn = 1, DestColumn = 2, ResultColumn = 4, RowsColumn = 5;
};

class TConvertSessionExecuteController : public TDataConvertController {
public:
    TConvertSessionExecuteController();
    ~TConvertSessionExecuteController() override;

    void SetSession(TConvertSession *session) override { m_session = session; }
    // Checks that both sides are connected (the target only when the source is), then runs
    // the session; false when nothing ran or the run failed.
    bool Execute() override;
    void Stop() override;
    TProgressConvertOutputer &Outputer() const { return *m_outputer; }
    TConvertSessionExecutor &Executor() const { return *m_executor; }

protected:
    void InitUI() override;
    virtual TBatchOutputer *BatchOutputer() { return nullptr; }

    TConvertSession *m_session = nullptr;
    std::unique_ptr<TProgressConvertOutputer> m_outputer;
    std::unique_ptr<TConvertSessionExecutor> m_executor;
    QString m_title;
    bool m_stopped = false;
};

// The set variant: also reports per item on the set's progress group (or the item grid).
class TNItemConvertSessionExecuteController : public TConvertSessionExecuteController {
public:
    ~TNItemConvertSessionExecuteController() override;

protected:
    void InitUI() override;
    TBatchOutputer *BatchOutputer() override { return m_batch.get(); }

private:
    std::unique_ptr<TBatchOutputer> m_batch;
};

} // namespace velmora
