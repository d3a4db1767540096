/*
 * Tests the logging layer. Loggers fetched by name hand each message to their appenders, and each
 * appender filters by level. The file appender writes time-stamped CRLF lines and reopens the file
 * for each message. The memory appender trims to a length cap, and the error memory log decides
 * whether pending errors are reported. Appenders added in a test are removed before they go out of
 * scope.
 */
#include "base/Exception.h"
#include "base/log/FileLogAppender.h"
#include "base/log/Log.h"
#include "TestServers.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Reads a whole file as local 8-bit text, reporting a failed open.
QString readAll(const QString &path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromLocal8Bit(f.readAll());
}

// An appender that records what reaches it.
struct Capture : TLogAppender {
    // Receives the formatted "[level]\tmessage" text without a time stamp, as the expectation at
    // the end of the first test shows.
    QStringList texts;
    void Append(const QString &text) override { texts << text; }
};

} // namespace

TEST(Log, FileLineFormatAndLevelRouting) {
    const QString path = test::tempDir() + QStringLiteral("/cmd.log");
    TFileLogAppender info(path);
    info.SetInfoLevel();
    Capture errors;
    errors.SetErrorLevel();
    TLogger *logger = TLog::GetLogger(QStringLiteral("routing"));
    // The file takes info and above and the capture only errors, so "dbg" reaches neither while
    // level 7 reaches both.
    logger->AddAppender(&info);
    logger->AddAppender(&errors);

    logger->debug(QStringLiteral("dbg"));
    logger->info(QStringLiteral("an info"));
    logger->error(QStringLiteral("an error"));
    logger->log(7, QStringLiteral("odd level"));
    logger->RemoveAppender(&info);
    logger->RemoveAppender(&errors);

    const QStringList lines = readAll(path).split(QStringLiteral("\r\n"));
    // Each of the three lines ends in CRLF, so splitting leaves a fourth, empty piece.
    ASSERT_EQ(lines.size(), 4) << readAll(path).toStdString(); // 3 lines + empty after last CRLF
    static const QRegularExpression line(
        QStringLiteral(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3}\] \[(\w+)\]\t(.*)$)"));
    const auto m0 = line.match(lines[0]), m1 = line.match(lines[1]), m2 = line.match(lines[2]);
    ASSERT_TRUE(m0.hasMatch() && m1.hasMatch() && m2.hasMatch()) << lines.join('|').toStdString();
    EXPECT_EQ(m0.captured(1), "info");
    EXPECT_EQ(m0.captured(2), "an info");
    EXPECT_EQ(m1.captured(1), "error");
    EXPECT_EQ(m2.captured(1), "debug"); // level 7 carries the debug prefix
    EXPECT_EQ(m2.captured(2), "odd level");
    EXPECT_TRUE(lines[3].isEmpty());
    EXPECT_EQ(errors.texts, QStringList({"[error]\tan error", "[debug]\todd level"}));
}

TEST(Log, FileIsReopenedPerMessageAndFailuresRaise) {
    const QString path = test::tempDir() + QStringLiteral("/moved.log");
    TFileLogAppender appender(path);
    appender.Append(QStringLiteral("one"));
    ASSERT_TRUE(QFile::remove(path)); // deleted between messages: the next one recreates it
    appender.Append(QStringLiteral("two"));
    EXPECT_TRUE(readAll(path).endsWith(QStringLiteral("] two\r\n")));

    // An empty path makes appending a no-op.
    TFileLogAppender none{QString()};
    EXPECT_NO_THROW(none.Append(QStringLiteral("nothing")));

    TFileLogAppender bad(test::tempDir() + QStringLiteral("/no/such/dir/x.log"));
    // A folder that does not exist makes the open fail, which throws EInOutError.
    EXPECT_THROW(bad.Append(QStringLiteral("x")), EInOutError);
}

TEST(Log, LoggerNamesIgnoreCase) {
    EXPECT_EQ(TLog::GetLogger(QStringLiteral("cmdline")), TLog::GetLogger(QStringLiteral("CmdLine")));
    EXPECT_EQ(TLog::GlobalLogger(), TLog::GetLogger(QStringLiteral("GLOBAL")));
    EXPECT_NE(TLog::GlobalLogger(), TLog::GetLogger(QStringLiteral("cmdline")));
}

TEST(Log, MemoryAppenderTrimsOnEvery1001stAppend) {
    // 1024 is the cap in characters; 0 turns trimming off.
    TMemoryLogAppender capped(1024);
    TMemoryLogAppender uncapped(0);
    const QString msg(40, QLatin1Char('x'));
    for (int i = 0; i < 1000; ++i) {
        capped.Append(msg + QString::number(i));
        uncapped.Append(msg + QString::number(i));
    }
    // Between checks the text grows past the cap.
    const QString before = capped.Text();
    ASSERT_GT(before.size(), 1024);
    EXPECT_EQ(capped.AppendCount(), 1000);

    // The 1001st append trims: the counter resets to 0 and the text becomes "......" plus the last
    // 1018 characters of everything appended, 6 + 1018 = 1024.
    capped.Append(QStringLiteral("last"));
    uncapped.Append(QStringLiteral("last"));
    // Rebuilds the untrimmed text by adding the last entry, taken as the piece before the final
    // CRLF.
    const QString full = before + capped.Text().section(QStringLiteral("\r\n"), -2, -2) +
                         QStringLiteral("\r\n");
    EXPECT_EQ(capped.AppendCount(), 0);
    EXPECT_EQ(capped.Text().size(), 1024);
    EXPECT_EQ(capped.Text(), QStringLiteral("......") + full.right(1018));
    EXPECT_GT(uncapped.Text().size(), 40000); // MaxLength 0 never trims

    capped.Clear();
    EXPECT_TRUE(capped.Text().isEmpty());
    capped.Append(QStringLiteral("again"));
    EXPECT_EQ(capped.AppendCount(), 1); // the counter survives clearing
}

TEST(Log, PendingErrorsAreReportedOnlyWhereTheErrorLogExists) {
    QStringList shown;
    // Reported messages are collected instead of being shown.
    SetExceptionReporter([&](const QString &m) { shown << m; });
    // Unattended run: no error memory log, nothing to report.
    TLog::GlobalLogger()->error(QStringLiteral("lost"));
    ReportPendingErrors(QStringLiteral("Convert Has Exception."));
    EXPECT_TRUE(shown.isEmpty());

    // From here on, errors are remembered until they are reported.
    CreateErrorMemoryLog();
    ReportPendingErrors(QStringLiteral("Convert Has Exception."));
    EXPECT_TRUE(shown.isEmpty()); // nothing logged since it exists
    TLog::GlobalLogger()->info(QStringLiteral("info does not count"));
    EXPECT_FALSE(HasPendingErrors());
    TLog::GlobalLogger()->error(QStringLiteral("boom"));
    // One error was logged, so the caption is reported once and the pending state is cleared.
    ReportPendingErrors(QStringLiteral("Convert Has Exception."));
    EXPECT_EQ(shown, QStringList{"Convert Has Exception."});
    EXPECT_FALSE(HasPendingErrors());
    // The log and the reporter are reset so later tests start without them.
    FreeErrorMemoryLog();
    SetExceptionReporter(nullptr);
}
