// Scheduled tasks behind a small interface: the list of tasks, adding or replacing one by name,
// deleting one, and running one now. TCronTaskScheduler keeps them in the user's crontab.
#pragma once

#include "base/Exception.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace velmora {

// A scheduler operation failed; the message says why.
class ETaskSchedulerError : public EVelmora {
public:
    using EVelmora::EVelmora;
};

enum class TTriggerKind { OneTime, Daily, Weekly, Monthly, AtStartup };

struct TTaskTrigger {
    TTriggerKind Kind = TTriggerKind::OneTime;
    // Begin date and start time; recurring triggers do not fire before the date.
    QDateTime Start;
    int DaysInterval = 1; // Daily: every n-th day of the month (1 = every day)
    int WeekDays = 0;     // Weekly: bit 0 Monday ... bit 6 Sunday
    QList<int> MonthDays; // Monthly: days 1 to 31
    int Months = 0xFFF;   // Monthly: bit 0 January ... bit 11 December

    bool operator==(const TTaskTrigger &) const = default;
};

struct TScheduledTask {
    QString Name;
    QString Application;
    QString Parameters; // the program's arguments, split as a shell would split them
    QString WorkingDirectory;
    QString Comment;
    QString Creator;
    bool Enabled = true;
    TTaskTrigger Trigger;
    QDateTime LastRun; // invalid when it never ran

    bool operator==(const TScheduledTask &) const = default;
};

// Status values and their texts, as the list shows them (the value is taken modulo 128).
enum TTaskStatus { tsReady = 0, tsDisabled = 2, tsHasNotRun = 3, tsNoMoreRuns = 4 };
QString StatusText(int status);

// "At 14:30 every day, starting 13.12.2026" and the like.
QString TriggerString(const TTaskTrigger &trigger);
// The first time after now at which the trigger fires; invalid when it never will (a one-time
// trigger in the past) or cannot be told (at start-up).
QDateTime NextRunTime(const TTaskTrigger &trigger, const QDateTime &now);
int TaskStatus(const TScheduledTask &task, const QDateTime &now);
// The task's arguments: its parameters split as a shell would split them.
QStringList TaskArguments(const TScheduledTask &task);
// The login name of the user the program runs as.
QString CurrentUserName();

class TTaskScheduler {
public:
    virtual ~TTaskScheduler() = default;

    virtual QString TargetComputer() const;
    // Every task, read afresh. Throws ETaskSchedulerError.
    virtual QList<TScheduledTask> Tasks() = 0;
    std::optional<TScheduledTask> Find(const QString &name);
    // Adds the task, or replaces the task of the same name. Throws ETaskSchedulerError, with
    // nothing changed, when a value cannot be stored.
    virtual void Save(const TScheduledTask &task) = 0;
    // Throws ETaskSchedulerError when the task is not there or cannot be deleted.
    virtual void Delete(const QString &name) = 0;
    // Starts the task's program directly (no shell) and records the run. Throws when it cannot
    // be started.
    virtual void RunNow(const TScheduledTask &task);

protected:
    // The file whose time is the task's last run.
    static QString RunStampFile(const QString &taskName);
    static QDateTime LastRunOf(const QString &taskName);
};

// Tasks as entries of the user's crontab, each after a comment line that names it and holds its
// settings. Lines of the crontab that this program did not write are kept byte for byte.
class TCronTaskScheduler : public TTaskScheduler {
public:
    // The crontab program and its leading arguments ("crontab", or "busybox crontab -c DIR").
    explicit TCronTaskScheduler(QStringList crontabCommand = CrontabCommandSetting());

    // The value "Crontab" under Software\Halvorn\Velmora, split into words; "crontab" when
    // empty.
    static QStringList CrontabCommandSetting();

    QList<TScheduledTask> Tasks() override;
    void Save(const TScheduledTask &task) override;
    void Delete(const QString &name) override;

    // The pieces, public for tests.
    // "crontab -l"; an empty text when the user has no crontab. Throws on any other failure.
    QByteArray ReadCrontab() const;
    // "crontab -" fed with text; throws with the exit status and message when it fails.
    void WriteCrontab(const QByteArray &text) const;
    static QList<TScheduledTask> ParseTasks(const QByteArray &crontab);
    // The crontab with the task of that name taken out and, when given, the new task added.
    static QByteArray ReplaceTask(const QByteArray &crontab, const QString &name,
                                  const std::optional<TScheduledTask> &task);
    // The two lines of a task. Throws ETaskSchedulerError for a value with CR, LF or "%".
    static QByteArray TaskLines(const TScheduledTask &task);
    static constexpr const char *MarkerPrefix = "# Velmora task: ";

private:
    QStringList m_command;
};

} // namespace velmora
