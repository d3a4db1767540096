/*
 * Loads and saves program options held in static members: the launch flag through registry-style
 * key helpers, and the database options from config.ini in the data folder. Booleans are written
 * as "-1" or "0" and read back from "true", "false" or any integer. LoadConfigIni first resets
 * every option to its default, so a missing file or key leaves the defaults in place.
 */
#include "AppSettings.h"

#include "../DataFolder.h"
#include "../Exception.h"
#include "IniFile.h"
#include "Registry.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace velmora {

bool TAppSettings::ShowLaunch = true;
QString TDBImportSettings::DefaultFieldType;
int TDBReadSettings::ReadBuffer = 50;
bool TDBExportSettings::NotCreateEmptyExportFile = false;

// True is written as "-1" and false as "0".
QString BoolToRegText(bool value) { return value ? QStringLiteral("-1") : QStringLiteral("0"); }

// " -1 " gives true, "0" gives false, and "yes" or an empty text gives defaultValue.
bool RegTextToBool(const QString &text, bool defaultValue) {
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const int n = t.toInt(&ok);
    return ok ? n != 0 : defaultValue;
}

void TAppSettings::Load() {
    // sync() reloads the backing file, and its status shows whether that file could be read, so an
    // unreadable file throws instead of acting as empty.
    if (auto settings = OpenRegKey(kVelmoraRegKey)) {
        settings->sync();
        if (settings->status() != QSettings::NoError)
            throw EVelmora(QStringLiteral("Cannot read settings file \"%1\"")
                               .arg(settings->fileName()));
    }
    // Stored inverted as NotShowLaunch; a missing value reads as false, which keeps ShowLaunch
    // true.
    ShowLaunch = !RegTextToBool(ReadRegString(kVelmoraRegKey, QStringLiteral("NotShowLaunch")), false);
}

void TAppSettings::Save() {
    WriteRegString(kVelmoraRegKey, QStringLiteral("NotShowLaunch"), BoolToRegText(!ShowLaunch));
}

void LoadConfigIni() {
    TDBImportSettings::DefaultFieldType.clear();
    TDBReadSettings::ReadBuffer = 50;
    TDBExportSettings::NotCreateEmptyExportFile = false;

    const QString path = DataFolder(QStringLiteral("Velmora")) + QStringLiteral("config.ini");
    // A missing config.ini is not an error: the defaults above stay.
    if (!QFileInfo::exists(path))
        return;
    // A settings file that is there but cannot be read would silently run with defaults.
    QFile probe(path);
    // A folder named config.ini, or a file that cannot be opened, throws rather than falling back
    // to defaults.
    if (QFileInfo(path).isDir() || !probe.open(QIODevice::ReadOnly))
        throw EVelmora(QStringLiteral("Cannot read settings file \"%1\": %2")
                           .arg(path, QFileInfo(path).isDir() ? QStringLiteral("it is a folder")
                                                              : probe.errorString()));
    probe.close();
    TIniFile ini(path);
    TDBImportSettings::DefaultFieldType =
        ini.ReadString(QStringLiteral("DBImport"), QStringLiteral("DefaultFieldType"), QString());
    int readBuffer = ini.ReadInteger(QStringLiteral("DBRead"), QStringLiteral("ReadBuffer"), 50);
    // A DBRead value of 50, whether written or absent, falls back to [Unload] ReadBuffer, so an
    // explicit 50 there can be overridden by [Unload].
    if (readBuffer == 50)
        readBuffer = ini.ReadInteger(QStringLiteral("Unload"), QStringLiteral("ReadBuffer"), 50);
    TDBReadSettings::ReadBuffer = readBuffer;
    TDBExportSettings::NotCreateEmptyExportFile =
        ini.ReadBool(QStringLiteral("DBExport"), QStringLiteral("NotCreateEmptyExportFile"), false);
}

int EffectiveReadBuffer(int configured) {
    // ReadBuffer is stored unchecked and limited at use: 0 or 70000 give 50, and 200 stays 200.
    return configured <= 0 || configured > 65535 ? 50 : configured;
}

} // namespace velmora
