// The registry of named loggers ("Global", "cmdline", ...) and the program's standard appenders.
#pragma once

#include "Logger.h"
#include "MemoryLogAppender.h"

#include <QString>
#include <functional>

namespace velmora {

class TLog {
public:
    // The logger of that name (compared ignoring case), created empty on first request.
    static TLogger *GetLogger(const QString &name);
    static TLogger *GlobalLogger() { return GetLogger(QStringLiteral("Global")); }
};

// Debug-level memory log attached to "Global" for the whole life of the process (524,288
// characters); the exception report attaches its text.
TMemoryLogAppender *DebugMemoryLog();
void CreateDebugMemoryLog();
void FreeDebugMemoryLog();

// Error-level memory log of the windowed run (1,024 characters); null outside it.
TMemoryLogAppender *ErrorMemoryLog();
void CreateErrorMemoryLog();
void FreeErrorMemoryLog();
bool HasPendingErrors();

// Shows the exception report with message when errors were logged since the last report, then
// forgets them. Does nothing in the unattended run.
void ReportPendingErrors(const QString &message);

// The window layer installs the exception report here; without one nothing is shown.
using ExceptionReporter = std::function<void(const QString &message)>;
void SetExceptionReporter(ExceptionReporter reporter);
void ShowExceptionReport(const QString &message);

} // namespace velmora
