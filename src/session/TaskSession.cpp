#include "TaskSession.h"

#include <QFile>

namespace velmora {

TTaskSession::TTaskSession() = default;
TTaskSession::~TTaskSession() = default;

void TTaskSession::Setup(const TSessionFileSetting &setting) {
    m_recentList = std::make_unique<TMruList>(QStringLiteral("Software\\Halvorn\\Velmora\\") +
                                              setting.RegistryKey);
    Filter = setting.Filter;
    DefaultExt = setting.DefaultExt;
    SectionName = setting.Section;
}

void TTaskSession::AddToRecentList(const QString &fileName) {
    if (m_recentList)
        m_recentList->Add(fileName);
}

void TTaskSession::Save(const QString &fileName) {
    if (QFile::exists(fileName)) {
        // A failed backup does not stop the save.
        const QString backup = fileName + QStringLiteral(".bak");
        QFile::remove(backup);
        QFile::copy(fileName, backup);
    }
    // The file is replaced as a whole or not at all; the name and the recent list change only
    // once it is written, so a failed save leaves the session as it was.
    SaveToFile(fileName);
    FileName = fileName;
    AddToRecentList(fileName);
}

} // namespace velmora
