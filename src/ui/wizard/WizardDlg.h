// The wizard's pages: separate windows, one visible at a time, each with the step list on the
// left, its own controls in the work panel and Back, Next and Cancel at the bottom.
#pragma once

#include <QDialog>
#include <QList>
#include <QPair>
#include <functional>

class QGridLayout;
class QHBoxLayout;
class QListWidget;
class QPushButton;
class QPlainTextEdit;

namespace velmora {

class TConvertSession;

class TWizardDlg : public QDialog {
    Q_OBJECT
public:
    using TSteps = QList<QPair<QString, QString>>; // step name, step comment

    explicit TWizardDlg(QWidget *parent = nullptr);

    // Set by the wizard. OnClose runs after the page closed (close box, Cancel or Close).
    std::function<void()> OnBack;
    std::function<void()> OnNext;
    std::function<void()> OnClose;

    // Fills the step list, highlights the page's own step and takes its name as caption.
    void SetSteps(const TSteps &steps, int index);
    int StepIndex() const { return m_stepIndex; }

    QWidget *WorkPanel() const { return m_work; }
    // The work panel's grid; pages lay their controls out in it.
    QGridLayout *WorkLayout() const { return m_workLayout; }
    QPushButton *BackButton() const { return m_back; }
    QPushButton *NextButton() const { return m_next; }
    QPushButton *CancelButton() const { return m_cancel; }

    // Closes without asking (the wizard closing all its pages).
    void ForceClose();

protected:
    // Whether the page may close now; the run page asks during a run.
    virtual bool CanClose() { return true; }
    void closeEvent(QCloseEvent *event) override;
    void reject() override;
    // The bottom row, for pages that add buttons of their own.
    QHBoxLayout *ButtonRow() const { return m_buttons; }

private:
    QListWidget *m_steps;
    QWidget *m_work;
    QGridLayout *m_workLayout;
    QHBoxLayout *m_buttons;
    QPushButton *m_back;
    QPushButton *m_next;
    QPushButton *m_cancel;
    int m_stepIndex = -1;
    bool m_forced = false;
};

// A summary page: the session's description in memSummary; pages add their own options.
class TSummaryDlg : public TWizardDlg {
    Q_OBJECT
public:
    explicit TSummaryDlg(QWidget *parent = nullptr);
    // memSummary shows the session's multi-line description.
    virtual void Fill(TConvertSession &session);
    QPlainTextEdit *SummaryMemo() const { return m_summary; }

private:
    QPlainTextEdit *m_summary;
};

// A run page: runs the session, shows progress, offers Stop, Save Session, View and Close.
class TConvertDlg : public TWizardDlg {
    Q_OBJECT
public:
    explicit TConvertDlg(QWidget *parent = nullptr);

    std::function<void()> OnStop;
    std::function<void()> OnSaveSession;
    // Whether the page (and the wizard) may close; asked by Close and the close box.
    std::function<bool()> OnCloseQuery;
    std::function<void()> OnView;

    // Running: Back, Close, Save Session and View off, Stop on; idle: the reverse.
    virtual void SetRunning(bool running);
    bool Running() const { return m_running; }
    // Set when the user asked to close during a run; the wizard closes once the run returned.
    bool CloseAfterRun() const { return m_closeAfterRun; }

protected:
    bool CanClose() override;
    // The run page's own buttons, created by subclasses in their layout.
    QPushButton *m_stop = nullptr;
    QPushButton *m_close = nullptr;
    QPushButton *m_saveConfig = nullptr;
    QPushButton *m_view = nullptr;
    // Creates the four buttons in the bottom row (Back stays, Next and Cancel are hidden).
    void CreateRunButtons();

private:
    bool m_running = false;
    bool m_stopRequested = false;
    bool m_closeAfterRun = false;
};

} // namespace velmora
