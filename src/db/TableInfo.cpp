/*
 * Stores name=value entries in order in a vector and searches it linearly, ignoring case. SetValue
 * and Remove act on the first match only. Append never checks for an existing name, so duplicates
 * can exist, and lookups then see only the first. FromStringList builds the list by appending, so
 * duplicate lines are kept.
 */
#include "TableInfo.h"

namespace velmora {

QStringList TNameValueList::Names() const {
    QStringList names;
    names.reserve(m_items.size());
    for (const auto &item : m_items)
        names.append(item.first);
    return names;
}

int TNameValueList::IndexOfName(const QString &name) const {
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i].first.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString TNameValueList::Value(const QString &name) const {
    const int i = IndexOfName(name);
    return i < 0 ? QString() : m_items[i].second;
}

void TNameValueList::SetValue(const QString &name, const QString &value) {
    const int i = IndexOfName(name);
    if (i < 0)
        m_items.append({name, value});
    else
        m_items[i].second = value;
}

void TNameValueList::Remove(const QString &name) {
    const int i = IndexOfName(name);
    if (i >= 0)
        m_items.removeAt(i);
}

QStringList TNameValueList::ToStringList() const {
    QStringList lines;
    lines.reserve(m_items.size());
    for (const auto &item : m_items)
        lines.append(item.first + QLatin1Char('=') + item.second);
    return lines;
}

TNameValueList TNameValueList::FromStringList(const QStringList &lines) {
    TNameValueList list;
    for (const QString &line : lines) {
        // Splits at the first '=', so "a=b=c" gives name "a" and value "b=c"; a line without '='
        // becomes a name with an empty value.
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            list.Append(line, QString());
        else
            list.Append(line.left(eq), line.mid(eq + 1));
    }
    return list;
}

} // namespace velmora
