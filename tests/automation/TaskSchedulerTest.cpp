// Scheduled tasks in a crontab: busybox's crontab with a private spool keeps the lines this
// program did not write byte for byte, refuses values that would break an entry, and a failing
// crontab program changes nothing and says why. The entry's command, run by /bin/sh, passes the
// arguments as "Run now" does.
#include "automation/TaskScheduler.h"
#include "AutomationTestSupport.h"
#include "TestServers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

// Creates the spool directory before returning, then returns the program and arguments the
// scheduler runs for every crontab read and write. Each test passes its own spool path, so tests
// never share one crontab.
QStringList busyboxCrontab(const QString &spool) {
    QDir().mkpath(spool);
    return {"busybox", "crontab", "-c", spool};
}

// Builds the baseline task the tests change one field at a time. The Start of 03:30 becomes the
// "30 3" minute and hour fields checked below, and Creator is the current user.
TScheduledTask dailyTask(const QString &name, const QString &application) {
    TScheduledTask task;
    task.Name = name;
    task.Application = application;
    task.Parameters = "session=/s/a.uld";
    task.Comment = "nightly load";
    task.Creator = CurrentUserName();
    task.Trigger.Kind = TTriggerKind::Daily;
    task.Trigger.Start = QDateTime(QDate(2026, 1, 2), QTime(3, 30));
    return task;
}

} // namespace

TEST(CronTasks, SaveReplaceDeleteKeepOtherLinesByteForByte) {
    TCronTaskScheduler cron(busyboxCrontab(tempDir() + "/spool-keep"));
    // The foreign text has a CRLF ending, a % sign, a double space and a trailing blank line, and
    // a rewrite could change any of these. The exact startsWith and final equality checks show
    // they pass through untouched.
    const QByteArray foreign = "MAILTO=\"ops@example\"\r\n# keep 100% of this\n"
                               "*/5 * * * * echo 'a b'  >/dev/null\n\n";
    cron.WriteCrontab(foreign);

    TScheduledTask first = dailyTask("nightly", "/opt/run me.sh");
    TScheduledTask second = dailyTask("weekly \"it's\"", "/opt/other.sh");
    second.Trigger.Kind = TTriggerKind::Weekly;
    // Bit 0 is Monday, so 0b0010001 sets bits 0 and 4, Monday and Friday. These become the cron
    // weekday field "1,5" checked below.
    second.Trigger.WeekDays = 0b0010001; // Monday, Friday
    second.Enabled = false;
    cron.Save(first);
    cron.Save(second);
    QList<TScheduledTask> tasks = cron.Tasks();
    ASSERT_EQ(tasks.size(), 2);
    // LastRun is copied into the read-back task before the whole-struct comparison, so the test
    // does not depend on what Tasks() reports for it.
    tasks[1].LastRun = second.LastRun;
    EXPECT_EQ(tasks[0].Name, first.Name);
    EXPECT_EQ(tasks[0].Application, first.Application);
    EXPECT_EQ(tasks[0].Trigger, first.Trigger);
    // The second task has both quote kinds in its name and is disabled. Full equality shows that
    // the quoting, the weekly days and Enabled all survive the crontab round trip.
    EXPECT_EQ(tasks[1], second);
    // The scheduler's entries follow the existing content, and the existing lines stay at the
    // start unchanged.
    EXPECT_TRUE(cron.ReadCrontab().startsWith(foreign));
    // A disabled task's entry is a comment.
    EXPECT_FALSE(cron.ReadCrontab().contains("\n30 3 * * 1,5 "));
    EXPECT_TRUE(cron.ReadCrontab().contains("\n# 30 3 * * 1,5 "));

    // Saving under an existing name replaces the task.
    first.Parameters = "session=/s/b.uld";
    // The replaced task now reads back at index 1, after `second`, even though "nightly" sorts
    // before "weekly". A replacement therefore removes the old entry and adds the new one after
    // the others.
    cron.Save(first);
    tasks = cron.Tasks();
    ASSERT_EQ(tasks.size(), 2);
    EXPECT_EQ(tasks[1].Parameters, "session=/s/b.uld");

    cron.Delete(second.Name);
    cron.Delete(first.Name);
    // After both deletes the crontab equals the foreign bytes exactly, so no separator or extra
    // newline is left behind.
    EXPECT_EQ(cron.ReadCrontab(), foreign);
    // Deleting a name that is no longer present throws; it is not silently ignored.
    EXPECT_THROW(cron.Delete(first.Name), ETaskSchedulerError);
}

