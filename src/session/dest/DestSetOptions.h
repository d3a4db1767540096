// The destination side of a session: one table (1To1, NTo1) or a schema that receives every
// chosen source table under a derived name (NToN).
#pragma once

#include "DestOptions.h"
#include "SchemaContainOptions.h"

#include <memory>

namespace velmora {

class TConvertSessionObjectFactory;

class TDestSetOptions : public TDataConvertModel {
public:
    // The destination options come from the factory's NewDestOptions(itemType).
    TDestSetOptions(TConvertSessionObjectFactory &factory, QString itemType);

    const QString &ItemType() const { return m_itemType; }
    TDestOptions &DestOptions() { return *m_dest; }
    const TDestOptions &DestOptions() const { return *m_dest; }
    virtual QString GetSetDescription() const = 0;

protected:
    QString m_itemType;
    std::unique_ptr<TDestOptions> m_dest;
};

class T1ItemDestSetOptions : public TDestSetOptions {
public:
    using TDestSetOptions::TDestSetOptions;
    void SaveToIni(TIniFile &ini, const QString &section) const override;
    void LoadFromIni(const TMyIniFile &ini, const QString &section) override;
    bool Equals(const TDataConvertModel &other) const override;
    void AfterLoad() override { m_dest->AfterLoad(); }
    QString GetSetDescription() const override { return m_dest->GetDestName(); }
};

class TNItemDestSetOptions : public TDestSetOptions {
public:
    TNItemDestSetOptions(TConvertSessionObjectFactory &factory, const QString &itemType);
    void SaveToIni(TIniFile &ini, const QString &section) const override;
    void LoadFromIni(const TMyIniFile &ini, const QString &section) override;
    bool Equals(const TDataConvertModel &other) const override;
    void AfterLoad() override { m_contain->RefreshTables(); }
    QString GetSetDescription() const override { return m_contain->GetSetDescription(); }

    // Points the per-item destination at the table derived from destName (schema, name with
    // "\" and "/" as "_", the batch import type as write mode, no fields) and reads its
    // structure.
    void SelectDestItem(const QString &destName);
    bool IsNewTable(const QString &destName) const { return m_contain->IsNewTable(destName); }
    TDestSetContainOptions &ContainOptions() { return *m_contain; }
    const TDestSetContainOptions &ContainOptions() const { return *m_contain; }

private:
    std::unique_ptr<TDestSetContainOptions> m_contain;
};

} // namespace velmora
