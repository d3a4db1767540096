// What runs before the application object exists, and after it is gone.
#pragma once

#include <QString>

namespace velmora {

// Creates the debug memory log, reads config.ini and the launch switch, and makes every
// dialect class known by its qualified name. Throws EVelmora when the data folder cannot be
// created.
void InitializeProgram();
void FinalizeProgram();

// Tells about a failure that ends the program before its run could report it: on stderr
// always; in the unattended run also in the file named by the "logfile" parameter, in the
// windowed run in a message box.
void ReportStartupFailure(const QString &message);
// The unattended run's errors (the "cmdline" logger's error lines) also go to stderr, where a
// scheduler or a shell sees them.
void EchoUnattendedErrorsToStderr();

// The class registrations of every layer; safe to call more than once.
void RegisterAllClasses();

} // namespace velmora
