/*
 * Implements the progress step rule and the texts a progress monitor shows: durations as hh:mm:ss
 * with or without milliseconds, a rounded percentage, and the done/total line with elapsed and
 * estimated remaining time. None of the functions keeps state. The one shared value is
 * ProgressStepCap, which only the one-argument ProgressStep reads.
 */
#include "ProgressMonitor.h"


#include <cmath>

namespace velmora {

int ProgressStep(qint64 total, int cap) {
    if (cap <= 0)
        cap = 1000;
    qint64 step;
    // Example: total 12345 gives (12345 + 99) / 100 = 124 and keeps it. Total 500000 gives 5000,
    // which a cap of 1000 cuts to 1000.
    if (total < 100)
        step = 1;
    else if (total < 1000)
        step = 10;
    else if (total <= 9999)
        step = 100;
    else
        step = (total + 99) / 100;
    return int(std::min<qint64>(step, cap));
}

int ProgressStep(qint64 total) {
    return ProgressStep(total, ProgressStepCap);
}

namespace {

QString twoDigits(qint64 n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

QString TimeText(qint64 ms) {
    // Rounded as a whole, so 59.6 s reads 00:01:00 and never 00:00:60.
    const qint64 seconds = (std::max<qint64>(ms, 0) + 500) / 1000;
    return twoDigits(seconds / 3600) + QLatin1Char(':') + twoDigits(seconds / 60 % 60) +
           QLatin1Char(':') + twoDigits(seconds % 60);
}

// Truncates to the millisecond instead of rounding, so 59999 reads 00:00:59.999. A negative
// duration reads as zero.
QString TimeTextMs(qint64 ms) {
    ms = std::max<qint64>(ms, 0);
    const qint64 seconds = ms / 1000;
    return twoDigits(seconds / 3600) + QLatin1Char(':') + twoDigits(seconds / 60 % 60) +
           QLatin1Char(':') + twoDigits(seconds % 60) + QLatin1Char('.') +
           QStringLiteral("%1").arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

QString PercentText(qint64 n, qint64 total) {
    if (total <= 0)
        return QString();
    // Example: 1 of 3 gives 33.33, rounded to "33 %". An n above total gives more than 100.
    return QString::number(std::round(double(n) * 100.0 / double(total)), 'f', 0) +
           QStringLiteral(" %");
}

QString ProgressText(qint64 n, qint64 total, qint64 elapsedMs, const QString &unit) {
    const QString totalText =
        total > 0 ? QString::number(total) : QStringLiteral("> ") + QString::number(n);
    qint64 remaining = 0;
    // The estimate scales the elapsed time by the fraction done. Example: 250 of 1000 after 30000
    // ms gives 30000 / 0.25 - 30000 = 90000 ms, shown as 00:01:30.
    if (n > 0 && total > 0)
        remaining = qint64(double(elapsedMs) / (double(n) / double(total))) - elapsedMs;
    return QString::number(n) + QLatin1Char(' ') + unit + QStringLiteral(" / ") + totalText +
           QLatin1Char(' ') + unit + QStringLiteral("    Elapsed: ") + TimeText(elapsedMs) +
           QStringLiteral("    Remaining: ") + TimeText(remaining);
}

} // namespace velmora
