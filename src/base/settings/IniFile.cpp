/*
 * Keeps an INI file in memory as a list of its lines, each tagged as a section header, a key line
 * or other text, so that saving writes back comments, blank lines and untouched keys exactly as
 * read. The constructor parses the file once. Every lookup then scans that list in order:
 * FindSection finds the first matching header, SectionEnd finds the next header, and FindKey
 * searches the lines between them. Writes change only the list until UpdateFile joins the lines
 * and commits them to disk. TMyIniFile shares the same RawValue lookup but refuses over-long
 * values instead of cutting them.
 */
#include "IniFile.h"

#include "../Exception.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace velmora {

namespace {

// Windows-1252 code points for bytes 0x80..0x9F; the rest of the page equals Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Trims blanks, then strips one pair of matching enclosing quotes: `  "a b"  ` gives `a b` and
// `'x'` gives `x`. Mismatched `"a'` and a lone `"` (size 1) are kept as they are, and quotes
// inside the value stay.
QString trimValue(QString value) {
    value = value.trimmed();
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            value = value.mid(1, value.size() - 2);
    }
    return value;
}

} // namespace

// Strict UTF-8 is tried on the whole content first. On any error that result is discarded and
// every byte is mapped to exactly one character instead.
QString DecodeTextFile(const QByteArray &data) {
    QByteArrayView view(data);
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    // Stateless, so hasError reports only this single decode call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(view);
    if (!utf8.hasError())
        return text;
    text.clear();
    text.reserve(view.size());
    for (char c : view) {
        const auto b = static_cast<unsigned char>(c);
        // Bytes 0x80..0x9F index the 32-entry table at b - 0x80. Every other byte becomes the code
        // point of the same value, for example 0xE9 becomes U+00E9.
        text.append(b >= 0x80 && b < 0xA0 ? QChar(kCp1252High[b - 0x80]) : QChar(b));
    }
    return text;
}

TIniFile::TIniFile(QString fileName) : m_fileName(std::move(fileName)) {
    QFile file(m_fileName);
    // A missing or unreadable file leaves m_lines empty, so reads return defaults and UpdateFile
    // creates the file.
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QString text = DecodeTextFile(file.readAll());
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString raw = lines[i];
        // CRLF input is stored without '\r'; UpdateFile adds CRLF back to every line.
        if (raw.endsWith(QLatin1Char('\r')))
            raw.chop(1);
        // A file ending in a newline splits into a final empty piece. Dropping it keeps each save
        // from adding one more blank line.
        if (i == lines.size() - 1 && raw.isEmpty())
            break;
        Line line{raw, {}, {}, 0};
        const QString t = raw.trimmed();
        // "[Main] ; note" is the header of section "Main", since text after the first ']' is
        // ignored. A line with '=' but starting with ';' is a comment.
        if (t.startsWith(QLatin1Char('[')) && t.contains(QLatin1Char(']'))) {
            line.kind = 1;
            line.section = t.mid(1, t.indexOf(QLatin1Char(']')) - 1).trimmed();
        } else if (!t.startsWith(QLatin1Char(';')) && t.contains(QLatin1Char('='))) {
            line.kind = 2;
            // The key is the trimmed text before the first '=': " Width = 10" gives key "Width".
            // Key lines above the first header are kept but never found, because FindKey searches
            // only below a header.
            line.key = t.left(t.indexOf(QLatin1Char('='))).trimmed();
        }
        m_lines.push_back(std::move(line));
    }
}

