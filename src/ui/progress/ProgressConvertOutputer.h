// The outputer of the execute dialogs: lines in the dialog's output box (and the run log),
// the item's progress on a widget monitor.
#pragma once

#include "GUIProgressMonitor.h"
#include "engine/output/ConvertOutputer.h"

#include <QPointer>
#include <memory>

class QPlainTextEdit;

namespace velmora {

class TProgressConvertOutputer : public TConvertOutputer {
public:
    TProgressConvertOutputer();
    ~TProgressConvertOutputer() override;

    TGUIProgressMonitor &Monitor() { return *m_monitor; }
    // The widgets are not owned; outputView may be absent.
    void Attach(QProgressBar *bar, QLabel *messageLabel, QPlainTextEdit *outputView,
                QLabel *percentLabel, QLabel *statusLabel);

    void Output(const QString &text) override;
    void Clear() override;
    void DoStart() override;
    void DoProgress() override;
    void DoError() override;
    // "<n> <unit>,    Elapsed: hh:mm:ss.zzz" with the descriptions and the rejected rows, on
    // the monitor and as an output line; errors and the stop reason as the status.
    void DoEnd() override;

private:
    std::unique_ptr<TGUIProgressMonitor> m_monitor;
    QPointer<QPlainTextEdit> m_outputView;
};

} // namespace velmora
