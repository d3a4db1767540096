// The run log and console outputers, the progress step rule and texts, the progress batch
// outputer.
#include "TestServers.h"

#include "base/Exception.h"
#include "engine/convert/ConvertStatus.h"
#include "engine/output/ConsoleConvertOutputer.h"
#include "engine/output/LogConvertOutputer.h"
#include "engine/output/ProgressBatchOutputer.h"
#include "engine/output/ProgressMonitor.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Reads the whole log, requires it to end with CRLF, splits it on CRLF with empty pieces dropped,
// and keeps only the text after the bracketed timestamp. A line that does not match still appends
// an empty capture, so the list keeps one entry per line and the failure prints the bad line.
QStringList logTexts(const QString &fileName) {
    QFile file(fileName);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QString all = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(all.endsWith(QStringLiteral("\r\n")));
    // Each separator inside the time part is matched by '.', which accepts any character, so both
    // the ':' before the milliseconds in the line written by the first test and a '.' pass.
    static const QRegularExpression line(
        QStringLiteral(R"(^\[\d{4}-\d\d-\d\d \d\d.\d\d.\d\d.\d{3}\] (.*)$)"));
    QStringList texts;
    for (const QString &l : all.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = line.match(l);
        EXPECT_TRUE(m.hasMatch()) << l.toStdString();
        texts.append(m.captured(1));
    }
    return texts;
}

// An item of 1000 rows with 3 rejected, run through the status events.
void runItem(TConvertStatus &status, bool withDescriptions) {
    status.TotalRows = 1000;
    if (withDescriptions) {
        status.SourceDescription = QStringLiteral("From Table: shop.orders");
        status.DestDescription = QStringLiteral("To Table: dbo.orders");
    }
    status.StartRun();
    // Each field is set before its event fires, because the fired event hands this status to the
    // hooked outputer and the outputer reads the texts and counts from it at that moment.
    status.ErrorRows = 3;
    status.LastError = QStringLiteral("Write Data Error, at:  Row 7");
    TConvertStatus::Fire(status.OnError, status);
    status.TerminateReason = QStringLiteral("Maxinum error count (2) exceeded. ");
    TConvertStatus::Fire(status.OnTerminate, status);
    status.ConvertedRows = 997;
    TConvertStatus::Fire(status.OnProgress, status);
    status.EndRun();
}

} // namespace

// One line is written to the log first, so texts[0] shows that the outputer appends to an existing
// log rather than replacing it. The six expected lines are that line, the error, the stop reason,
// both descriptions and the end line. The progress event adds no line between them.
TEST(LogConvertOutputer, WritesErrorsStopReasonDescriptionsAndEndLine) {
    const QString log = test::tempDir() + QStringLiteral("/run.log");
    {
        QFile old(log);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("[2020-01-01 00:00:00:000] earlier run\r\n");
    }
    TConvertStatus status;
    TLogConvertOutputer outputer;
    outputer.SetLogFile(log);
    outputer.SetStatus(&status);
    outputer.HookEvents();
    runItem(status, true);

    const QStringList texts = logTexts(log);
    ASSERT_EQ(texts.size(), 6);
    EXPECT_EQ(texts[0], "earlier run");
    EXPECT_EQ(texts[1], "Write Data Error, at:  Row 7");
    EXPECT_EQ(texts[2], "Maxinum error count (2) exceeded. ");
    EXPECT_EQ(texts[3], "From Table: shop.orders");
    EXPECT_EQ(texts[4], "To Table: dbo.orders");
    EXPECT_TRUE(
        QRegularExpression(
            QStringLiteral(
                R"(^997 records    Elapsed: \d\d:\d\d:\d\d\.\d{3}\.  3 rows can not convert\.$)"))
            .match(texts[5])
            .hasMatch())
        << texts[5].toStdString();

    // Without both descriptions and errors only the end line is added.
    TConvertStatus second;
    // The same outputer is pointed at a new status and hooked again. Its log file is unchanged, so
    // the new lines come after the six lines already there and the count becomes 7.
    outputer.SetStatus(&second);
    outputer.HookEvents();
    second.SourceDescription = QStringLiteral("only one");
    second.StartRun();
    second.ConvertedRows = 5;
    second.EndRun();
    const QStringList more = logTexts(log);
    ASSERT_EQ(more.size(), 7);
    // Five rows are done within a moment, so the elapsed time still starts with zero hours and
    // minutes. ErrorRows stays 0, so the end line has no rejected-rows sentence.
    EXPECT_TRUE(more[6].startsWith(QStringLiteral("5 records    Elapsed: 00:00:")));
    EXPECT_FALSE(more[6].contains(QStringLiteral("can not convert")));
}

