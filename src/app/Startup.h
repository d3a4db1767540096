// What runs before the application object exists, and after it is gone.
#pragma once

namespace velmora {

// Creates the debug memory log, reads config.ini and the launch switch, and makes every
// dialect class known by its qualified name. Throws EVelmora when the data folder cannot be
// created.
void InitializeProgram();
void FinalizeProgram();

// The class registrations of every layer; safe to call more than once.
void RegisterAllClasses();

} // namespace velmora
