// A table's structure as the dictionaries report it and the table creator consumes it.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <utility>

namespace velmora {

// An ordered list of name=value entries; names compare ignoring case. Unlike a plain string
// list, setting an empty value keeps the entry (an empty default is not a missing one).
class TNameValueList {
public:
    int Count() const { return int(m_items.size()); }
    bool IsEmpty() const { return m_items.isEmpty(); }
    const QString &Name(int i) const { return m_items[i].first; }
    const QString &ValueFromIndex(int i) const { return m_items[i].second; }
    QStringList Names() const;
    int IndexOfName(const QString &name) const; // -1 when absent
    bool Contains(const QString &name) const { return IndexOfName(name) >= 0; }
    // The value of name, empty when absent.
    QString Value(const QString &name) const;
    // Replaces the value of an existing entry in place, else appends one.
    void SetValue(const QString &name, const QString &value);
    void Append(const QString &name, const QString &value) { m_items.append({name, value}); }
    void Remove(const QString &name);
    void Clear() { m_items.clear(); }
    // "name=value" lines.
    QStringList ToStringList() const;
    static TNameValueList FromStringList(const QStringList &lines);
    bool operator==(const TNameValueList &) const = default;

private:
    QVector<std::pair<QString, QString>> m_items;
};

class TTableInfo {
public:
    QString Schema;
    QString TableName;
    QStringList FieldNames;        // server order
    TNameValueList FieldTypes;     // name=type text: varchar(50), decimal(10,2), int
    TNameValueList NotNulls;       // name="-1" (not null) or "0"
    TNameValueList PrimaryKeys;    // name="-1" for primary-key columns only
    TNameValueList AutoIncrements; // name="-1" for auto-increment/identity columns
    TNameValueList Defaults;       // name=default text as the server reports it
    TNameValueList IndexFields;    // index name=columns joined with ","
    TNameValueList IndexKinds;     // index name="UNIQUE" or "NON_UNIQUE"
};

// The table creator's view of one column.
struct TFieldInfo {
    QString Name;
    QString FieldType;
    bool NotNull = false;
    bool PrimaryKey = false;
    bool AutoIncrement = false;
    QString DefaultValue;
};

} // namespace velmora