// With no log file set, Output does nothing. With the log file set to a folder, the file cannot be
// opened for writing and Output throws EInOutError.
TEST(LogConvertOutputer, NoLogFileWritesNothingAndAnUnwritableOneThrows) {
    TOutputer quiet;
    EXPECT_NO_THROW(quiet.Output(QStringLiteral("nowhere")));

    TOutputer broken;
    broken.SetLogFile(test::tempDir()); // a folder
    EXPECT_THROW(broken.Output(QStringLiteral("x")), EInOutError);
}

// The expected steps give this rule. Under 100 rows, every row is a step. From 100 to 999 the step
// is 10, and from 1000 to 10000 it is 100. Above that the step is the total divided by 100,
// rounded up: 10001 gives 101 and 50000 gives 500. The cap then limits the step: a cap of 64 cuts
// 500 to 64, and a cap of 0 gives the same 1000 as a cap of 1000 for 5000000 rows.
TEST(ProgressTexts, StepRuleAndTimeTexts) {
    const struct {
        qint64 total;
        int cap;
        int step;
    } steps[] = {{-1, 1000, 1},      {0, 1000, 1},       {99, 1000, 1},      {100, 1000, 10},
                 {250, 1000, 10},    {999, 1000, 10},    {1000, 1000, 100},  {9999, 1000, 100},
                 {10000, 1000, 100}, {10001, 1000, 101}, {50000, 1000, 500}, {5000000, 1000, 1000},
                 {5000000, 0, 1000}, {50000, 64, 64}};
    for (const auto &c : steps)
        EXPECT_EQ(ProgressStep(c.total, c.cap), c.step) << c.total << " cap " << c.cap;

    // TimeText rounds to the nearest second, with halves going up: 499 ms gives 0 s, 1500 ms gives
    // 2 s and 59600 ms gives 1 minute. TimeTextMs keeps the exact milliseconds. Hours are not
    // wrapped at 24 and widen past two digits, so 100 hours gives "100:00:00".
    const struct {
        qint64 ms;
        const char *plain;
        const char *withMs;
    } times[] = {
        {0, "00:00:00", "00:00:00.000"},       {499, "00:00:00", "00:00:00.499"},
        {1500, "00:00:02", "00:00:01.500"},    {59600, "00:01:00", "00:00:59.600"},
        {3723456, "01:02:03", "01:02:03.456"}, {100 * 3600000LL, "100:00:00", "100:00:00.000"}};
    for (const auto &c : times) {
        EXPECT_EQ(TimeText(c.ms), c.plain) << c.ms;
        EXPECT_EQ(TimeTextMs(c.ms), c.withMs) << c.ms;
    }
}

// Remaining time scales the elapsed time by the rows still to do: 250 of 1000 rows in 10000 ms
// gives 10000 × 750 / 250 = 30000 ms, shown as 30 s. An unknown total (-1) shows "> done" with 0
// remaining, and 0 rows done also gives 0 remaining. PercentText rounds, so 997 of 1000 shows 100
// %, and an unknown total gives an empty text.
TEST(ProgressTexts, KnownAndUnknownTotals) {
    EXPECT_EQ(ProgressText(250, 1000, 10000, QStringLiteral("records")),
              "250 records / 1000 records    Elapsed: 00:00:10    Remaining: 00:00:30");
    EXPECT_EQ(ProgressText(42, -1, 5000, QStringLiteral("records")),
              "42 records / > 42 records    Elapsed: 00:00:05    Remaining: 00:00:00");
    EXPECT_EQ(ProgressText(0, 1000, 800, QStringLiteral("items")),
              "0 items / 1000 items    Elapsed: 00:00:01    Remaining: 00:00:00");
    EXPECT_EQ(PercentText(1, 3), "33 %");
    EXPECT_EQ(PercentText(997, 1000), "100 %");
    EXPECT_EQ(PercentText(5, -1), "");
}

namespace {

// Each monitor hook is turned into one text line in calls, so a test can check which hooks ran and
// in what order. Step() and Unit are read from the TProgressMonitor base.
class RecordingMonitor : public TProgressMonitor {
public:
    QStringList calls;
    void SetMax(qint64 n) override { calls << QStringLiteral("max %1").arg(n); }
    void Progress(qint64 n) override { calls << QStringLiteral("progress %1").arg(n); }
    void Done(qint64 n) override { calls << QStringLiteral("done %1").arg(n); }
    void Reset() override { calls << QStringLiteral("reset"); }
    void ShowStatus(const QString &t) override { calls << QStringLiteral("status ") + t; }
    void ShowMessage(const QString &t) override { calls << QStringLiteral("message ") + t; }
    void AppendMessage(const QString &t) override { calls << QStringLiteral("append ") + t; }
};

} // namespace

