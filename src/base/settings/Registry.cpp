/*
 * Maps backslash-separated key paths onto QSettings stores, opening a fresh QSettings on each
 * call, so no state is held between calls. TMruList keeps its entries as values named
 * "1".."capacity" under its key path. Add and Remove read the list, change it and rewrite the
 * whole range.
 */
#include "Registry.h"

#include <QSettings>

namespace velmora {

std::unique_ptr<QSettings> OpenRegKey(const QString &keyPath) {
    // "Software\Org\App\A\B" maps to QSettings("Org", "App") with group "A/B". A leading
    // "Software" is optional and matched ignoring case, and empty parts from doubled backslashes
    // are dropped.
    QStringList parts = keyPath.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    if (!parts.isEmpty() && parts.front().compare(QLatin1String("Software"), Qt::CaseInsensitive) == 0)
        parts.removeFirst();
    if (parts.size() < 2)
        return nullptr;
    auto settings = std::make_unique<QSettings>(parts[0], parts[1]);
    if (parts.size() > 2)
        settings->beginGroup(parts.mid(2).join(QLatin1Char('/')));
    return settings;
}

QString ReadRegString(const QString &keyPath, const QString &valueName) {
    auto settings = OpenRegKey(keyPath);
    if (!settings)
        return QString();
    if (!settings->contains(valueName)) {
        // Reading a missing value also writes it with empty text.
        settings->setValue(valueName, QString());
        return QString();
    }
    return settings->value(valueName).toString();
}

void WriteRegString(const QString &keyPath, const QString &valueName, const QString &text) {
    if (auto settings = OpenRegKey(keyPath))
        settings->setValue(valueName, text);
}

TMruList::TMruList(QString keyPath, int capacity)
    : m_keyPath(std::move(keyPath)), m_capacity(capacity) {}

QStringList TMruList::Items() const {
    QStringList items;
    auto settings = OpenRegKey(m_keyPath);
    if (!settings)
        return items;
    for (int i = 1; i <= m_capacity; ++i) {
        const QString item = settings->value(QString::number(i)).toString();
        // Stops at the first empty or missing slot, so entries after a gap are not returned.
        if (item.isEmpty())
            break;
        items.append(item);
    }
    return items;
}

void TMruList::Add(const QString &item) {
    if (item.isEmpty())
        return;
    QStringList items = Items();
    // Matching is exact and case-sensitive. After prepend the list may hold capacity + 1 items;
    // Save writes only the first capacity of them, dropping the oldest.
    items.removeAll(item);
    items.prepend(item);
    Save(items);
}

void TMruList::Remove(const QString &item) {
    QStringList items = Items();
    items.removeAll(item);
    Save(items);
}

void TMruList::Save(const QStringList &items) const {
    auto settings = OpenRegKey(m_keyPath);
    if (!settings)
        return;
    for (int i = 1; i <= m_capacity; ++i) {
        if (i <= items.size())
            settings->setValue(QString::number(i), items[i - 1]);
        else
            settings->remove(QString::number(i));
    }
}

} // namespace velmora