// Only the first header with a name counts. Keys under a later header with the same name are not
// seen by reads or writes.
int TIniFile::FindSection(const QString &section) const {
    for (int i = 0; i < int(m_lines.size()); ++i)
        if (m_lines[i].kind == 1 && m_lines[i].section.compare(section, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Returns the index of the next header, or the line count. The section body is the open range
// (sectionLine, end).
int TIniFile::SectionEnd(int sectionLine) const {
    int i = sectionLine + 1;
    while (i < int(m_lines.size()) && m_lines[i].kind != 1)
        ++i;
    return i;
}

int TIniFile::FindKey(int sectionLine, const QString &key) const {
    const int end = SectionEnd(sectionLine);
    for (int i = sectionLine + 1; i < end; ++i)
        if (m_lines[i].kind == 2 && m_lines[i].key.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

std::optional<QString> TIniFile::RawValue(const QString &section, const QString &key) const {
    const int s = FindSection(section);
    if (s < 0)
        return std::nullopt;
    const int k = FindKey(s, key);
    if (k < 0)
        return std::nullopt;
    const QString &text = m_lines[k].text;
    // The value is everything after the first '=', so "a=b=c" reads "b=c", then trimmed and
    // unquoted.
    return trimValue(text.mid(text.indexOf(QLatin1Char('=')) + 1));
}

QString TIniFile::ReadString(const QString &section, const QString &key,
                             const QString &defaultValue) const {
    std::optional<QString> value = RawValue(section, key);
    if (!value)
        return defaultValue;
    if (value->size() > MaxValueLength())
        value->truncate(MaxValueLength());
    return *value;
}

int TIniFile::ReadInteger(const QString &section, const QString &key, int defaultValue) const {
    // Calls the virtual ReadString, so on TMyIniFile an over-long value throws here too. A missing
    // key gives empty text, which fails toInt and returns the default. "0x1F" and "0X1F" give 31,
    // " 42 " gives 42, and "12abc" gives the default.
    const QString text = ReadString(section, key, QString()).trimmed();
    bool ok = false;
    int value = 0;
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = text.mid(2).toInt(&ok, 16);
    else
        value = text.toInt(&ok, 10);
    return ok ? value : defaultValue;
}

bool TIniFile::ReadBool(const QString &section, const QString &key, bool defaultValue) const {
    // The default goes in as 1 or 0, so a missing or non-numeric value such as "true" returns
    // defaultValue unchanged, while "2" reads as true.
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool TIniFile::SectionExists(const QString &section) const { return FindSection(section) >= 0; }

bool TIniFile::ValueExists(const QString &section, const QString &key) const {
    return RawValue(section, key).has_value();
}

QStringList TIniFile::ReadSections() const {
    QStringList names;
    for (const Line &line : m_lines)
        if (line.kind == 1)
            names.append(line.section);
    return names;
}

QStringList TIniFile::ReadSection(const QString &section) const {
    QStringList keys;
    const int s = FindSection(section);
    if (s < 0)
        return keys;
    const int end = SectionEnd(s);
    for (int i = s + 1; i < end; ++i)
        if (m_lines[i].kind == 2)
            keys.append(m_lines[i].key);
    return keys;
}

void TIniFile::WriteString(const QString &section, const QString &key, const QString &value) {
    // A line break inside a value would split it on the next read; callers encode such values.
    if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')))
        throw EVelmora(QStringLiteral("The value of key \"%1\" in section \"%2\" contains a line "
                                      "break and cannot be written to \"%3\".")
                           .arg(key, section, m_fileName));
    const QString &flat = value;
    // Written as key=value with no spaces or quoting. Reading goes through trimValue, so a value
    // with outer blanks or enclosing quotes does not read back identically.
    Line line{key + QLatin1Char('=') + flat, {}, key, 2};
    int s = FindSection(section);
    if (s < 0) {
        // A new section is appended at the end of the file, with the key directly under it.
        m_lines.push_back(Line{QLatin1Char('[') + section + QLatin1Char(']'), section, {}, 1});
        m_lines.push_back(std::move(line));
        return;
    }
    const int k = FindKey(s, key);
    if (k >= 0) {
        // The stored spelling of the key name and its position are kept, but the whole line is
        // replaced, so spacing around '=' is lost.
        line.key = m_lines[k].key;
        line.text = line.key + QLatin1Char('=') + flat;
        m_lines[k] = std::move(line);
        return;
    }
    // New keys go after the section's last key, before trailing blank lines.
    int insertAt = SectionEnd(s);
    // Walks back over blank lines only: in "[A] / x=1 / blank / [B]" the new key lands after x=1,
    // keeping the blank separator. The condition insertAt > s + 1 stops the walk at the header
    // itself.
    while (insertAt > s + 1 && m_lines[insertAt - 1].kind == 0 &&
           m_lines[insertAt - 1].text.trimmed().isEmpty())
        --insertAt;
    m_lines.insert(m_lines.begin() + insertAt, std::move(line));
}

void TIniFile::WriteInteger(const QString &section, const QString &key, int value) {
    WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString &section, const QString &key, bool value) {
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::DeleteKey(const QString &section, const QString &key) {
    const int s = FindSection(section);
    if (s < 0)
        return;
    const int k = FindKey(s, key);
    // Only the first matching key line is removed; a missing section or key does nothing.
    if (k >= 0)
        m_lines.erase(m_lines.begin() + k);
}

void TIniFile::EraseSection(const QString &section) {
    const int s = FindSection(section);
    if (s < 0)
        return;
    // Removes the header and everything up to the next header, including that section's comments
    // and blank lines.
    m_lines.erase(m_lines.begin() + s, m_lines.begin() + SectionEnd(s));
}

void TIniFile::UpdateFile() const {
    QString text;
    for (const Line &line : m_lines) {
        text += line.text;
        text += QStringLiteral("\r\n");
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file as it was. Output is always UTF-8, even for a file that was read
    // as Windows-1252.
    QSaveFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        throw EInOutError(
            QStringLiteral("Cannot write file \"%1\": %2").arg(m_fileName, file.errorString()));
}

QString TMyIniFile::ReadString(const QString &section, const QString &key,
                               const QString &defaultValue) const {
    std::optional<QString> value = RawValue(section, key);
    if (!value)
        return defaultValue;
    // Values up to MaxLongValue come back whole. Anything longer throws rather than being cut as
    // the base class does.
    if (value->size() > MaxLongValue)
        throw EVelmora(QStringLiteral("The value of key \"%1\" in section \"%2\" of file \"%3\" is "
                                      "longer than %4 characters.")
                           .arg(key, section, FileName())
                           .arg(MaxLongValue));
    return *value;
}

} // namespace velmora
