#include "ConvertMiscOptions.h"

#include "session/StringListText.h"

namespace velmora {

void TConvertMiscOptions::SaveToIni(TIniFile &ini, const QString &section) const {
    ini.WriteInteger(section, QStringLiteral("ErrorsToAllow"), ErrorsToAllow);
    WriteText(ini, section, QStringLiteral("LogFile"), LogFile);
}

void TConvertMiscOptions::LoadFromIni(const TMyIniFile &ini, const QString &section) {
    ErrorsToAllow = ini.ReadInteger(section, QStringLiteral("ErrorsToAllow"), 50);
    LogFile = ini.ReadString(section, QStringLiteral("LogFile"), QString());
}

bool TConvertMiscOptions::Equals(const TDataConvertModel &other) const {
    const auto &o = SameClass<TConvertMiscOptions>(other);
    return ErrorsToAllow == o.ErrorsToAllow && LogFile == o.LogFile;
}

} // namespace velmora
