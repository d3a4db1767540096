// Settings outside session files: the launch-dialog switch and the keys of config.ini.
#pragma once

#include <QString>

namespace velmora {

// Registry key of the program's own values.
inline const QString kVelmoraRegKey = QStringLiteral("Software\\Halvorn\\Velmora");

class TAppSettings {
public:
    // True unless the user ticked "Do not show on start" (stored as "NotShowLaunch").
    static bool ShowLaunch;
    static void Load();
    static void Save();
};

// "-1" / "0" as the registry keeps booleans; reading accepts "-1", "1", "true" (any case) as
// true, other numbers and "false" as false, anything else as the default.
QString BoolToRegText(bool value);
bool RegTextToBool(const QString &text, bool defaultValue);

// config.ini keys, read once at start by LoadConfigIni().
struct TDBImportSettings {
    static QString DefaultFieldType; // [DBImport] DefaultFieldType, empty by default
};
struct TDBReadSettings {
    static int ReadBuffer; // [DBRead] ReadBuffer, falling back to [Unload] ReadBuffer; 50
};
struct TDBExportSettings {
    static bool NotCreateEmptyExportFile; // [DBExport] NotCreateEmptyExportFile; false
};

// Reads DataFolder("Velmora")/config.ini when it exists; otherwise keeps the defaults.
void LoadConfigIni();

// The read buffer a new reader uses: values <= 0 or > 65535 become 50.
int EffectiveReadBuffer(int configured);

} // namespace velmora
