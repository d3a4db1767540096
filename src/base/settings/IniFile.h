// INI files read and written the way the program's settings and session files need:
// sections and keys compared ignoring case, a rewritten key keeps its place, keys that are not
// written stay, values trimmed of blanks and of one pair of enclosing quotes when read.
// Files are written as UTF-8; a file that is not valid UTF-8 is read as Windows-1252.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace velmora {

class TIniFile {
public:
    // Reads the file when it exists; a missing file is an empty one.
    explicit TIniFile(QString fileName);
    virtual ~TIniFile() = default;

    const QString &FileName() const { return m_fileName; }

    // A value longer than MaxValueLength() is cut there, as the standard INI reader does.
    virtual QString ReadString(const QString &section, const QString &key,
                               const QString &defaultValue) const;
    // Decimal text, or hexadecimal after "0x"; anything else gives the default.
    int ReadInteger(const QString &section, const QString &key, int defaultValue) const;
    // Read as an integer: 0 is false, any other number true, other text the default.
    bool ReadBool(const QString &section, const QString &key, bool defaultValue) const;

    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &key) const;
    QStringList ReadSections() const;
    QStringList ReadSection(const QString &section) const; // key names in file order

    // Changes the copy in memory; UpdateFile writes it out. A value with a line break is
    // refused (EVelmora): it could not be read back.
    void WriteString(const QString &section, const QString &key, const QString &value);
    void WriteInteger(const QString &section, const QString &key, int value);
    void WriteBool(const QString &section, const QString &key, bool value); // "1" / "0"
    void DeleteKey(const QString &section, const QString &key);
    void EraseSection(const QString &section);
    // Writes the file as UTF-8. Throws EInOutError when it cannot.
    void UpdateFile() const;

    virtual int MaxValueLength() const { return 2047; }

protected:
    // The raw value as stored, after trimming and quote removal; nullopt when absent.
    std::optional<QString> RawValue(const QString &section, const QString &key) const;

private:
    struct Line {
        QString text;    // the line as stored
        QString section; // for section headers: the section name
        QString key;     // for key lines: the key name
        int kind = 0;    // 0 other, 1 section header, 2 key=value
    };
    int FindSection(const QString &section) const;
    int FindKey(int sectionLine, const QString &key) const;
    int SectionEnd(int sectionLine) const;

    QString m_fileName;
    std::vector<Line> m_lines;
};

// The reader for session files: values of up to 307,200 characters come back whole. A longer
// value is refused with an error naming file, section and key (cutting it would silently change
// a query); the other values of the file stay readable.
class TMyIniFile : public TIniFile {
public:
    using TIniFile::TIniFile;
    static constexpr int MaxLongValue = 307200;
    QString ReadString(const QString &section, const QString &key,
                       const QString &defaultValue) const override;
    int MaxValueLength() const override { return MaxLongValue; }
};

// Decodes file content: UTF-8 when valid (a BOM is skipped), else Windows-1252.
QString DecodeTextFile(const QByteArray &data);

} // namespace velmora
