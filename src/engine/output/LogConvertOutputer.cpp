/*
 * Sends status texts to the log through Output. Output is virtual, so subclasses such as the
 * console outputer also print these lines.
 */
#include "LogConvertOutputer.h"

#include "ProgressMonitor.h"
#include "engine/convert/ConvertStatus.h"

namespace velmora {

void TLogConvertOutputer::DoError() {
    if (Status())
        Output(Status()->LastError);
}

void TLogConvertOutputer::DoTerminate() {
    if (Status())
        Output(Status()->TerminateReason);
}

void TLogConvertOutputer::DoEnd() {
    const TConvertStatus *status = Status();
    if (!status)
        return;
    // Example: 1500 converted and 2 failed rows give "1500 records    Elapsed: <time>.  2 rows can
    // not convert.".
    QString line = QString::number(status->ConvertedRows) + QStringLiteral(" records") +
                   QStringLiteral("    Elapsed: ") + TimeTextMs(ItemElapsedMs());
    if (status->ErrorRows > 0)
        line += QStringLiteral(".  ") + QString::number(status->ErrorRows) +
                QStringLiteral(" rows can not convert.");
    // The descriptions are written only when both are set, and always before the count line.
    if (!status->SourceDescription.isEmpty() && !status->DestDescription.isEmpty()) {
        Output(status->SourceDescription);
        Output(status->DestDescription);
    }
    Output(line);
}

} // namespace velmora
