#include "FieldTypes.h"

#include <array>

namespace velmora {

QString FieldTypeName(TFieldType type) {
    static constexpr std::array<const char *, ftSingle + 1> names = {
        "ftUnknown",     "ftString",       "ftSmallint",     "ftInteger",     "ftWord",
        "ftBoolean",     "ftFloat",        "ftCurrency",     "ftBCD",         "ftDate",
        "ftTime",        "ftDateTime",     "ftBytes",        "ftVarBytes",    "ftAutoInc",
        "ftBlob",        "ftMemo",         "ftGraphic",      "ftFmtMemo",     "ftParadoxOle",
        "ftDBaseOle",    "ftTypedBinary",  "ftCursor",       "ftFixedChar",   "ftWideString",
        "ftLargeint",    "ftADT",          "ftArray",        "ftReference",   "ftDataSet",
        "ftOraBlob",     "ftOraClob",      "ftVariant",      "ftInterface",   "ftIDispatch",
        "ftGuid",        "ftTimeStamp",    "ftFMTBcd",       "ftFixedWideChar", "ftWideMemo",
        "ftOraTimeStamp", "ftOraInterval", "ftLongWord",     "ftShortint",    "ftByte",
        "ftExtended",    "ftConnection",   "ftParams",       "ftStream",      "ftTimeStampOffset",
        "ftObject",      "ftSingle"};
    return type <= ftSingle ? QString::fromLatin1(names[type]) : QStringLiteral("ftUnknown");
}

} // namespace velmora
