// Base of sessions: a file name, the main section of its file and a recent-files list.
#pragma once

#include "SessionFileSetting.h"
#include "base/RttiUtil.h"
#include "base/settings/Registry.h"

#include <memory>

namespace velmora {

class TTaskSession : public TObject {
public:
    TTaskSession();
    ~TTaskSession() override;

    // Takes the recent-list key ("Software\Halvorn\Velmora\" + RegistryKey), filter, default
    // extension and section from the convert type's setting.
    void Setup(const TSessionFileSetting &setting);

    // Keeps the old file as name + ".bak", writes the keys, then remembers the name and adds
    // it to the recent list. Throws EInOutError when the file cannot be written; FileName and
    // the recent list are then unchanged.
    virtual void Save(const QString &fileName);
    virtual void Load(const QString &fileName) = 0;
    virtual bool Equals(const TTaskSession &other) const = 0;
    // Writes the keys only: no backup, no recent-list entry.
    virtual void SaveToFile(const QString &fileName) = 0;
    virtual bool IsBlank() const = 0;
    virtual std::unique_ptr<TTaskSession> Clone() const = 0;
    virtual QString GetDescription() const = 0;

    TMruList *RecentList() const { return m_recentList.get(); }
    QString Filter;
    QString DefaultExt;
    QString SectionName;
    QString FileName;

protected:
    void AddToRecentList(const QString &fileName);

private:
    std::unique_ptr<TMruList> m_recentList;
};

} // namespace velmora
