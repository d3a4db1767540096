/*
 * Builds the wizard's page windows: a step list on the left, a work panel whose grid subclasses
 * fill, and a bottom button row whose clicks are forwarded to the callbacks the wizard sets. Every
 * way of closing a page (close box, Escape, Cancel, Close) runs through closeEvent, which asks the
 * virtual CanClose unless ForceClose is closing it. The summary page only puts a read-only text
 * box into the work panel. The run page hides Next and Cancel, adds its own buttons, and keeps
 * three flags (running, stop requested, close after run) that together decide whether a close is
 * refused while a conversion runs.
 */
#include "WizardDlg.h"

#include "session/ConvertSession.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace velmora {

// Application-modal, so the rest of the program takes no input while a page is shown.
TWizardDlg::TWizardDlg(QWidget *parent) : QDialog(parent) {
    setWindowModality(Qt::ApplicationModal);
    resize(624, 442);
    // The move comes after resize because centring uses rect(); the 624 by 442 window is placed
    // with its centre on the centre of the primary screen's free area.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The list takes no focus and no selection, so the only highlight is the colouring SetSteps
    // gives the page's own step.
    m_steps = new QListWidget(this);
    m_steps->setObjectName(QStringLiteral("wimg1"));
    m_steps->setFixedWidth(137);
    m_steps->setFocusPolicy(Qt::NoFocus);
    m_steps->setSelectionMode(QAbstractItemView::NoSelection);
    m_steps->setWordWrap(true);
    m_steps->setStyleSheet(QStringLiteral("QListWidget { background: #31445e; color: #c8d3e0;"
                                          " border: none; padding-top: 12px; }"
                                          " QListWidget::item { padding: 6px 8px; }"));
    outer->addWidget(m_steps);

    auto *right = new QWidget(this);
    right->setObjectName(QStringLiteral("pnlRight"));
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(10, 10, 10, 8);
    // The stretch factor 1 gives the work panel all spare height, leaving the button row at its
    // natural height at the bottom.
    m_work = new QWidget(right);
    m_work->setObjectName(QStringLiteral("pnlWork"));
    m_workLayout = new QGridLayout(m_work);
    m_workLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(m_work, 1);

    auto *bottom = new QWidget(right);
    bottom->setObjectName(QStringLiteral("pnlBottom"));
    m_buttons = new QHBoxLayout(bottom);
    m_buttons->setContentsMargins(0, 6, 0, 0);
    // The leading stretch pushes every button to the right edge; buttons that run pages add later
    // are appended after Cancel.
    m_buttons->addStretch(1);
    m_back = new QPushButton(QStringLiteral("Back"), bottom);
    m_back->setObjectName(QStringLiteral("btnBack"));
    m_next = new QPushButton(QStringLiteral("Next"), bottom);
    m_next->setObjectName(QStringLiteral("btnNext"));
    // As the default button, Next answers the Enter key.
    m_next->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), bottom);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    m_buttons->addWidget(m_back);
    m_buttons->addWidget(m_next);
    m_buttons->addWidget(m_cancel);
    rightLayout->addWidget(bottom);
    outer->addWidget(right, 1);

    // An unset OnBack or OnNext makes the click do nothing.
    connect(m_back, &QPushButton::clicked, this, [this] {
        if (OnBack)
            OnBack();
    });
    connect(m_next, &QPushButton::clicked, this, [this] {
        if (OnNext)
            OnNext();
    });
    // Cancel calls close() rather than reject(), so the CanClose check and OnClose apply to it as
    // well.
    connect(m_cancel, &QPushButton::clicked, this, &QWidget::close);
}

// Rebuilds the list from scratch; each item shows the step name and its comment on two lines, with
// the comment repeated as tooltip. Example: three steps and index 1 make the second item bold,
// white on blue, and set the caption to its name. An index outside the list still gets stored but
// highlights nothing and leaves the caption as it was.
void TWizardDlg::SetSteps(const TSteps &steps, int index) {
    m_stepIndex = index;
    m_steps->clear();
    for (int i = 0; i < steps.size(); ++i) {
        auto *item =
            new QListWidgetItem(steps[i].first + QLatin1Char('\n') + steps[i].second, m_steps);
        item->setToolTip(steps[i].second);
        QFont font = item->font();
        font.setBold(i == index);
        item->setFont(font);
        if (i == index) {
            item->setForeground(Qt::white);
            item->setBackground(QColor(0x4a, 0x6a, 0x94));
        }
    }
    if (index >= 0 && index < steps.size())
        setWindowTitle(steps[index].first);
}

