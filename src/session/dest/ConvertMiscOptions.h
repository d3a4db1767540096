// The error budget of a run and its log file.
#pragma once

#include "session/DataConvertModel.h"

#include <QStringList>

namespace velmora {

class TConvertMiscOptions : public TDataConvertModel {
public:
    void SaveToIni(TIniFile &ini, const QString &section) const override;
    void LoadFromIni(const TMyIniFile &ini, const QString &section) override;
    bool Equals(const TDataConvertModel &other) const override;

    int ErrorsToAllow = 50;
    QString LogFile;
    // The write executor asked of the run ("one_by_one", "batch_operate", "values_array",
    // "simple_upsert", "loader"); empty: the writer chooses. Stored only when set.
    QString WriteStrategy;

    static const QStringList &WriteStrategies();
};

} // namespace velmora
