/*
 * Passes conversion events to widgets. DoStart sets the monitor's clock, maximum and step from the
 * status. DoProgress forwards the converted count. DoEnd writes a summary line to the monitor and
 * the output view. Errors go out through Output. Every Do method does nothing when Status() is
 * null.
 */
#include "ProgressConvertOutputer.h"

#include "engine/convert/ConvertStatus.h"

#include <QPlainTextEdit>

namespace velmora {

TProgressConvertOutputer::TProgressConvertOutputer()
    : m_monitor(std::make_unique<TGUIProgressMonitor>()) {}

TProgressConvertOutputer::~TProgressConvertOutputer() = default;

void TProgressConvertOutputer::Attach(QProgressBar *bar, QLabel *messageLabel,
                                      QPlainTextEdit *outputView, QLabel *percentLabel,
                                      QLabel *statusLabel) {
    m_monitor->Attach(bar, messageLabel, percentLabel, statusLabel);
    // Held by QPointer, so once the view is deleted, lines go only to the base outputer.
    m_outputView = outputView;
}

void TProgressConvertOutputer::Output(const QString &text) {
    if (m_outputView)
        m_outputView->appendPlainText(text);
    // The base Output runs too, so each line also goes wherever the base class sends it.
    TConvertOutputer::Output(text);
}

void TProgressConvertOutputer::Clear() {
    if (m_outputView)
        m_outputView->clear();
    m_monitor->Reset();
}

void TProgressConvertOutputer::DoStart() {
    const TConvertStatus *status = Status();
    if (!status)
        return;
    // Set before Progress(0), so elapsed times count from this start.
    m_monitor->StartTime = TConvertStatus::TickCount();
    m_monitor->SetMax(status->TotalRows);
    m_monitor->SetStep(ProgressStep(status->TotalRows));
    // 0 is a multiple of every step, so the first display happens at once.
    m_monitor->Progress(0);
}

void TProgressConvertOutputer::DoProgress() {
    if (Status())
        m_monitor->Progress(Status()->ConvertedRows);
}

void TProgressConvertOutputer::DoError() {
    if (Status())
        Output(Status()->LastError);
}

void TProgressConvertOutputer::DoEnd() {
    const TConvertStatus *status = Status();
    if (!status)
        return;
    // SetMax runs again so Done uses the total as it stands at the end.
    m_monitor->SetMax(status->TotalRows);
    m_monitor->Done(status->ConvertedRows);
    // E.g. "1200 records,    Elapsed: ..." with the Unit Attach gave, unless changed since.
    QString line = QString::number(status->ConvertedRows) + QLatin1Char(' ') + m_monitor->Unit +
                   QStringLiteral(",    Elapsed: ") + TimeTextMs(ItemElapsedMs());
    // Descriptions are added only when both are present.
    if (!status->SourceDescription.isEmpty() && !status->DestDescription.isEmpty())
        line += QStringLiteral(".    ") + status->SourceDescription + QStringLiteral(",    ") +
                status->DestDescription;
    line += QStringLiteral(".    ");
    if (status->ErrorRows > 0)
        line += QString::number(status->ErrorRows) + QStringLiteral(" rows can not convert.");
    m_monitor->ShowMessage(line);
    Output(line);
    // The status shows the error note followed by the stop reason; when both are empty, the status
    // label keeps its text.
    QString note =
        status->LastError.isEmpty() ? QString() : QStringLiteral("Error, please see log.    ");
    note += status->TerminateReason;
    if (!note.isEmpty())
        m_monitor->ShowStatus(note);
}

} // namespace velmora
