// Which rows of each item are converted: all, or a number of rows after some skipped ones.
#pragma once

#include "session/DataConvertModel.h"

namespace velmora {

class TConvertRowsSelectOptions : public TDataConvertModel {
public:
    void SaveToIni(TIniFile &ini, const QString &section) const override;
    // Negative counts in a damaged file read as 0.
    void LoadFromIni(const TMyIniFile &ini, const QString &section) override;
    bool Equals(const TDataConvertModel &other) const override;

    // Only "Part" (any case) restricts the rows.
    bool IsPart() const {
        return LoadRowsType.compare(QLatin1String("part"), Qt::CaseInsensitive) == 0;
    }

    QString LoadRowsType; // "All" or "Part"
    int LoadRows = 0;
    int SkipRows = 0;
};

} // namespace velmora
