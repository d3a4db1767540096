// Checks that a file can be written without touching what it holds.
#pragma once

#include <QString>

namespace velmora {

// True when path can be opened for appending. The folder is created when missing; an existing
// file keeps its content, and a file made only for the check is removed again. On failure
// *error (when given) says why.
bool CanWriteFile(const QString &path, QString *error = nullptr);

} // namespace velmora