TEST(CronTasks, ValuesThatWouldSplitAnEntryAreRefused) {
    TCronTaskScheduler cron(busyboxCrontab(tempDir() + "/spool-refuse"));
    cron.Save(dailyTask("ok", "/opt/ok.sh"));
    const QByteArray before = cron.ReadCrontab();
    // Each breaker changes one field of an otherwise valid task. They add a newline in the name, a
    // % in the parameters (cron gives % in a command a special meaning), a carriage return in the
    // working directory, a comment whose newline would begin another entry, and an empty
    // application.
    const std::function<void(TScheduledTask &)> breakers[] = {
        [](TScheduledTask &t) { t.Name = "a\nb"; },
        [](TScheduledTask &t) { t.Parameters = "size=100%"; },
        [](TScheduledTask &t) { t.WorkingDirectory = "/tmp\r"; },
        [](TScheduledTask &t) { t.Comment = "x\n* * * * * rm -rf ~"; },
        [](TScheduledTask &t) { t.Application = ""; },
    };
    for (const auto &breakTask : breakers) {
        TScheduledTask task = dailyTask("bad", "/opt/bad.sh");
        breakTask(task);
        EXPECT_THROW(cron.Save(task), ETaskSchedulerError);
    }
    // Every refusal happens before anything is written: the crontab still holds exactly what the
    // first valid save left.
    EXPECT_EQ(cron.ReadCrontab(), before);
}

TEST(CronTasks, AFailingCrontabProgramChangesNothingAndSaysWhy) {
    const QString dir = tempDir();
    const QString wrote = dir + "/wrote";
    // The first script fails on "-l" with a stderr message and touches `wrote` on any other call.
    // The second lists nothing, drains stdin, then exits with status 3. Expected texts show that
    // the error carries stderr in one case and the exit status in the other.
    struct Case {
        QString name, body, expected;
    } cases[] = {
        {"list-fails.sh",
         "if [ \"$1\" = -l ]; then echo 'crontab: permission denied' >&2; exit 1; fi\n"
         "touch '" +
             wrote + "'",
         "permission denied"},
        {"write-fails.sh",
         "if [ \"$1\" = -l ]; then exit 0; fi\ncat >/dev/null; echo 'disk full' >&2; exit 3",
         "exit status 3"},
    };
    for (const Case &c : cases) {
        // The scheduler runs the script path alone, so the script's first argument is whatever the
        // scheduler adds for listing or writing.
        TCronTaskScheduler cron({writeScript(dir + "/" + c.name, c.body)});
        try {
            cron.Save(dailyTask("t", "/opt/t.sh"));
            ADD_FAILURE() << "no error from " << c.name.toStdString();
        } catch (const ETaskSchedulerError &e) {
            EXPECT_TRUE(e.message().contains(c.expected)) << e.message().toStdString();
        }
    }
    // Save reads the crontab before writing and stops when the read fails, so the first script
    // never gets the call that would create `wrote`.
    EXPECT_FALSE(QFile::exists(wrote)) << "written although the crontab could not be read";
}

TEST(CronTasks, TheEntryAndRunNowPassTheSameArguments) {
    const QString out = tempDir() + "/cron-args.txt";
    TScheduledTask task = dailyTask("args", argumentRecorder(tempDir(), out));
    // The parameters mix a double-quoted phrase, a variable, a leading semicolon and backticks.
    // The expected list shows five literal words: quotes only group, and nothing is expanded or
    // run.
    task.Parameters = "\"a b\" $HOME ;touch pwned `id`";
    task.WorkingDirectory = tempDir();
    const QStringList expected = {"a b", "$HOME", ";touch", "pwned", "`id`"};

    // The entry's command as crond hands it to the shell (after the five time fields).
    const QList<QByteArray> lines = TCronTaskScheduler::TaskLines(task).split('\n');
    ASSERT_GE(lines.size(), 2);
    // For "30 3 * * * cmd args", section(' ', 5) drops the five time fields and keeps everything
    // from the command on. That text is what the shell receives.
    const QString command = QString::fromUtf8(lines[1]).section(' ', 5);
    QProcess sh;
    sh.start("/bin/sh", {"-c", command});
    ASSERT_TRUE(sh.waitForFinished(10000));
    EXPECT_EQ(readLines(out), expected) << command.toStdString();

    QFile::remove(out);
    TCronTaskScheduler cron(busyboxCrontab(tempDir() + "/spool-run"));
    cron.RunNow(task);
    // RunNow may return before the program finishes, so the test polls up to 100 × 50 ms = 5 s
    // until all five arguments are recorded.
    for (int i = 0; i < 100 && readLines(out).size() < expected.size(); ++i)
        QThread::msleep(50);
    EXPECT_EQ(readLines(out), expected);
    // No "pwned" file in the working directory shows that ";touch pwned" reached the program as
    // arguments and was not run.
    EXPECT_FALSE(QFile::exists(tempDir() + "/pwned"));
}

