/*
 * Holds all process-wide logging state in one function-local static: loggers keyed by lower-cased
 * name, the two optional memory appenders, and the exception reporter. Each Create/Free pair
 * attaches its appender to Global and detaches it before destroying it, because loggers keep raw
 * pointers. Pending errors are the text of the error memory log, and reporting them clears it.
 */
#include "Log.h"

#include <QHash>
#include <memory>

namespace velmora {

namespace {

struct LogState {
    // The TLogger objects live on the heap, so a pointer from GetLogger stays valid when later
    // inserts rehash the table.
    QHash<QString, std::shared_ptr<TLogger>> loggers;
    std::unique_ptr<TMemoryLogAppender> debugMemory;
    std::unique_ptr<TMemoryLogAppender> errorMemory;
    ExceptionReporter reporter;
};

LogState &state() {
    static LogState s;
    return s;
}

} // namespace

TLogger *TLog::GetLogger(const QString &name) {
    auto &loggers = state().loggers;
    // "GLOBAL" and "Global" name the same logger.
    const QString key = name.toLower();
    auto it = loggers.find(key);
    if (it == loggers.end())
        it = loggers.insert(key, std::make_shared<TLogger>());
    return it->get();
}

TMemoryLogAppender *DebugMemoryLog() { return state().debugMemory.get(); }

void CreateDebugMemoryLog() {
    // A second call does nothing, so the appender is never attached to Global twice.
    if (state().debugMemory)
        return;
    state().debugMemory = std::make_unique<TMemoryLogAppender>(524288);
    state().debugMemory->SetDebugLevel();
    TLog::GlobalLogger()->AddAppender(state().debugMemory.get());
}

void FreeDebugMemoryLog() {
    if (!state().debugMemory)
        return;
    // Detaching must come before reset; otherwise Global would keep a dangling pointer.
    TLog::GlobalLogger()->RemoveAppender(state().debugMemory.get());
    state().debugMemory.reset();
}

TMemoryLogAppender *ErrorMemoryLog() { return state().errorMemory.get(); }

void CreateErrorMemoryLog() {
    if (state().errorMemory)
        return;
    // The 1,024 cap is enforced only on every 1001st append, so the text can grow well past it in
    // between.
    state().errorMemory = std::make_unique<TMemoryLogAppender>(1024);
    state().errorMemory->SetErrorLevel();
    TLog::GlobalLogger()->AddAppender(state().errorMemory.get());
}

void FreeErrorMemoryLog() {
    if (!state().errorMemory)
        return;
    TLog::GlobalLogger()->RemoveAppender(state().errorMemory.get());
    state().errorMemory.reset();
}

// False when the error log was never created.
bool HasPendingErrors() { return ErrorMemoryLog() && !ErrorMemoryLog()->Text().isEmpty(); }

void ReportPendingErrors(const QString &message) {
    if (!HasPendingErrors())
        return;
    ShowExceptionReport(message);
    // Cleared even when no reporter is installed.
    ErrorMemoryLog()->Clear();
}

void SetExceptionReporter(ExceptionReporter reporter) { state().reporter = std::move(reporter); }

void ShowExceptionReport(const QString &message) {
    if (state().reporter)
        state().reporter(message);
}

} // namespace velmora
