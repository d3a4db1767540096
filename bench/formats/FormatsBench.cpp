// Per-value cost of date detection, date conversion and number conversion.
#include "formats/dates/MsSqlDateFormatParser.h"
#include "formats/numbers/NumberFormatParser.h"

#include <benchmark/benchmark.h>

using namespace velmora;

namespace {

// The day is capped at 28, so every generated date is valid. For example, i = 5 gives "2005-06-06
// 05:05:35".
QStringList dateValues() {
    QStringList values;
    for (int i = 0; i < 1000; ++i)
        values << QStringLiteral("20%1-%2-%3 %4:%5:%6")
                      .arg(i % 100, 2, 10, QLatin1Char('0'))
                      .arg(i % 12 + 1, 2, 10, QLatin1Char('0'))
                      .arg(i % 28 + 1, 2, 10, QLatin1Char('0'))
                      .arg(i % 24, 2, 10, QLatin1Char('0'))
                      .arg(i % 60, 2, 10, QLatin1Char('0'))
                      .arg((i * 7) % 60, 2, 10, QLatin1Char('0'));
    return values;
}

// A spread of layouts from the start, middle and end of the detection order.
const QStringList kMixedDates{
    QStringLiteral("12/31/2020"),
    QStringLiteral("31/12/2020"),
    QStringLiteral("2020-12-31 10:20:30"),
    QStringLiteral("2020-12-31"),
    QStringLiteral("Thu, 31 Dec 2020 10:20:30 +0100"),
    QStringLiteral("2020-12-31T10:20:30.123Z"),
    QStringLiteral("31.12.2020 10:20:30"),
    QStringLiteral("43831.5"),
    QStringLiteral("not a date"),
};

// The layout is given, so this measures conversion alone; the index wraps after 1000 values, and
// the cost of reading the list stays in the timing.
void DateConvertKnownLayout(benchmark::State &state) {
    TMsSqlDateFormatParser parser{QLocale::c()};
    const QStringList values = dateValues();
    const QString format = QStringLiteral("yyyy-mm-dd hh24:mi:ss");
    qsizetype i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(parser.Convert(values[i], format));
        if (++i == values.size())
            i = 0;
    }
    // One item per iteration, so the reported rate is values per second.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(DateConvertKnownLayout);

// Detection only, with no conversion, over kMixedDates; the last entry times a value that matches
// no layout.
void DateDetectPerValue(benchmark::State &state) {
    TDateFormatDetector detector;
    qsizetype i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(detector.DetectIndex(kMixedDates[i]));
        if (++i == kMixedDates.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(DateDetectPerValue);

// Differs from DateConvertKnownLayout only in the format argument and uses the same 1000 values,
// so the gap between the two shows what that argument costs.
void DateConvertDetectPerRecord(benchmark::State &state) {
    TMsSqlDateFormatParser parser{QLocale::c()};
    const QStringList values = dateValues();
    const QString format = QStringLiteral("detect per record");
    qsizetype i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(parser.Convert(values[i], format));
        if (++i == values.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(DateConvertDetectPerRecord);

// Four inputs with and without grouping commas and a sign, converted one per iteration with "."
// passed to the parser.
void NumberConvert(benchmark::State &state) {
    TNumberFormatParser parser(QStringLiteral("."));
    const QStringList values{QStringLiteral("1,234.56"), QStringLiteral("42"),
                             QStringLiteral("-0.5"), QStringLiteral("9,876,000")};
    const QString target = QStringLiteral("DB");
    qsizetype i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(parser.Convert(values[i], nfNormal, target));
        if (++i == values.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(NumberConvert);

} // namespace

BENCHMARK_MAIN();
