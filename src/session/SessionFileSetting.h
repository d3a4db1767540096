// What a convert type's session files look like: recent-list key, dialog filter, extension,
// main section.
#pragma once

#include <QString>

namespace velmora {

struct TSessionFileSetting {
    QString RegistryKey; // name of the recent-session list key under Software\Halvorn\Velmora
    QString Filter;
    QString DefaultExt; // without dot
    QString Section;
};

} // namespace velmora
