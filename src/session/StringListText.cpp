/*
 * Converts between string lists and the text forms used inside session-file values:
 * comma-delimited text with double-quote escaping, splitting of trimmed text, boolean parsing,
 * case-insensitive name=value lists and protection of ini values. FromCommaText reads the quoting
 * that ToCommaText writes. ProtectIniValue adds the quotes that an ini reader strips, so a value
 * written through WriteText reads back unchanged.
 */
#include "StringListText.h"

#include "base/Exception.h"

namespace velmora {

namespace {
// Codes 1 to 32 count as blanks. NUL is left out because FromCommaText treats it as the end of the
// text.
bool isBlank(QChar c) {
    return c.unicode() >= 1 && c.unicode() <= ' ';
}
} // namespace

QString ToCommaText(const QStringList &items) {
    QStringList parts;
    parts.reserve(items.size());
    for (const QString &item : items) {
        // An empty item is written as "" so that it stays visible, e.g. {"a", "", "b"} gives
        // a,"",b.
        bool quote = item.isEmpty();
        for (QChar c : item)
            if (c.unicode() <= ' ' || c == QLatin1Char(',') || c == QLatin1Char('"')) {
                quote = true;
                break;
            }
        if (quote) {
            QString q = item;
            // Inner quotes are doubled, e.g. he"y is written as "he""y" and {"a b", "x"} gives "a
            // b",x.
            q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            parts.append(QLatin1Char('"') + q + QLatin1Char('"'));
        } else {
            parts.append(item);
        }
    }
    return parts.join(QLatin1Char(','));
}

QStringList FromCommaText(const QString &text) {
    QStringList result;
    const int n = int(text.size());
    int p = 0;
    // Blanks before the first item are skipped. Empty or all-blank text gives an empty list.
    while (p < n && isBlank(text[p]))
        ++p;
    while (p < n) {
        QString item;
        if (text[p] == QLatin1Char('"')) {
            ++p;
            while (p < n) {
                if (text[p] == QLatin1Char('"')) {
                    // A doubled quote inside a quoted item gives one quote character. A quote that
                    // is not doubled closes the item. With no closing quote, the item runs to the
                    // end of the text.
                    if (p + 1 < n && text[p + 1] == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text[p++];
            }
            // Text after a closing quote up to the next delimiter belongs to no item.
            while (p < n && !isBlank(text[p]) && text[p] != QLatin1Char(',') && text[p] != QChar(0))
                ++p;
        } else {
            const int start = p;
            // An unquoted item ends at a comma or at any character up to a space, NUL included.
            while (p < n && text[p].unicode() > ' ' && text[p] != QLatin1Char(','))
                ++p;
            item = text.mid(start, p - start);
        }
        result.append(item);
        while (p < n && isBlank(text[p]))
            ++p;
        // Anything after the blanks other than a comma or NUL starts the next item, so blanks also
        // split: "a b" gives {"a", "b"}.
        if (p < n && text[p] == QLatin1Char(',')) {
            // A comma that is the very last character adds a final empty item: "a," gives {"a",
            // ""}.
            if (p + 1 == n)
                result.append(QString());
            do
                ++p;
            while (p < n && isBlank(text[p]));
        } else if (p < n && text[p] == QChar(0)) {
            break;
        }
    }
    return result;
}

QStringList SplitTrimmed(const QString &text, QChar separator) {
    // Only the whole text is trimmed, not the pieces: "a| b " gives {"a", " b"}. The empty check
    // avoids the {""} that split would return for empty text.
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    return t.split(separator);
}

bool StrToBool(const QString &text) {
    const QString t = text.trimmed();
    // "true" and "false" match in any case after trimming.
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    // Any number is accepted: "-1" and "2.5" give true, "0" gives false.
    const double value = t.toDouble(&ok);
    if (ok)
        return value != 0;
    // The message quotes the text as given, before trimming.
    throw EVelmora(QStringLiteral("'%1' is not a valid boolean value").arg(text));
}

} // namespace velmora

namespace velmora {

QString ValueOf(const TNameValues &list, const QString &name) {
    // The first entry whose name matches, ignoring case, wins. A missing name gives a null string,
    // which reads as empty.
    for (const auto &entry : list)
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return entry.second;
    return QString();
}

bool HasName(const TNameValues &list, const QString &name) {
    for (const auto &entry : list)
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void SetValue(TNameValues &list, const QString &name, const QString &value) {
    // An existing entry is updated in place, keeping its position and the case of its stored name.
    // Only a new name is appended, so the list keeps insertion order.
    for (auto &entry : list)
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
            entry.second = value;
            return;
        }
    list.append({name, value});
}

} // namespace velmora

namespace velmora {

QString ProtectIniValue(const QString &value) {
    if (value.isEmpty())
        return value;
    const QChar first = value.front();
    // A value such as 'abc' or "x" counts as quoted; a single quote character alone does not,
    // since two characters are needed.
    const bool quoted = value.size() >= 2 && value.back() == first &&
                        (first == QLatin1Char('"') || first == QLatin1Char('\''));
    // Example: " x" becomes "\" x\"" and 'abc' becomes "'abc'". The reader removes the outer pair
    // and gets the original back.
    if (quoted || value.trimmed().size() != value.size())
        return QLatin1Char('"') + value + QLatin1Char('"');
    return value;
}

} // namespace velmora
