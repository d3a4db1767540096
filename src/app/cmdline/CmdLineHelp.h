// What `velmora --help` and `velmora --version` print.
#pragma once

#include <QString>

namespace velmora {

QString CmdLineHelpText();
QString VersionText();

} // namespace velmora
