/*
 * Holds a run's error budget, log file and optional write strategy, all stored under one ini
 * section. Loading puts back the defaults for keys that are absent and accepts only the known
 * strategy names.
 */
#include "ConvertMiscOptions.h"

#include "session/StringListText.h"

namespace velmora {

void TConvertMiscOptions::SaveToIni(TIniFile &ini, const QString &section) const {
    ini.WriteInteger(section, QStringLiteral("ErrorsToAllow"), ErrorsToAllow);
    WriteText(ini, section, QStringLiteral("LogFile"), LogFile);
    // The key is deleted when no strategy is set, so no strategy value is left over in the
    // section.
    if (WriteStrategy.isEmpty())
        ini.DeleteKey(section, QStringLiteral("WriteStrategy"));
    else
        WriteText(ini, section, QStringLiteral("WriteStrategy"), WriteStrategy);
}

// The list is built once, on first use, and shared by every call.
const QStringList &TConvertMiscOptions::WriteStrategies() {
    static const QStringList names{QStringLiteral("one_by_one"), QStringLiteral("batch_operate"),
                                   QStringLiteral("values_array"),
                                   QStringLiteral("simple_upsert"), QStringLiteral("loader")};
    return names;
}

void TConvertMiscOptions::LoadFromIni(const TMyIniFile &ini, const QString &section) {
    // 50 matches the field's initial value, so an absent key and a new object agree.
    ErrorsToAllow = ini.ReadInteger(section, QStringLiteral("ErrorsToAllow"), 50);
    LogFile = ini.ReadString(section, QStringLiteral("LogFile"), QString());
    // An unknown name is dropped: the writer then chooses as it always does.
    const QString strategy =
        ini.ReadString(section, QStringLiteral("WriteStrategy"), QString()).trimmed().toLower();
    WriteStrategy = WriteStrategies().contains(strategy) ? strategy : QString();
}

bool TConvertMiscOptions::Equals(const TDataConvertModel &other) const {
    const auto &o = SameClass<TConvertMiscOptions>(other);
    return ErrorsToAllow == o.ErrorsToAllow && LogFile == o.LogFile &&
           WriteStrategy == o.WriteStrategy;
}

} // namespace velmora
