// A progress monitor on widgets: a progress bar, a message label (counts and times), a
// percent label and a status label.
#pragma once

#include "engine/output/ProgressMonitor.h"

#include <QPointer>
#include <memory>

class QLabel;
class QProgressBar;

namespace velmora {

class TProgressBatchOutputer;

class TGUIProgressMonitor : public TProgressMonitor {
public:
    // The widgets are not owned (any may be absent). The status label's text turns blue, both
    // text labels show their text as tool tip too; Unit becomes "records"; then Reset.
    void Attach(QProgressBar *bar, QLabel *messageLabel, QLabel *percentLabel, QLabel *statusLabel);

    bool TotalUnknown() const { return m_totalUnknown; }
    qint64 Total() const { return m_total; }

    // -1: unknown total; the bar then grows with the count.
    void SetMax(qint64 n) override;
    // Acts on multiples of Step only: bar, percent and the counts-and-times message.
    void Progress(qint64 n) override;
    void Done(qint64 n) override;
    void Reset() override;
    void ShowStatus(const QString &text) override;
    void ShowMessage(const QString &text) override;
    void AppendMessage(const QString &text) override;

private:
    void Position(qint64 n);
    void ShowPercent(qint64 n);

    QPointer<QProgressBar> m_bar;
    QPointer<QLabel> m_messageLabel;
    QPointer<QLabel> m_percentLabel;
    QPointer<QLabel> m_statusLabel;
    static constexpr qint64 kRefreshMs = 100;
    bool m_totalUnknown = false;
    qint64 m_total = 0;
    qint64 m_lastShown = 0;
};

// A progress batch outputer on a widget monitor counting in unit ("tables", ...), step 1.
std::unique_ptr<TProgressBatchOutputer>
NewGUIProgressBatchOutputer(QProgressBar *bar, QLabel *messageLabel, const QString &unit,
                            QLabel *percentLabel, QLabel *statusLabel);

} // namespace velmora
