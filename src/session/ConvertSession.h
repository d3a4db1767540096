// A conversion session: its six options objects in a fixed order, and the hand-over record
// of the item being converted.
#pragma once

#include "TaskSession.h"

#include <memory>
#include <vector>

namespace velmora {

class TConvertSessionObjectFactory;
class TDataConvertModel;
class TConvertTypeOptions;
class TSourceSetOptions;
class TDestSetOptions;
class TItemMapOptions;
class TConvertRowsSelectOptions;
class TConvertMiscOptions;
class TSourceOptions;
class TDestOptions;

// What the engine's convert item needs of the current item; ConfigOne fills it.
struct TConvertItemSetting {
    bool IsMultiItem = false;
    TConvertTypeOptions *ConvertTypeOptions = nullptr;
    TSourceOptions *SourceOptions = nullptr;
    TDestOptions *DestOptions = nullptr;
    TConvertRowsSelectOptions *RowsSelectOptions = nullptr;
    TConvertMiscOptions *MiscOptions = nullptr;
};

class TConvertSession : public TTaskSession {
public:
    // Takes ownership of options; the sets and the item map come from factory, which must
    // outlive the session. Throws the factory's error for an unclassifiable convert type.
    TConvertSession(TConvertSessionObjectFactory &factory,
                    std::unique_ptr<TConvertTypeOptions> options);
    ~TConvertSession() override;

    // Reads every options object from the file's main section, then runs its AfterLoad. A
    // file that cannot be read, or that names another convert type than the session's, throws
    // an EVelmora naming the file.
    void Load(const QString &fileName) override;
    bool Equals(const TTaskSession &other) const override;
    void SaveToFile(const QString &fileName) override;
    bool IsBlank() const override;
    std::unique_ptr<TTaskSession> Clone() const override;
    QString GetDescription() const override;

    int ItemCount() const;
    // Selects item index in the item map, logs every object's description and refills the
    // convert item setting.
    void ConfigOne(int index);
    void AfterConvertOne(int index);
    QString CurrentSourceName() const;
    QString CurrentDestName() const;
    bool CanConvertData() const;

    const std::vector<std::unique_ptr<TDataConvertModel>> &Models() const { return m_models; }
    TConvertTypeOptions &ConvertTypeOptions() const { return *m_convertType; }
    TSourceSetOptions &SourceSetOptions() const { return *m_sourceSet; }
    TDestSetOptions &DestSetOptions() const { return *m_destSet; }
    TItemMapOptions &ItemMapOptions() const { return *m_itemMap; }
    TConvertRowsSelectOptions &RowsSelectOptions() const { return *m_rowsSelect; }
    TConvertMiscOptions &MiscOptions() const { return *m_misc; }
    const TConvertItemSetting &ConvertItem() const { return m_item; }
    TConvertSessionObjectFactory &Factory() const { return m_factory; }

private:
    TConvertSessionObjectFactory &m_factory;
    std::vector<std::unique_ptr<TDataConvertModel>> m_models; // owns the six, in file order
    TConvertTypeOptions *m_convertType;
    TSourceSetOptions *m_sourceSet;
    TDestSetOptions *m_destSet;
    TItemMapOptions *m_itemMap;
    TConvertRowsSelectOptions *m_rowsSelect;
    TConvertMiscOptions *m_misc;
    TConvertItemSetting m_item;
};

} // namespace velmora
