// Base of every options object of a session: saved into and loaded from one section of a
// session file, compared by value, described in one line for the debug log.
#pragma once

#include "base/RttiUtil.h"
#include "base/settings/IniFile.h"

#include <QString>

namespace velmora {

class TDataConvertModel : public TObject {
public:
    // Opens the file, writes this object's keys into section and writes the file back; keys
    // already in the file keep their place, others stay untouched.
    void SaveToFile(const QString &fileName, const QString &section) const;
    // Reads this object's keys from section; missing keys take their defaults.
    void LoadFromFile(const QString &fileName, const QString &section);

    // The same two on an open file, so a session writes or reads all its objects in one pass.
    virtual void SaveToIni(TIniFile &ini, const QString &section) const = 0;
    virtual void LoadFromIni(const TMyIniFile &ini, const QString &section) = 0;
    // Value equality with an object of the same class; another class throws the cast error.
    virtual bool Equals(const TDataConvertModel &other) const = 0;
    // Runs after a load, and after the wizard changed the object, to refresh derived data.
    virtual void AfterLoad() {}
    virtual QString GetDescription() const;

protected:
    template <class T> const T &SameClass(const TDataConvertModel &other) const {
        if (auto *typed = dynamic_cast<const T *>(&other))
            return *typed;
        throw TRttiUtil::CastError(other.ClassName(), ClassName(), other.ClassName());
    }
};

} // namespace velmora
