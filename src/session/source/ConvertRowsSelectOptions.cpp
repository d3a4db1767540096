/*
 * Saves, loads and compares which rows of each item a run converts: the type, the number of rows
 * and the rows skipped first.
 */
#include "ConvertRowsSelectOptions.h"

#include "session/StringListText.h"

#include <algorithm>

namespace velmora {

void TConvertRowsSelectOptions::SaveToIni(TIniFile &ini, const QString &section) const {
    WriteText(ini, section, QStringLiteral("LoadRowsType"), LoadRowsType);
    // For "All" (any case) the row count is stored as 0, so a count left over from a Part setting
    // does not stay in the file.
    const bool all = LoadRowsType.compare(QLatin1String("All"), Qt::CaseInsensitive) == 0;
    ini.WriteInteger(section, QStringLiteral("LoadRows"), all ? 0 : LoadRows);
    ini.WriteInteger(section, QStringLiteral("SkipRows"), SkipRows);
}

void TConvertRowsSelectOptions::LoadFromIni(const TMyIniFile &ini, const QString &section) {
    // A missing type reads as empty text, which IsPart does not count as Part.
    LoadRowsType = ini.ReadString(section, QStringLiteral("LoadRowsType"), QString());
    LoadRows = std::max(0, ini.ReadInteger(section, QStringLiteral("LoadRows"), 0));
    SkipRows = std::max(0, ini.ReadInteger(section, QStringLiteral("SkipRows"), 0));
}

bool TConvertRowsSelectOptions::Equals(const TDataConvertModel &other) const {
    const auto &o = SameClass<TConvertRowsSelectOptions>(other);
    return LoadRowsType == o.LoadRowsType && LoadRows == o.LoadRows && SkipRows == o.SkipRows;
}

} // namespace velmora
