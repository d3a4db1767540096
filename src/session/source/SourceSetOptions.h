// The source side of a session: one item (1To1) or the chosen items of a schema (NTo1, NToN),
// each read through one source options object.
#pragma once

#include "SchemaChoiceOptions.h"
#include "SourceOptions.h"

#include <memory>

namespace velmora {

class TConvertSessionObjectFactory;

class TSourceSetOptions : public TDataConvertModel {
public:
    // The source options come from the factory's NewSourceOptions(itemType).
    TSourceSetOptions(TConvertSessionObjectFactory &factory, QString itemType);

    const QString &ItemType() const { return m_itemType; }
    TSourceOptions &SourceOptions() { return *m_source; }
    const TSourceOptions &SourceOptions() const { return *m_source; }

    virtual int ItemCount() const = 0;
    virtual void SelectItem(int index) = 0;
    virtual QString GetSetDescription() const = 0;

protected:
    QString m_itemType;
    std::unique_ptr<TSourceOptions> m_source;
};

class T1ItemSourceSetOptions : public TSourceSetOptions {
public:
    using TSourceSetOptions::TSourceSetOptions;
    void SaveToIni(TIniFile &ini, const QString &section) const override;
    void LoadFromIni(const TMyIniFile &ini, const QString &section) override;
    bool Equals(const TDataConvertModel &other) const override;
    // Set by the wizard, which loads a session whose table was dropped since it was saved so
    // that its page can name what is missing: that table is then not sampled. Elsewhere (runs)
    // such a load fails with the reader's error.
    bool LoadMissingItem = false;
    void AfterLoad() override {
        if (LoadMissingItem && !m_source->ItemListed())
            m_source->ClearSample();
        else
            m_source->LoadColumns();
    }

    int ItemCount() const override { return 1; }
    void SelectItem(int) override {}
    QString GetSetDescription() const override { return m_source->GetSourceName(); }
};

class TNItemSourceSetOptions : public TSourceSetOptions {
public:
    // setType is "SetTypeNTo1" or "SetTypeNToN".
    TNItemSourceSetOptions(TConvertSessionObjectFactory &factory, const QString &itemType,
                           QString setType);
    void SaveToIni(TIniFile &ini, const QString &section) const override;
    void LoadFromIni(const TMyIniFile &ini, const QString &section) override;
    bool Equals(const TDataConvertModel &other) const override;

    int ItemCount() const override { return int(m_choice->ChosenItems().size()); }
    void SelectItem(int index) override;
    // Selects the chosen item with that name; false when no chosen item has it.
    bool SelectItemByName(const QString &name);
    QString GetSetDescription() const override { return m_choice->GetSetDescription(); }

    bool IsNToN() const { return m_setType == QLatin1String("SetTypeNToN"); }
    TSourceSetChoiceOptions &ChoiceOptions() { return *m_choice; }
    const TSourceSetChoiceOptions &ChoiceOptions() const { return *m_choice; }

private:
    QString m_setType;
    std::unique_ptr<TSourceSetChoiceOptions> m_choice;
};

} // namespace velmora
