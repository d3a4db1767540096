/*
 * Stores scheduled tasks as pairs of lines in the user's crontab and turns triggers into display
 * text, cron schedules and next-run times. Each task is a marker comment holding its settings as
 * compact JSON, followed by the cron entry that runs it. Reading parses only the markers. Writing
 * reads the whole crontab, drops the old pair of that name, appends the new pair and passes the
 * result back to the crontab command. The last run is kept outside the crontab, as the
 * modification time of a stamp file touched by both RunNow and the cron entry. firesOn and
 * NextRunTime compute run dates on their own, without asking cron.
 */
#include "TaskScheduler.h"

#include "base/DataFolder.h"
#include "base/settings/Registry.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QSysInfo>
#include <algorithm>

#ifndef Q_OS_WIN
#include <pwd.h>
#include <unistd.h>
#endif

namespace velmora {

namespace {

// The index is the TTriggerKind value, and fromJson looks names up here, so the order must match
// the enum.
const char *const kKindNames[] = {"OneTime", "Daily", "Weekly", "Monthly", "AtStartup"};
// Indexed by the bit number of WeekDays, Monday first.
const char *const kDayNames[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const char *const kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

QString timeText(const QDateTime &start) {
    return start.time().toString(QStringLiteral("HH:mm"));
}
QString dateText(const QDateTime &start) {
    return start.date().toString(Qt::ISODate);
}

bool firesOn(const TTaskTrigger &t, const QDate &d) {
    switch (t.Kind) {
    case TTriggerKind::OneTime:
        return d == t.Start.date();
    case TTriggerKind::Daily:
        return (d.day() - 1) % std::max(1, t.DaysInterval) == 0;
    case TTriggerKind::Weekly:
        // dayOfWeek is Monday 1 … Sunday 7, so Monday tests bit 0 and Sunday bit 6.
        return t.WeekDays & (1 << (d.dayOfWeek() - 1));
    case TTriggerKind::Monthly:
        return t.MonthDays.contains(d.day()) && (t.Months & (1 << (d.month() - 1)));
    case TTriggerKind::AtStartup:
        return false;
    }
    return false;
}

QJsonObject toJson(const TScheduledTask &task) {
    const TTaskTrigger &t = task.Trigger;
    QJsonArray days;
    for (int d : t.MonthDays)
        days.append(d);
    // The keys must match those fromJson reads; the kind is stored by name and the start as ISO
    // text.
    return QJsonObject{
        {QStringLiteral("name"), task.Name},
        {QStringLiteral("application"), task.Application},
        {QStringLiteral("parameters"), task.Parameters},
        {QStringLiteral("directory"), task.WorkingDirectory},
        {QStringLiteral("comment"), task.Comment},
        {QStringLiteral("creator"), task.Creator},
        {QStringLiteral("enabled"), task.Enabled},
        {QStringLiteral("kind"), QString::fromLatin1(kKindNames[int(t.Kind)])},
        {QStringLiteral("start"), t.Start.toString(Qt::ISODate)},
        {QStringLiteral("daysInterval"), t.DaysInterval},
        {QStringLiteral("weekDays"), t.WeekDays},
        {QStringLiteral("monthDays"), days},
        {QStringLiteral("months"), t.Months},
    };
}

std::optional<TScheduledTask> fromJson(const QByteArray &json) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // Bad JSON, a value that is not an object, or an empty name yields nullopt, so the marker is
    // skipped rather than reported.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    TScheduledTask task;
    task.Name = o.value(QStringLiteral("name")).toString();
    if (task.Name.isEmpty())
        return std::nullopt;
    task.Application = o.value(QStringLiteral("application")).toString();
    task.Parameters = o.value(QStringLiteral("parameters")).toString();
    task.WorkingDirectory = o.value(QStringLiteral("directory")).toString();
    task.Comment = o.value(QStringLiteral("comment")).toString();
    task.Creator = o.value(QStringLiteral("creator")).toString();
    // Missing fields take defaults: enabled true, DaysInterval 1, Months all twelve bits (0xFFF),
    // and a kind matching no name leaves the default OneTime.
    task.Enabled = o.value(QStringLiteral("enabled")).toBool(true);
    TTaskTrigger &t = task.Trigger;
    const QString kind = o.value(QStringLiteral("kind")).toString();
    for (int i = 0; i < 5; ++i)
        if (kind == QLatin1String(kKindNames[i]))
            t.Kind = TTriggerKind(i);
    t.Start = QDateTime::fromString(o.value(QStringLiteral("start")).toString(), Qt::ISODate);
    t.DaysInterval = o.value(QStringLiteral("daysInterval")).toInt(1);
    t.WeekDays = o.value(QStringLiteral("weekDays")).toInt();
    for (const QJsonValue &d : o.value(QStringLiteral("monthDays")).toArray())
        t.MonthDays.append(d.toInt());
    t.Months = o.value(QStringLiteral("months")).toInt(0xFFF);
    return task;
}

// Wraps the value in single quotes for the shell; each embedded quote becomes '\'' (close, escaped
// quote, reopen), so it's becomes 'it'\''s'.
QString shellWord(const QString &value) {
    QString quoted = value;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// A value that would end the entry (CR, LF) or that cron turns into a line break ("%").
void checkValue(const QString &what, const QString &value) {
    if (value.contains(QLatin1Char('\r')) || value.contains(QLatin1Char('\n')) ||
        value.contains(QLatin1Char('%')))
        throw ETaskSchedulerError(
            QStringLiteral("The %1 of a scheduled task must not contain a line break or \"%\".")
                .arg(what));
}

QString cronSchedule(const TTaskTrigger &t) {
    // Minute first, then hour, as in cron's field order; the seconds of Start are dropped.
    const QString mh =
        QStringLiteral("%1 %2 ").arg(t.Start.time().minute()).arg(t.Start.time().hour());
    switch (t.Kind) {
    case TTriggerKind::OneTime:
        // Day and month of the start date with any weekday; cron has no year field, so TaskLines
        // adds a date test to the command.
        return mh + QStringLiteral("%1 %2 *").arg(t.Start.date().day()).arg(t.Start.date().month());
    case TTriggerKind::Daily:
        return mh + (t.DaysInterval > 1 ? QStringLiteral("*/%1 * *").arg(t.DaysInterval)
                                        : QStringLiteral("* * *"));
    case TTriggerKind::Weekly: {
        QStringList days;
        for (int i = 0; i < 7; ++i)
            if (t.WeekDays & (1 << i))
                days << QString::number((i + 1) % 7);
        if (days.isEmpty())
            throw ETaskSchedulerError(
                QStringLiteral("Please choose at least one day of the week."));
        return mh + QStringLiteral("* * ") + days.join(QLatin1Char(','));
    }
    case TTriggerKind::Monthly: {
        QStringList days, months;
        QList<int> sorted = t.MonthDays;
        // Days are sorted and values outside 1 to 31 dropped; MonthDays {15, 1, 40} with Months
        // 0x5 gives the fields "1,15 1,3 *".
        std::sort(sorted.begin(), sorted.end());
        for (int d : sorted)
            if (d >= 1 && d <= 31)
                days << QString::number(d);
        for (int m = 0; m < 12; ++m)
            if (t.Months & (1 << m))
                months << QString::number(m + 1);
        if (days.isEmpty() || months.isEmpty())
            throw ETaskSchedulerError(
                QStringLiteral("Please choose at least one day of the month and one month."));
        return mh + days.join(QLatin1Char(',')) + QLatin1Char(' ') + months.join(QLatin1Char(',')) +
               QStringLiteral(" *");
    }
    case TTriggerKind::AtStartup:
        // A start-up task has no time fields; the whole five-field schedule is replaced.
        return QStringLiteral("@reboot");
    }
    return QString();
}

QList<QByteArray> splitLines(const QByteArray &text) {
    // A trailing newline would leave an empty last piece, which is removed, so "a\nb\n" and "a\nb"
    // both give two lines.
    if (text.isEmpty())
        return {};
    QList<QByteArray> lines = text.split('\n');
    if (text.endsWith('\n'))
        lines.removeLast();
    return lines;
}

// Empty for any line without the prefix; callers treat an empty result as "not a marker".
QByteArray markerJson(const QByteArray &line) {
    const QByteArray prefix(TCronTaskScheduler::MarkerPrefix);
    return line.startsWith(prefix) ? line.mid(prefix.size()) : QByteArray();
}

} // namespace

QString StatusText(int status) {
    static const char *const texts[] = {
        "Ready",        "Running",       "Disabled",   "Has not run",
        "No more runs", "Not scheduled", "Terminated", "No valid triggers",
        "Unknown",      "Disabled",      "Queued",     "Ready"};
    // Maps any int, negatives included, into 0 to 127; -1 becomes 127, and any value from 12 up
    // reads "Unknown".
    const int value = ((status % 128) + 128) % 128;
    return QString::fromLatin1(value < 12 ? texts[value] : "Unknown");
}

// WeekDays 0x11 at 14:30, for example, gives "At 14:30 every Mon, Fri of every week, starting "
// followed by the ISO begin date.
QString TriggerString(const TTaskTrigger &t) {
    const QString at = QStringLiteral("At ") + timeText(t.Start);
    const QString starting = QStringLiteral(", starting ") + dateText(t.Start);
    switch (t.Kind) {
    case TTriggerKind::OneTime:
        return at + QStringLiteral(" on ") + dateText(t.Start);
    case TTriggerKind::Daily:
        return at +
               (t.DaysInterval > 1 ? QStringLiteral(" every %1 days").arg(t.DaysInterval)
                                   : QStringLiteral(" every day")) +
               starting;
    case TTriggerKind::Weekly: {
        QStringList days;
        for (int i = 0; i < 7; ++i)
            if (t.WeekDays & (1 << i))
                days << QString::fromLatin1(kDayNames[i]);
        return at + QStringLiteral(" every ") + days.join(QStringLiteral(", ")) +
               QStringLiteral(" of every week") + starting;
    }
    case TTriggerKind::Monthly: {
        QStringList days, months;
        for (int d : t.MonthDays)
            days << QString::number(d);
        for (int m = 0; m < 12; ++m)
            if (t.Months & (1 << m))
                months << QString::fromLatin1(kMonthNames[m]);
        return at + QStringLiteral(" on day ") + days.join(QStringLiteral(", ")) +
               QStringLiteral(" of ") + months.join(QStringLiteral(", ")) + starting;
    }
    case TTriggerKind::AtStartup:
        return QStringLiteral("At system startup");
    }
    return QString();
}

QDateTime NextRunTime(const TTaskTrigger &t, const QDateTime &now) {
    // Start-up triggers, and triggers without a valid start, have no computable next run.
    if (t.Kind == TTriggerKind::AtStartup || !t.Start.isValid())
        return QDateTime();
    // Seconds are dropped to match the minute precision of the cron entry.
    const QTime time(t.Start.time().hour(), t.Start.time().minute());
    // The search goes day by day from today or the begin date, whichever is later, for at most
    // five years; a trigger that fires on no day in that span, such as Monthly on day 31 with only
    // February chosen, reports no next run.
    const QDate last = now.date().addYears(5);
    for (QDate d = std::max(now.date(), t.Start.date()); d <= last; d = d.addDays(1)) {
        if (!firesOn(t, d))
            continue;
        const QDateTime at(d, time);
        // On a firing day whose time has already passed, the loop moves to the next day; a
        // one-time trigger has only that day, so it stops.
        if (at > now)
            return at;
        if (t.Kind == TTriggerKind::OneTime)
            break;
    }
    return QDateTime();
}

int TaskStatus(const TScheduledTask &task, const QDateTime &now) {
    if (!task.Enabled)
        return tsDisabled;
    // A start-up task never has a next run time, so it is kept out of "No more runs".
    if (task.Trigger.Kind != TTriggerKind::AtStartup && !NextRunTime(task.Trigger, now).isValid())
        return tsNoMoreRuns;
    // A recorded run means Ready, otherwise "Has not run".
    return task.LastRun.isValid() ? tsReady : tsHasNotRun;
}

QStringList TaskArguments(const TScheduledTask &task) {
    // Quoting is honoured: -a 'b c' gives two arguments, -a and b c.
    return QProcess::splitCommand(task.Parameters);
}

QString CurrentUserName() {
#ifndef Q_OS_WIN
    // The effective user's password entry, with $USER when there is none.
    if (const passwd *pw = getpwuid(geteuid()))
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
#else
    return qEnvironmentVariable("USERNAME");
#endif
}

QString TTaskScheduler::TargetComputer() const {
    return QSysInfo::machineHostName();
}

std::optional<TScheduledTask> TTaskScheduler::Find(const QString &name) {
    // Goes through the virtual Tasks, so it reads afresh and can throw as Tasks does.
    for (const TScheduledTask &task : Tasks())
        if (task.Name == name)
            return task;
    return std::nullopt;
}

QString TTaskScheduler::RunStampFile(const QString &taskName) {
    // The SHA-1 hex digest gives every name, whatever characters it holds, a 40-character file
    // name.
    const QByteArray hash =
        QCryptographicHash::hash(taskName.toUtf8(), QCryptographicHash::Sha1).toHex();
    return DataFolder(QStringLiteral("Velmora")) + QStringLiteral("tasks/") +
           QString::fromLatin1(hash) + QStringLiteral(".run");
}

QDateTime TTaskScheduler::LastRunOf(const QString &taskName) {
    const QFileInfo stamp(RunStampFile(taskName));
    // The file's modification time is the last run, not its content, because the cron entry only
    // touches it.
    return stamp.exists() ? stamp.lastModified() : QDateTime();
}

void TTaskScheduler::RunNow(const TScheduledTask &task) {
    QProcess process;
    process.setProgram(task.Application);
    process.setArguments(TaskArguments(task));
    if (!task.WorkingDirectory.isEmpty())
        process.setWorkingDirectory(task.WorkingDirectory);
    // The program is started without a shell and not waited for; the stamp is written only after a
    // successful start.
    if (!process.startDetached())
        throw ETaskSchedulerError(
            QStringLiteral("Cannot start \"%1\" of task \"%2\".").arg(task.Application, task.Name));
    const QString stamp = RunStampFile(task.Name);
    // The stamp's folder may not exist yet.
    QDir().mkpath(QFileInfo(stamp).path());
    QFile file(stamp);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8());
}

TCronTaskScheduler::TCronTaskScheduler(QStringList crontabCommand)
    : m_command(std::move(crontabCommand)) {
    // An empty command falls back to plain "crontab", so m_command.first() is always valid.
    if (m_command.isEmpty())
        m_command << QStringLiteral("crontab");
}

QStringList TCronTaskScheduler::CrontabCommandSetting() {
    const QStringList words = QProcess::splitCommand(
        ReadRegString(QStringLiteral("Software\\Halvorn\\Velmora"), QStringLiteral("Crontab")));
    // The value is split like a shell command line, so "busybox crontab -c DIR" gives four words.
    return words.isEmpty() ? QStringList{QStringLiteral("crontab")} : words;
}

QByteArray TCronTaskScheduler::ReadCrontab() const {
    QProcess p;
    // The configured words come first, then "-l"; it waits up to ten seconds for the start and
    // thirty for the finish.
    p.start(m_command.first(), m_command.mid(1) << QStringLiteral("-l"));
    if (!p.waitForStarted(10000) || !p.waitForFinished(30000))
        throw ETaskSchedulerError(QStringLiteral("Cannot run \"%1 -l\": %2")
                                      .arg(m_command.join(QLatin1Char(' ')), p.errorString()));
    const QByteArray out = p.readAllStandardOutput();
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return out;
    const QString err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    // No crontab yet is an empty one; every other failure stops before anything is written.
    if (p.exitStatus() == QProcess::NormalExit &&
        (err.contains(QLatin1String("no crontab for")) ||
         (err.contains(QLatin1String("can't open")) &&
          err.contains(QLatin1String("No such file or directory")))))
        return QByteArray();
    // Any other outcome, including an abnormal exit, is an error.
    throw ETaskSchedulerError(QStringLiteral("\"%1 -l\" failed (exit status %2): %3")
                                  .arg(m_command.join(QLatin1Char(' ')))
                                  .arg(p.exitCode())
                                  .arg(err));
}

void TCronTaskScheduler::WriteCrontab(const QByteArray &text) const {
    QProcess p;
    // "-" makes crontab read the new table from standard input; closing the write channel ends
    // that input so crontab can finish.
    p.start(m_command.first(), m_command.mid(1) << QStringLiteral("-"));
    if (!p.waitForStarted(10000))
        throw ETaskSchedulerError(QStringLiteral("Cannot run \"%1 -\": %2")
                                      .arg(m_command.join(QLatin1Char(' ')), p.errorString()));
    p.write(text);
    p.closeWriteChannel();
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw ETaskSchedulerError(
            QStringLiteral("\"%1 -\" failed (exit status %2): %3")
                .arg(m_command.join(QLatin1Char(' ')))
                .arg(p.exitCode())
                .arg(QString::fromLocal8Bit(p.readAllStandardError()).trimmed()));
}

// Non-marker lines, and markers whose JSON is bad or has no name, are skipped; all settings come
// from the JSON, never from the entry line.
QList<TScheduledTask> TCronTaskScheduler::ParseTasks(const QByteArray &crontab) {
    QList<TScheduledTask> tasks;
    for (const QByteArray &line : splitLines(crontab)) {
        const QByteArray json = markerJson(line);
        if (json.isEmpty())
            continue;
        if (std::optional<TScheduledTask> task = fromJson(json))
            tasks.append(*task);
    }
    return tasks;
}

QByteArray TCronTaskScheduler::TaskLines(const TScheduledTask &task) {
    // Checked in order: name, program, forbidden characters in every field, then the start for
    // triggers other than start-up.
    if (task.Name.trimmed().isEmpty())
        throw ETaskSchedulerError(QStringLiteral("Please enter the task's name."));
    if (task.Application.trimmed().isEmpty())
        throw ETaskSchedulerError(QStringLiteral("Please enter the program to run."));
    checkValue(QStringLiteral("name"), task.Name);
    checkValue(QStringLiteral("program"), task.Application);
    checkValue(QStringLiteral("parameters"), task.Parameters);
    checkValue(QStringLiteral("working directory"), task.WorkingDirectory);
    checkValue(QStringLiteral("comment"), task.Comment);
    checkValue(QStringLiteral("creator"), task.Creator);
    if (task.Trigger.Kind != TTriggerKind::AtStartup && !task.Trigger.Start.isValid())
        throw ETaskSchedulerError(QStringLiteral("Please enter the start date and time."));

    // The begin date as a number, compared with today's; "date -I" needs no "%".
    const QString day = task.Trigger.Start.date().toString(QStringLiteral("yyyyMMdd"));
    // Cron fires a one-time entry on that day and month every year, so -eq against today's date as
    // eight digits exits unless today is the begin date exactly; recurring triggers use -ge to
    // wait until the begin date.
    QString command;
    if (task.Trigger.Kind == TTriggerKind::OneTime)
        command = QStringLiteral("[ \"$(date -I | tr -d -)\" -eq %1 ] || exit 0; ").arg(day);
    else if (task.Trigger.Kind != TTriggerKind::AtStartup)
        command = QStringLiteral("[ \"$(date -I | tr -d -)\" -ge %1 ] || exit 0; ").arg(day);
    // The stamp is touched before cd and exec, so a run counts even if the program then fails;
    // errors from touch are discarded.
    command += QStringLiteral("touch ") + shellWord(RunStampFile(task.Name)) +
               QStringLiteral(" 2>/dev/null; ");
    if (!task.WorkingDirectory.isEmpty())
        command += QStringLiteral("cd ") + shellWord(task.WorkingDirectory) +
                   QStringLiteral(" || exit 1; ");
    // exec replaces the shell with the program; every word is single-quoted so spaces and shell
    // characters reach it literally.
    command += QStringLiteral("exec ") + shellWord(task.Application);
    for (const QString &arg : TaskArguments(task))
        command += QLatin1Char(' ') + shellWord(arg);

    // The entry is the schedule fields and then the shell command, on one line.
    QString entry = cronSchedule(task.Trigger) + QLatin1Char(' ') + command;
    checkValue(QStringLiteral("files"), entry); // the run stamp's folder is part of it too
    // A disabled task keeps its marker and its entry, with the entry commented out so cron skips
    // it; the JSON still records enabled as false.
    if (!task.Enabled)
        entry.prepend(QStringLiteral("# "));
    // Marker line first, entry line second, each ending in a newline.
    return QByteArray(MarkerPrefix) + QJsonDocument(toJson(task)).toJson(QJsonDocument::Compact) +
           '\n' + entry.toUtf8() + '\n';
}

QByteArray TCronTaskScheduler::ReplaceTask(const QByteArray &crontab, const QString &name,
                                           const std::optional<TScheduledTask> &task) {
    const QList<QByteArray> lines = splitLines(crontab);
    QByteArray result;
    // Every marker with that name is dropped together with its entry, and all other lines are
    // copied unchanged.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray json = markerJson(lines[i]);
        if (!json.isEmpty()) {
            const std::optional<TScheduledTask> old = fromJson(json);
            if (old && old->Name == name) {
                // The entry line that belongs to the marker goes with it.
                if (i + 1 < lines.size() && markerJson(lines[i + 1]).isEmpty())
                    ++i;
                // The next line is skipped only when it is not itself a marker, so a marker left
                // without its entry cannot take another task's marker with it.
                continue;
            }
        }
        result += lines[i];
        // Newlines come back as in the input: each line but the last gets one, and the last only
        // if the crontab ended with one.
        if (i + 1 < lines.size() || crontab.endsWith('\n'))
            result += '\n';
    }
    if (task) {
        // When the input had no final newline, one is added before the new pair; TaskLines can
        // still throw here, before anything is written.
        if (!result.isEmpty() && !result.endsWith('\n'))
            result += '\n';
        result += TaskLines(*task);
    }
    return result;
}

