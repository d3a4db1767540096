// The error budget of a run and its log file.
#pragma once

#include "session/DataConvertModel.h"

namespace velmora {

class TConvertMiscOptions : public TDataConvertModel {
public:
    void SaveToIni(TIniFile &ini, const QString &section) const override;
    void LoadFromIni(const TMyIniFile &ini, const QString &section) override;
    bool Equals(const TDataConvertModel &other) const override;

    int ErrorsToAllow = 50;
    QString LogFile;
};

} // namespace velmora
