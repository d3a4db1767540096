/*
 * Describes one table's columns: the names written, per-column kinds and sizes keyed by
 * upper-cased name, date formats, null texts, number columns and DB type texts. Sample rows (one
 * text list per row) fill in what the columns hold. Position i of FieldNames reads sample column
 * i, and a field past the first row's column count throws. SetDBType picks the date parser that
 * detects formats. TDBTableStruct takes its DB type from a factory, then FillStruct reads the
 * dictionary's types and the result columns of an empty select.
 */
#include "TableStruct.h"

#include "base/Exception.h"
#include "base/log/Log.h"
#include "db/DBDictionary.h"
#include "db/DBObjectFactory.h"
#include "db/uni/UniQuery.h"
#include "formats/dates/DateFormatParser.h"

namespace velmora {

namespace {

// Surrounding spaces are ignored in both modes; the C locale makes "." the decimal point whatever
// the system locale is, so "1.5" and "1e3" pass the non-integer test.
bool isNumberText(const QString &text, bool integerOnly) {
    bool ok = false;
    if (integerOnly) {
        text.trimmed().toLongLong(&ok);
        return ok;
    }
    QLocale::c().toDouble(text.trimmed(), &ok);
    return ok;
}

// The non-empty sample texts of a column other than "N/A".
QStringList usableTexts(const QList<QStringList> &samples, int column) {
    QStringList texts;
    for (const QStringList &row : samples) {
        // A row shorter than the column gives an empty text, which is skipped, so ragged samples
        // do not throw.
        const QString v = column < row.size() ? row[column] : QString();
        if (!v.isEmpty() && v.compare(QLatin1String("N/A"), Qt::CaseInsensitive) != 0)
            texts.append(v);
    }
    return texts;
}

QString indexError(const QString &method, const QString &name, int index, int count) {
    return QStringLiteral("TTableStruct.") + method + QStringLiteral(", FieldName: ") + name +
           QStringLiteral(" FieldIndex: ") + QString::number(index) + QStringLiteral(" > ") +
           QStringLiteral(" Source Column Count: ") + QString::number(count) +
           QStringLiteral(" - 1");
}

// The detected format of a column usable for a file destination, empty when none.
QString fileDateFormat(const TDateFormatParser &parser, const QList<QStringList> &samples,
                       int column) {
    const QString f = parser.ColumnDetectorFormat(samples, column);
    // These outcomes count as no date, so a yyyymm column of "202401" goes on to the number test
    // instead.
    if (f.compare(QLatin1String("CANNOT DETECT"), Qt::CaseInsensitive) == 0 ||
        f.contains(QLatin1String("EXCEL"), Qt::CaseInsensitive) || f == QLatin1String("yyyymm") ||
        f == QLatin1String("yymmdd"))
        return QString();
    return parser.TranslateFormat(f);
}

} // namespace

// Starts with a plain parser so DateFormatParser() can be used before SetDBType.
TTableStruct::TTableStruct() : m_dateFormatParser(std::make_unique<TDateFormatParser>()) {}

TTableStruct::~TTableStruct() = default;

// DBType and the date parser are left as they are; only the write mode returns to its default.
void TTableStruct::Reset() {
    Schema.clear();
    TableName.clear();
    UpdateKey.clear();
    DateFormats.Clear();
    NullTexts.Clear();
    NumberColumns.clear();
    AllFieldNames.clear();
    DBTypes.Clear();
    FieldNames.clear();
    m_fieldTypes.clear();
    m_fieldSizes.clear();
    WriteMode = QStringLiteral("Replace");
}

void TTableStruct::SetDBType(const QString &name) {
    // The parser is rebuilt only when the name changes or there is none yet.
    if (name == DBType && m_dateFormatParser)
        return;
    DBType = name;
    if (name.isEmpty())
        m_dateFormatParser = std::make_unique<TDateFormatParser>();
    else
        m_dateFormatParser = TRttiUtil::CreateObjectAs<TDateFormatParser>(
            QualifiedClassName(name + QStringLiteral("DateFormatParser")),
            QStringLiteral("TDateFormatParser"));
}

TFieldType TTableStruct::FieldType(const QString &column) const {
    // Upper-casing makes lookups case-insensitive: "id" and "ID" share one entry.
    return m_fieldTypes.value(column.toUpper(), ftUnknown);
}

void TTableStruct::SetFieldType(const QString &column, TFieldType type) {
    m_fieldTypes.insert(column.toUpper(), type);
}

QStringList TTableStruct::FieldTypeNames() const {
    QStringList lines;
    for (const QString &name : FieldNames)
        lines.append(name + QLatin1Char('=') + velmora::FieldTypeName(FieldType(name)));
    return lines;
}

bool TTableStruct::IsDateColumn(const QString &column) const {
    switch (FieldType(column)) {
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftTimeStamp:
    case ftTimeStampOffset:
        return true;
    default:
        return false;
    }
}

// The phrase must match exactly apart from case; spaces around it are not trimmed.
bool TTableStruct::IsAutoDetect(const QString &format) {
    return format.compare(QLatin1String("auto detect"), Qt::CaseInsensitive) == 0;
}

bool TTableStruct::NeedReadSourceSample() const {
    for (int i = 0; i < DateFormats.Count(); ++i)
        if (IsAutoDetect(DateFormats.ValueFromIndex(i)))
            return true;
    return false;
}

void TTableStruct::ReadSourceSample(const QList<QStringList> &samples) {
    if (DateFormats.IsEmpty() || samples.isEmpty())
        return;
    // Only the first sample row sets the column count.
    const int count = int(samples.first().size());
    for (int k = 0; k < DateFormats.Count(); ++k) {
        if (!IsAutoDetect(DateFormats.ValueFromIndex(k)))
            continue;
        const QString name = DateFormats.Name(k);
        int index = -1;
        // Takes the first case-insensitive match; index stays -1 when the format names no written
        // column.
        for (int i = 0; i < FieldNames.size() && index < 0; ++i)
            if (FieldNames[i].compare(name, Qt::CaseInsensitive) == 0)
                index = i;
        // With 3 sample columns, a name at FieldNames position 3 throws; index -1 never does.
        if (index > count - 1)
            throw EVelmora(indexError(QStringLiteral("ReadSourceSample"), name, index, count));
        if (index < 0)
            continue; // a format for a column that is not written
        DateFormats.SetValue(name, m_dateFormatParser->ColumnFormat(samples, index));
    }
}

void TTableStruct::ReadSourceSampleForToFile(const QList<QStringList> &samples) {
    // Both lists are rebuilt from scratch on each call.
    DateFormats.Clear();
    NumberColumns.clear();
    // Empty samples give count 0, so the first field throws.
    const int count = samples.isEmpty() ? 0 : int(samples.first().size());
    for (int i = 0; i < FieldNames.size(); ++i) {
        const QString &name = FieldNames[i];
        if (i > count - 1)
            throw EVelmora(
                indexError(QStringLiteral("ReadSourceSampleForToFile"), name, i, count));
        const QString format = fileDateFormat(*m_dateFormatParser, samples, i);
        // A detected date wins over the number test.
        if (!format.isEmpty()) {
            DateFormats.SetValue(name, format);
            continue;
        }
        const QStringList texts = usableTexts(samples, i);
        // all_of is true for an empty list, so a column whose samples are all empty or "N/A" is
        // listed as a number column.
        if (std::all_of(texts.begin(), texts.end(),
                        [](const QString &t) { return isNumberText(t, false); }))
            NumberColumns.append(name);
    }
}

void TTableStruct::ReadSourceSampleForFieldTypes(const QList<QStringList> &samples) {
    const int count = samples.isEmpty() ? 0 : int(samples.first().size());
    for (int i = 0; i < FieldNames.size(); ++i) {
        const QString &name = FieldNames[i];
        if (i > count - 1)
            throw EVelmora(
                indexError(QStringLiteral("ReadSourceSampleForFieldTypes"), name, i, count));
        TFieldType type = ftString;
        const QStringList texts = usableTexts(samples, i);
        const QString format = fileDateFormat(*m_dateFormatParser, samples, i);
        // Order matters: any text of 256 or more characters makes a memo even if it also reads as
        // a date; a format with "ff" (fractional seconds) gives ftTimeStamp.
        if (std::any_of(texts.begin(), texts.end(), [](const QString &t) { return t.size() >= 256; }))
            type = ftMemo;
        else if (!format.isEmpty())
            type = format.contains(QLatin1String("ff")) ? ftTimeStamp : ftDateTime;
        else if (!texts.isEmpty() && std::all_of(texts.begin(), texts.end(), [](const QString &t) {
                     return isNumberText(t, true);
                 }))
            type = ftInteger;
        else if (!texts.isEmpty() && std::all_of(texts.begin(), texts.end(), [](const QString &t) {
                     return isNumberText(t, false);
                 }))
            type = ftFloat;
        SetFieldType(name, type);
    }
}

void TDBTableStruct::SetFactory(TDBObjectFactory *factory) {
    m_factory = factory;
    // A null factory goes back to the plain parser.
    SetDBType(factory ? factory->DBTypeName() : QString());
}

void TDBTableStruct::FillStruct() {
    TLog::GlobalLogger()->info(QStringLiteral("TDBTableStruct.FillStruct, DBType: ") + DBType);
    // Fails before any dictionary call when there is no factory or dictionary.
    if (!m_factory || !m_factory->Dictionary())
        throw EVelmora(QStringLiteral("TDBTableStruct.FillStruct: no database side"));
    TDBDictionary &dictionary = *m_factory->Dictionary();
    DBTypes = dictionary.GetDBFieldTypes(Schema, TableName);
    TLog::GlobalLogger()->info(QStringLiteral("TDBTableStruct.FillStruct, GetFieldDBTypes: ") +
                               Schema + QLatin1Char('.') + TableName);
    // "where 1=0" returns the result's columns but no rows.
    const QString sql = dictionary.GetSelectSql(Schema, TableName) + QStringLiteral(" where 1=0");
    FetchFieldNamesAndTypes(sql);
    TLog::GlobalLogger()->info(
        QStringLiteral("TDBTableStruct.FillStruct, FetchFieldNamesAndTypes: ") + sql);
}

void TDBTableStruct::FetchFieldNamesAndTypes(const QString &sql) {
    // Lists are cleared before the query opens, so a failing Open leaves them empty.
    AllFieldNames.clear();
    FieldNames.clear();
    ClearFieldTypes();
    TUniQuery query(m_factory ? m_factory->Connection() : nullptr);
    // Skips the record count and fetches at most one row, since only the field definitions are
    // read.
    query.SetQueryRecCount(false);
    query.SetFetchRows(1);
    query.SetSQL(sql);
    query.Open();
    for (const TFieldDef &def : query.FieldDefs()) {
        // Kinds are keyed upper-case, so a name that differs only in case from an earlier one also
        // fails.
        if (FieldType(def.name) != ftUnknown || AllFieldNames.contains(def.name, Qt::CaseInsensitive))
            throw EVelmora(QStringLiteral("Duplicate field name: ") + def.name);
        AllFieldNames.append(def.name);
        FieldNames.append(def.name);
        SetFieldType(def.name, def.dataType);
        // Sizes share the upper-cased key that FieldSize looks up.
        m_fieldSizes.insert(def.name.toUpper(), def.size);
    }
    query.Close();
}

} // namespace velmora