// Ten items are run, two of them marked Failed, so Done counts the eight that did not fail.
// StartBatch leads with a reset and SetItemCount follows with the maximum. The total records
// become an appended message, and the note becomes the status, in that order at the end.
TEST(ProgressBatchOutputer, CountsItemsThatDidNotFail) {
    auto owned = std::make_unique<RecordingMonitor>();
    RecordingMonitor &monitor = *owned;
    TProgressBatchOutputer outputer(std::move(owned));
    outputer.StartBatch();
    outputer.SetItemCount(10);
    for (int i = 0; i < 10; ++i) {
        outputer.SetSourceItem(QStringLiteral("t%1").arg(i));
        outputer.SetDestItem(QStringLiteral("dbo.t%1").arg(i));
        outputer.SetItemStatus(i == 3 || i == 7 ? QStringLiteral("Failed")
                                                : QStringLiteral("Success"));
        outputer.SetConvertedCount(100);
    }
    outputer.SetTotalRecords(800);
    outputer.ShowNote(QStringLiteral("Stopped"));

    EXPECT_EQ(outputer.Done(), 8);
    EXPECT_EQ(outputer.ItemCount(), 10);
    EXPECT_EQ(monitor.calls.first(), "reset");
    EXPECT_EQ(monitor.calls[1], "max 10");
    EXPECT_EQ(monitor.calls.filter(QStringLiteral("progress")).last(), "progress 8");
    EXPECT_EQ(monitor.calls.mid(monitor.calls.size() - 2),
              (QStringList{"append Total Records: 800", "status Stopped"}));

    // A source without a destination yet moves nothing; a long run gets a coarser step.
    const qsizetype before = monitor.calls.size();
    outputer.SetSourceItem(QStringLiteral("t10"));
    outputer.SetItemStatus(QStringLiteral("Success"));
    EXPECT_EQ(monitor.calls.size(), before);
    // 2501 items gives a step of 26, which is 2501 / 100 rounded up by the step rule. After
    // SetUnit the step is 1 and the monitor carries the new unit.
    outputer.SetItemCount(2501);
    EXPECT_EQ(monitor.Step(), 26);
    outputer.SetUnit(QStringLiteral("tables"));
    EXPECT_EQ(monitor.Step(), 1);
    EXPECT_EQ(monitor.Unit, "tables");
}

// The console outputer sends every printed line to the sink lambda instead of the console, so the
// test can read them back.
TEST(ConsoleConvertOutputer, PrintsLinesAndThrottledProgress) {
    const QString log = test::tempDir() + QStringLiteral("/console.log");
    QStringList printed;
    TConvertStatus status;
    TConsoleConvertOutputer outputer;
    outputer.SetSink([&](const QString &line) { printed << line; });
    outputer.SetLogFile(log);
    outputer.SetStatus(&status);
    outputer.HookEvents();

    // Every update within the interval is held back; the end still shows where the item got.
    outputer.SetProgressInterval(3600 * 1000);
    // With an hour-long interval, the one progress event of runItem is held back. The end still
    // prints a progress line: 997 of 1000 rounds to 100 %. That line comes before the end line.
    runItem(status, false);
    ASSERT_EQ(printed.size(), 4);
    EXPECT_EQ(printed[0], "Write Data Error, at:  Row 7");
    EXPECT_EQ(printed[1], "Maxinum error count (2) exceeded. ");
    EXPECT_TRUE(
        printed[2].startsWith(QStringLiteral("997 records / 1000 records (100 %)    Elapsed: ")))
        << printed[2].toStdString();
    EXPECT_TRUE(printed[3].startsWith(QStringLiteral("997 records    Elapsed: ")));
    // The log holds the output lines, not the progress lines.
    const QStringList logged = logTexts(log);
    // The log gets the error, the stop reason and the end line, but not the progress line printed
    // between them.
    EXPECT_EQ(logged, (QStringList{printed[0], printed[1], printed[3]}));

    printed.clear();
    // An interval of 0 lets every progress event through, so three events print three lines, and
    // the unknown total shows as "> n".
    outputer.SetProgressInterval(0);
    status.TotalRows = -1;
    status.StartRun();
    for (int n = 1; n <= 3; ++n) {
        status.ConvertedRows = n;
        TConvertStatus::Fire(status.OnProgress, status);
    }
    ASSERT_EQ(printed.size(), 3);
    EXPECT_TRUE(printed[2].startsWith(QStringLiteral("3 records / > 3 records    Elapsed: ")));
}