// The flag lets CanClose be skipped for this single close; it is cleared straight afterwards so
// later user closes are asked again.
void TWizardDlg::ForceClose() {
    m_forced = true;
    close();
    m_forced = false;
}

// Ignoring the event keeps the page open and skips OnClose, so OnClose runs only for closes that
// actually happen.
void TWizardDlg::closeEvent(QCloseEvent *event) {
    if (!m_forced && !CanClose()) {
        event->ignore();
        return;
    }
    // QDialog's own handler would reject(), which closes again.
    QWidget::closeEvent(event);
    if (OnClose)
        OnClose();
}

// Escape reaches reject(); routing it to close() gives it the same CanClose check and OnClose call
// as the close box.
void TWizardDlg::reject() {
    close();
}

// The label and the read-only memo take rows 0 and 1 of the work grid, each spanning all columns
// (the -1 column span).
TSummaryDlg::TSummaryDlg(QWidget *parent) : TWizardDlg(parent) {
    auto *label = new QLabel(QStringLiteral("Summary"), WorkPanel());
    m_summary = new QPlainTextEdit(WorkPanel());
    m_summary->setObjectName(QStringLiteral("memSummary"));
    m_summary->setReadOnly(true);
    WorkLayout()->addWidget(label, 0, 0, 1, -1);
    WorkLayout()->addWidget(m_summary, 1, 0, 1, -1);
}

// Replaces the whole memo text each time, so calling it again after the session changed shows the
// new description.
void TSummaryDlg::Fill(TConvertSession &session) {
    m_summary->setPlainText(session.GetDescription());
}

TConvertDlg::TConvertDlg(QWidget *parent) : TWizardDlg(parent) {}

// Subclasses call this once in their own setup; until then the four run buttons are null, which
// SetRunning allows for. The new buttons are parented to the bottom panel and join the row after
// the hidden Next and Cancel. Stop and View start disabled because no run has happened yet.
void TConvertDlg::CreateRunButtons() {
    NextButton()->hide();
    CancelButton()->hide();
    auto add = [this](const char *name, const char *caption) {
        auto *button = new QPushButton(QString::fromLatin1(caption), BackButton()->parentWidget());
        button->setObjectName(QString::fromLatin1(name));
        ButtonRow()->addWidget(button);
        return button;
    };
    m_stop = add("btnStop", "Stop");
    m_stop->setEnabled(false);
    m_close = add("btnClose", "Close");
    m_close->setToolTip(QStringLiteral("Close wizard and see import results"));
    m_saveConfig = add("btnSaveConfig", "Save Session");
    m_view = add("btnView", "View");
    m_view->setEnabled(false);
    // Marking the stop request makes a close during the stop wait for the run to return (see
    // CanClose); Close is enabled at once, although the run still goes on.
    connect(m_stop, &QPushButton::clicked, this, [this] {
        m_stopRequested = true;
        if (OnStop)
            OnStop();
        m_close->setEnabled(true);
    });
    // Goes through close(), so while running CanClose refuses and at most records the wish to
    // close.
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_saveConfig, &QPushButton::clicked, this, [this] {
        if (OnSaveSession)
            OnSaveSession();
    });
    connect(m_view, &QPushButton::clicked, this, [this] {
        if (OnView)
            OnView();
    });
}

// Every change of state clears the stop request. The close-after-run flag is cleared only when a
// run starts, so when the run ends it still holds and the wizard can read CloseAfterRun to close.
// Back and the idle buttons are toggled against Stop; the null checks cover pages that never
// called CreateRunButtons.
void TConvertDlg::SetRunning(bool running) {
    m_running = running;
    m_stopRequested = false;
    if (running)
        m_closeAfterRun = false;
    BackButton()->setEnabled(!running);
    for (QPushButton *b : {m_close, m_saveConfig, m_view})
        if (b)
            b->setEnabled(!running);
    if (m_stop)
        m_stop->setEnabled(running);
}

// Idle pages defer to OnCloseQuery (true when unset). During a run a close is always refused: with
// a stop already requested it only records that the page should close afterwards; otherwise the
// user is asked, and Yes requests the stop and records the same wish, while No changes nothing.
bool TConvertDlg::CanClose() {
    if (m_running && m_stopRequested) {
        m_closeAfterRun = true;
        return false;
    }
    if (m_running) {
        // Nothing is freed under a running conversion: stop it, close once it returned.
        const auto answer = QMessageBox::question(
            this, windowTitle(), QStringLiteral("A conversion is running. Stop it and close?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer == QMessageBox::Yes) {
            m_closeAfterRun = true;
            m_stopRequested = true;
            if (OnStop)
                OnStop();
        }
        return false;
    }
    return !OnCloseQuery || OnCloseQuery();
}

} // namespace velmora
