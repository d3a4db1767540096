/*
 * Supports conversion types written as names. A source or destination is a set when its name
 * contains "Set". A session file's kind is found from the first known section marker in its text.
 * TConvertTypeOptions splits ConvertType at its first "To" into SourceType and DestType, filling
 * only the fields that are empty. It stores four string keys in a section of an ini file and sorts
 * a conversion into a one-to-one, many-to-one or many-to-many class.
 */
#include "ConvertTypeOptions.h"

#include <QFile>

namespace velmora {

// Case-sensitive and matched anywhere in the name: "TableSet" is a set type, "tableset" is not.
bool IsSetType(const QString &type) {
    return type.contains(QLatin1String("Set"));
}

// "TableSet" gives "Table"; a name without "Set" comes back unchanged.
QString ItemType(const QString &setType) {
    const int pos = setType.indexOf(QLatin1String("Set"));
    return pos < 0 ? setType : setType.left(pos);
}

QString ItemsWord(const QString &sourceType) {
    if (sourceType == QLatin1String("TableSet"))
        return QStringLiteral("tables");
    if (sourceType == QLatin1String("MongoCollectionSet"))
        return QStringLiteral("collections");
    return QStringLiteral("files");
}

// The text is lower-cased, so "[Convert]" matches too. The result is empty when the file cannot be
// opened or holds no marker.
QString SessionKind(const QString &fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QString text = DecodeTextFile(file.readAll()).toLower();
    static const char *const markers[][2] = {{"[load]", "Load"},
                                             {"[unload]", "Unload"},
                                             {"[import]", "Import"},
                                             {"[export]", "Export"},
                                             {"[convert]", "Convert"}};
    // Markers are tried in array order, so a file holding both "[load]" and "[convert]" counts as
    // "Load".
    for (const auto &m : markers)
        if (text.contains(QLatin1String(m[0])))
            return QString::fromLatin1(m[1]);
    return QString();
}

std::unique_ptr<TConvertTypeOptions> TConvertTypeOptions::FromCode(const QString &convertType) {
    auto options = std::make_unique<TConvertTypeOptions>();
    options->ConvertType = convertType;
    options->CompleteTypes();
    return options;
}

void TConvertTypeOptions::CompleteTypes() {
    // The split is at the first "To". For "TableSetToTableSet", pos is 8, giving SourceType
    // "TableSet" and DestType "TableSet" (from pos + 2 = 10 on).
    const int pos = ConvertType.indexOf(QLatin1String("To"));
    if (pos < 0)
        return;
    // Values already set, for example read from a file, are kept rather than overwritten.
    if (SourceType.isEmpty())
        SourceType = ConvertType.left(pos);
    if (DestType.isEmpty())
        DestType = ConvertType.mid(pos + 2);
}

std::unique_ptr<TConvertTypeOptions> TConvertTypeOptions::FromSessionFile(const QString &fileName) {
    const QString kind = SessionKind(fileName);
    if (kind.isEmpty())
        return nullptr;
    auto options = std::make_unique<TConvertTypeOptions>();
    options->LoadFromFile(fileName, kind);
    // A session file of a known kind still gives null when either side's type is missing after
    // loading.
    if (options->SourceType.isEmpty() || options->DestType.isEmpty())
        return nullptr;
    return options;
}

std::unique_ptr<TConvertTypeOptions> TConvertTypeOptions::Copy() const {
    auto copy = std::make_unique<TConvertTypeOptions>(*this);
    // The copy is completed, so it has both side types even when only ConvertType was set.
    copy->CompleteTypes();
    return copy;
}

void TConvertTypeOptions::SaveToIni(TIniFile &ini, const QString &section) const {
    ini.WriteString(section, QStringLiteral("ConvertType"), ConvertType);
    ini.WriteString(section, QStringLiteral("SourceType"), SourceType);
    ini.WriteString(section, QStringLiteral("DestType"), DestType);
    ini.WriteString(section, QStringLiteral("SourceStoreType"), SourceStoreType);
}

void TConvertTypeOptions::LoadFromIni(const TMyIniFile &ini, const QString &section) {
    ConvertType = ini.ReadString(section, QStringLiteral("ConvertType"), QString());
    SourceType = ini.ReadString(section, QStringLiteral("SourceType"), QString());
    DestType = ini.ReadString(section, QStringLiteral("DestType"), QString());
    SourceStoreType = ini.ReadString(section, QStringLiteral("SourceStoreType"), QString());
}

bool TConvertTypeOptions::Equals(const TDataConvertModel &other) const {
    const auto &o = SameClass<TConvertTypeOptions>(other);
    return ConvertType == o.ConvertType && SourceType == o.SourceType && DestType == o.DestType &&
           SourceStoreType == o.SourceStoreType;
}

QString TConvertTypeOptions::GetDescription() const {
    return QStringLiteral("ConvertType: %1, SourceType: %2, DestType: %3, SourceStoreType: %4")
        .arg(ConvertType, SourceType, DestType, SourceStoreType);
}

// A set source with a single destination is many-to-one. A single source with a set destination
// falls through to None.
TConvertClass TConvertTypeOptions::Classify() const {
    const bool sourceSet = IsSetType(SourceType);
    const bool destSet = IsSetType(DestType);
    if (!sourceSet && !destSet)
        return TConvertClass::OneToOne;
    if (sourceSet && !destSet)
        return TConvertClass::NToOne;
    if (sourceSet && destSet)
        return TConvertClass::NToN;
    return TConvertClass::None;
}

} // namespace velmora
