/*
 * Provides the file-level save and load by opening the named ini file and handing it to the
 * subclass's SaveToIni or LoadFromIni.
 */
#include "DataConvertModel.h"

namespace velmora {

void TDataConvertModel::SaveToFile(const QString &fileName, const QString &section) const {
    TIniFile ini(fileName);
    SaveToIni(ini, section);
    ini.UpdateFile();
}

void TDataConvertModel::LoadFromFile(const QString &fileName, const QString &section) {
    TMyIniFile ini(fileName);
    LoadFromIni(ini, section);
}

QString TDataConvertModel::GetDescription() const {
    return QStringLiteral("DataConvertModel class ") + ClassName();
}

} // namespace velmora