QList<TScheduledTask> TCronTaskScheduler::Tasks() {
    // LastRun comes from each task's stamp file, since the crontab does not hold it.
    QList<TScheduledTask> tasks = ParseTasks(ReadCrontab());
    for (TScheduledTask &task : tasks)
        task.LastRun = LastRunOf(task.Name);
    return tasks;
}

void TCronTaskScheduler::Save(const TScheduledTask &task) {
    TaskLines(task); // refuses bad values before the crontab is read
    const QByteArray crontab = ReadCrontab();
    // The stamp folder is created here because the cron entry's touch does not create folders and
    // its errors are discarded.
    QDir().mkpath(QFileInfo(RunStampFile(task.Name)).path());
    WriteCrontab(ReplaceTask(crontab, task.Name, task));
}

void TCronTaskScheduler::Delete(const QString &name) {
    const QByteArray crontab = ReadCrontab();
    const QList<TScheduledTask> tasks = ParseTasks(crontab);
    // An unknown name is reported and nothing is written back.
    if (std::none_of(tasks.begin(), tasks.end(),
                     [&](const TScheduledTask &t) { return t.Name == name; }))
        throw ETaskSchedulerError(QStringLiteral("The task \"%1\" does not exist.").arg(name));
    WriteCrontab(ReplaceTask(crontab, name, std::nullopt));
}

} // namespace velmora
