/*
 * Holds what every file writer shares: output columns, the source's columns and kinds, and a file
 * name expanded from a template. InitBySourceTableStruct fills the source side once per run, and
 * SetFileName turns the template into the real name at call time. Each SetValue turns a value into
 * text and hands it to SetTextValue, the hook that subclasses override to build their output.
 */
#include "FileWriter.h"

#include "engine/struct/TableStruct.h"

namespace velmora {

TFieldType TFileWriter::SourceFieldType(const QString &column) const {
    // Keys are upper-cased on both insert and lookup, so "Name" and "NAME" reach the same entry;
    // an unknown name gives ftUnknown.
    return m_fieldTypes.value(column.toUpper(), ftUnknown);
}

void TFileWriter::SetSourceFieldType(const QString &column, TFieldType type) {
    m_fieldTypes.insert(column.toUpper(), type);
}

void TFileWriter::SetFileName(const QString &name) {
    SetFileName(name, QDateTime::currentDateTime());
}

void TFileWriter::SetFileName(const QString &name, const QDateTime &now) {
    m_fileNameTemplate = name;
    m_fileName = ExpandFileName(name, now);
}

QString TFileWriter::ExpandFileName(const QString &name, const QDateTime &now) {
    // Names without '#' cannot hold a placeholder and skip the six replacements.
    if (!name.contains(QLatin1Char('#')))
        return name;
    // Pads to two digits: 7 gives "07". The year is padded to four.
    auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    const QDate d = now.date();
    const QTime t = now.time();
    const std::pair<const char *, QString> fields[] = {
        {"#yyyy#", QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0'))},
        {"#mm#", two(d.month())},
        {"#dd#", two(d.day())},
        {"#hh#", two(t.hour())},
        {"#mi#", two(t.minute())},
        {"#ss#", two(t.second())},
    };
    QString result = name;
    // Matching ignores case, so "#HH#" works as well. Example: "log_#hh##mi#.txt" at 9:05 gives
    // "log_0905.txt".
    for (const auto &[placeholder, value] : fields)
        result.replace(QLatin1String(placeholder), value, Qt::CaseInsensitive);
    return result;
}

QString TFileWriter::Description() const {
    return QStringLiteral("To File: ") + m_fileName;
}

void TFileWriter::InitBySourceTableStruct(TTableStruct &source) {
    m_sourceTableName = source.TableName;
    // Output columns set earlier by the caller are kept; only an empty list takes the source's
    // columns.
    if (m_fieldNames.isEmpty())
        m_fieldNames = source.FieldNames;
    m_sourceFieldNames = source.FieldNames;
    // Cleared so kinds from an earlier source cannot linger under a column name the new source
    // lacks.
    m_fieldTypes.clear();
    for (const QString &name : source.FieldNames)
        SetSourceFieldType(name, source.FieldType(name));
}

void TFileWriter::SetValue(int column, const QVariant &value) {
    SetTextValue(column, ValueText(value));
}

QString TFileWriter::ValueText(const QVariant &value) {
    if (value.isNull())
        return QString();
    // Two upper-case hex digits per byte: bytes 0x0A and 0xFF give "0AFF".
    if (value.typeId() == QMetaType::QByteArray)
        return QString::fromLatin1(value.toByteArray().toHex().toUpper());
    return value.toString();
}

} // namespace velmora