TEST(CronTasks, NextRunTimeAndStatus) {
    const QDateTime now(QDate(2026, 12, 13), QTime(12, 0)); // a Sunday
    auto trigger = [](TTriggerKind kind, QDateTime start) {
        TTaskTrigger t;
        t.Kind = kind;
        t.Start = start;
        return t;
    };
    struct Case {
        TTaskTrigger trigger;
        QDateTime next;
    } cases[] = {
        {trigger(TTriggerKind::OneTime, QDateTime(QDate(2026, 12, 13), QTime(12, 1))),
         QDateTime(QDate(2026, 12, 13), QTime(12, 1))},
        {trigger(TTriggerKind::OneTime, QDateTime(QDate(2026, 12, 13), QTime(11, 0))), {}},
        {trigger(TTriggerKind::Daily, QDateTime(QDate(2026, 1, 1), QTime(9, 0))),
         QDateTime(QDate(2026, 12, 14), QTime(9, 0))},
        {trigger(TTriggerKind::Daily, QDateTime(QDate(2027, 3, 5), QTime(9, 0))),
         QDateTime(QDate(2027, 3, 5), QTime(9, 0))},
        {trigger(TTriggerKind::AtStartup, now), {}},
    };
    // Traced at noon on Sunday: a one-time run a minute ahead comes back as given, and one an hour
    // past yields null. A daily 09:00 start from January yields tomorrow 09:00, because today's
    // has passed. A future daily start yields the start itself, and AtStartup has no clock time,
    // so it yields null.
    for (const Case &c : cases)
        EXPECT_EQ(NextRunTime(c.trigger, now), c.next) << TriggerString(c.trigger).toStdString();

    TTaskTrigger weekly = trigger(TTriggerKind::Weekly, QDateTime(QDate(2026, 1, 1), QTime(8, 0)));
    weekly.WeekDays = 1 << 2; // Wednesday
    // From Sunday 13 December the next Wednesday is the 16th, at the start's 08:00.
    EXPECT_EQ(NextRunTime(weekly, now), QDateTime(QDate(2026, 12, 16), QTime(8, 0)));
    TTaskTrigger monthly =
        trigger(TTriggerKind::Monthly, QDateTime(QDate(2026, 1, 1), QTime(8, 0)));
    monthly.MonthDays = {31};
    // Bit 1 is February, so bit 0 is January. February has no 31st and 31 March 2026 has passed,
    // so the next run is 31 March 2027.
    monthly.Months = 1 << 1 | 1 << 2; // February, March
    EXPECT_EQ(NextRunTime(monthly, now), QDateTime(QDate(2027, 3, 31), QTime(8, 0)));

    TScheduledTask task;
    task.Trigger = cases[0].trigger;
    // With no LastRun and a run still ahead, the status is "Has not run". Setting a LastRun turns
    // it into "Ready".
    EXPECT_EQ(StatusText(TaskStatus(task, now)), "Has not run");
    task.LastRun = now.addDays(-1);
    EXPECT_EQ(StatusText(TaskStatus(task, now)), "Ready");
    task.Trigger = cases[1].trigger;
    // The one-time trigger is in the past, so no run remains.
    EXPECT_EQ(StatusText(TaskStatus(task, now)), "No more runs");
    task.Enabled = false;
    // Disabled wins over the "No more runs" state the task had one line earlier.
    EXPECT_EQ(StatusText(TaskStatus(task, now)), "Disabled");
    EXPECT_EQ(StatusText(128 + 10), "Queued");
}
