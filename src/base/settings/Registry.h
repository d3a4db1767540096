// Per-user settings under key paths such as "Software\Halvorn\Velmora", kept with QSettings
// (the user's registry hive on Windows, an INI file under ~/.config on Linux).
// "Software\<Org>\<App>\<Sub>..." maps to QSettings(<Org>, <App>) and group <Sub>/...
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class QSettings;

namespace velmora {

// Opens the settings store for a key path; null when the path has no organisation part.
std::unique_ptr<QSettings> OpenRegKey(const QString &keyPath);

// The value's text; a missing value is created with empty text and read as empty.
QString ReadRegString(const QString &keyPath, const QString &valueName);
void WriteRegString(const QString &keyPath, const QString &valueName, const QString &text);

// Most-recently-used list of file names under a key path: newest first, no duplicates.
class TMruList {
public:
    explicit TMruList(QString keyPath, int capacity = 10);
    QStringList Items() const;
    void Add(const QString &item); // moves an existing entry to the top
    void Remove(const QString &item);
    int Capacity() const { return m_capacity; }

private:
    void Save(const QStringList &items) const;
    QString m_keyPath;
    int m_capacity;
};

} // namespace velmora
