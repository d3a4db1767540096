// The convert type of a session ("TableToTable", ...) with its source and destination types,
// and the rules that classify a convert type.
#pragma once

#include "DataConvertModel.h"

#include <memory>

namespace velmora {

// How many items go where: one to one, many to one, many to many, or none of them (a single
// source with a set destination), which every class-dependent factory operation refuses.
enum class TConvertClass { None, OneToOne, NToOne, NToN };

// True when the type name contains "Set" (case-sensitive).
bool IsSetType(const QString &type);
// The text before "Set" ("TableSet" gives "Table"); the type itself when it holds no "Set".
QString ItemType(const QString &setType);
// "tables", "collections" or "files": the word for the items of a source type in messages.
QString ItemsWord(const QString &sourceType);
// The main section named by the first marker found in the file ("[load]" ... "[convert]",
// ignoring case): "Load", "Unload", "Import", "Export" or "Convert"; empty when none occurs
// or the file cannot be read.
QString SessionKind(const QString &fileName);

class TConvertTypeOptions : public TDataConvertModel {
public:
    TConvertTypeOptions() = default;
    // From a code: the types are the text before and after its first "To".
    static std::unique_ptr<TConvertTypeOptions> FromCode(const QString &convertType);
    // From a session file: null when the file has no known section or lacks either type.
    static std::unique_ptr<TConvertTypeOptions> FromSessionFile(const QString &fileName);
    // A copy; an empty source or destination type is filled from the convert type.
    std::unique_ptr<TConvertTypeOptions> Copy() const;

    void SaveToIni(TIniFile &ini, const QString &section) const override;
    void LoadFromIni(const TMyIniFile &ini, const QString &section) override;
    bool Equals(const TDataConvertModel &other) const override;
    QString GetDescription() const override;

    TConvertClass Classify() const;
    // Fills an empty source or destination type from the convert type.
    void CompleteTypes();

    QString ConvertType;
    QString SourceType;
    QString DestType;
    QString SourceStoreType;
};

} // namespace velmora
