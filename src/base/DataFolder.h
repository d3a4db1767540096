// Per-user folders of the program.
#pragma once

#include <QString>

namespace velmora {

// The per-user data folder for name, with a trailing '/' (~/.config/<name>/ on Linux), created
// when missing. Throws EVelmora "Cannot create \"<folder>\"" when it cannot be created.
QString DataFolder(const QString &name);

// <Documents>/Velmora/, created when missing: where bad-row files go.
QString DocumentsFolder();

} // namespace velmora
