/*
 * Drives a progress bar and three labels from row counts. SetMax sets the bar range; with -1 it
 * marks the total unknown, and Position then stretches the bar one past each count. Progress
 * limits screen updates with Step and a 100 ms clock, then moves the bar, percent and message.
 * Done sets the final position. Widgets are held by QPointer, so each method skips a widget that
 * is absent or deleted.
 */
#include "GUIProgressMonitor.h"

#include "engine/convert/ConvertStatus.h"
#include "engine/output/ProgressBatchOutputer.h"

#include <QLabel>
#include <QProgressBar>
#include <limits>

namespace velmora {

namespace {

// Clamps a 64-bit count into the bar's int range; e.g. -5 gives 0 and 3,000,000,000 gives
// 2147483647.
int barValue(qint64 n) {
    return int(std::clamp<qint64>(n, 0, std::numeric_limits<int>::max()));
}

} // namespace

void TGUIProgressMonitor::Attach(QProgressBar *bar, QLabel *messageLabel, QLabel *percentLabel,
                                 QLabel *statusLabel) {
    m_bar = bar;
    m_messageLabel = messageLabel;
    m_percentLabel = percentLabel;
    m_statusLabel = statusLabel;
    if (m_statusLabel) {
        QPalette palette = m_statusLabel->palette();
        palette.setColor(QPalette::WindowText, Qt::blue);
        m_statusLabel->setPalette(palette);
    }
    Unit = QStringLiteral("records");
    Reset();
}

void TGUIProgressMonitor::SetMax(qint64 n) {
    m_totalUnknown = n == -1;
    if (m_bar) {
        m_bar->setMinimum(0);
        // Minimum and maximum both 0 make Qt show a busy bar until Position sets a maximum.
        m_bar->setMaximum(m_totalUnknown ? 0 : barValue(n));
    }
    m_total = n;
}

void TGUIProgressMonitor::Position(qint64 n) {
    if (!m_bar)
        return;
    if (m_totalUnknown)
        m_bar->setMaximum(barValue(n + 1));
    // Clamped because QProgressBar ignores values outside its range. A count past a known total
    // still shows a full bar.
    m_bar->setValue(std::clamp(barValue(n), 0, m_bar->maximum()));
    // Paints now rather than on the next event-loop pass.
    m_bar->repaint();
}

void TGUIProgressMonitor::ShowPercent(qint64 n) {
    // Only with a positive total; an unknown (-1) or zero total leaves the label unchanged.
    if (m_total > 0 && m_percentLabel)
        m_percentLabel->setText(PercentText(n, m_total));
}

void TGUIProgressMonitor::Progress(qint64 n) {
    // Every Step rows, and at least every 100 ms on a slow run (the clock is read once in 64
    // rows, so the per-row cost stays a test of n).
    qint64 now = 0;
    // With Step 1000: n=3000 shows at once. n=3072 (a multiple of 64) shows only if 100 ms passed
    // since the last display. n=3001 returns without reading the clock.
    if (n % Step() != 0) {
        if ((n & 63) != 0)
            return;
        now = TConvertStatus::TickCount();
        if (now - m_lastShown < kRefreshMs)
            return;
    } else {
        now = TConvertStatus::TickCount();
    }
    // Updated on every display, so the 100 ms counts from the last display of either kind.
    m_lastShown = now;
    Position(n);
    ShowPercent(n);
    // Elapsed time is measured from StartTime, which the caller sets.
    ShowMessage(ProgressText(n, m_total, now - StartTime, Unit));
}

void TGUIProgressMonitor::Done(qint64 n) {
    Position(n);
    if (m_totalUnknown && m_bar)
        m_bar->setMaximum(barValue(n));
    ShowPercent(n);
}

void TGUIProgressMonitor::Reset() {
    if (m_bar)
        m_bar->setValue(0);
    for (QLabel *label : {m_messageLabel.data(), m_percentLabel.data(), m_statusLabel.data()})
        if (label) {
            label->clear();
            // Tool tips are cleared too, so no text from an earlier run lingers.
            label->setToolTip(QString());
        }
}

void TGUIProgressMonitor::ShowStatus(const QString &text) {
    if (!m_statusLabel)
        return;
    m_statusLabel->setText(text);
    m_statusLabel->setToolTip(text);
}

void TGUIProgressMonitor::ShowMessage(const QString &text) {
    if (!m_messageLabel)
        return;
    m_messageLabel->setText(text);
    m_messageLabel->setToolTip(text);
}

void TGUIProgressMonitor::AppendMessage(const QString &text) {
    // Joined with four spaces. Without a message label, ShowMessage does nothing.
    ShowMessage((m_messageLabel ? m_messageLabel->text() : QString()) + QStringLiteral("    ") +
                text);
}

std::unique_ptr<TProgressBatchOutputer>
NewGUIProgressBatchOutputer(QProgressBar *bar, QLabel *messageLabel, const QString &unit,
                            QLabel *percentLabel, QLabel *statusLabel) {
    auto monitor = std::make_unique<TGUIProgressMonitor>();
    monitor->Attach(bar, messageLabel, percentLabel, statusLabel);
    // The outputer takes ownership of the monitor; the caller keeps only the outputer.
    auto outputer = std::make_unique<TProgressBatchOutputer>(std::move(monitor));
    outputer->SetUnit(unit);
    return outputer;
}

} // namespace velmora
