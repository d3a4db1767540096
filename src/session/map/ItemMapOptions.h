// Which source item goes to which destination item, and the per-item selection of a run.
#pragma once

#include "session/DataConvertModel.h"

namespace velmora {

class TSourceSetOptions;
class TDestSetOptions;

class TItemMapOptions : public TDataConvertModel {
public:
    // The session's sets (not owned), given once after creation.
    virtual void SetSourceSet(TSourceSetOptions *source) { m_sourceSet = source; }
    virtual void SetDestSet(TDestSetOptions *dest) { m_destSet = dest; }
    TSourceSetOptions *SourceSet() const { return m_sourceSet; }
    TDestSetOptions *DestSet() const { return m_destSet; }
    // The source set's item count.
    virtual int ItemCount() const;
    virtual void SelectItem(int index) = 0;
    virtual void AfterConvertOne(int) {}

    void SaveToIni(TIniFile &, const QString &) const override {}
    void LoadFromIni(const TMyIniFile &, const QString &) override {}
    bool Equals(const TDataConvertModel &other) const override;

protected:
    TSourceSetOptions *m_sourceSet = nullptr;
    TDestSetOptions *m_destSet = nullptr;
};

class T1To1ItemMapOptions : public TItemMapOptions {
public:
    void SelectItem(int) override {}
};

// Many tables into one: selects each source table in turn and tells the single destination
// whether this is the first or the last item.
class TNTo1ItemMapOptions : public TItemMapOptions {
public:
    void SelectItem(int index) override;
};

// One item of a many-to-many map.
struct TItemMapItem {
    bool Enabled = true;
    QString SourceName;
    QString DestName;
    bool operator==(const TItemMapItem &) const = default;
};

} // namespace velmora
