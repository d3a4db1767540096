// One table as a conversion sees it: the columns written (in order) and every column's DB type
// text and field kind, each column's date format and null text, the write mode and key column,
// and the date parser of the table's dialect.
#pragma once

#include "base/RttiUtil.h"
#include "db/TableInfo.h"
#include "db/uni/FieldTypes.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <memory>

namespace velmora {

class TDateFormatParser;
class TDBObjectFactory;

class TTableStruct : public TObject {
public:
    TTableStruct();
    ~TTableStruct() override;

    QString DBType;
    TNameValueList DateFormats; // column=date format ("auto detect" asks for detection)
    TNameValueList NullTexts;   // column=text that means NULL in it
    QStringList NumberColumns;  // columns known to hold numbers (file paths)
    QStringList AllFieldNames;  // every column, in result order
    TNameValueList DBTypes;     // column=DB type text as the dictionary reports it
    QStringList FieldNames;     // the columns read or written, in writing order
    QString Schema;
    QString TableName;
    QString WriteMode = QStringLiteral("Replace");
    QString UpdateKey;

    void Reset();
    // A new dialect brings its own date parser (a plain one for an empty name).
    void SetDBType(const QString &name);
    void SetFieldNames(const QStringList &names) { FieldNames = names; }
    TDateFormatParser &DateFormatParser() const { return *m_dateFormatParser; }

    // The field kind of column (any case); ftUnknown when not known.
    TFieldType FieldType(const QString &column) const;
    void SetFieldType(const QString &column, TFieldType type);
    bool HasFieldTypes() const { return !m_fieldTypes.isEmpty(); }
    // Characters or bytes of a column as its result describes it; 0 when unknown or unbounded.
    int FieldSize(const QString &column) const { return m_fieldSizes.value(column.toUpper()); }
    void ClearFieldTypes() {
        m_fieldTypes.clear();
        m_fieldSizes.clear();
    }
    // "column=ftInteger" lines for FieldNames.
    QStringList FieldTypeNames() const;
    bool IsDateColumn(const QString &column) const;

    bool NeedReadSourceSample() const;
    // Replaces every "auto detect" date format by the format the samples show; the destination
    // column at position I of FieldNames receives source column I.
    void ReadSourceSample(const QList<QStringList> &samples);
    // For the SQL file writer: DateFormats and NumberColumns from the samples.
    void ReadSourceSampleForToFile(const QList<QStringList> &samples);
    // For file sources: field kinds from the samples.
    void ReadSourceSampleForFieldTypes(const QList<QStringList> &samples);

    static bool IsAutoDetect(const QString &format);

private:
    QHash<QString, TFieldType> m_fieldTypes; // by upper-cased column name
    QHash<QString, int> m_fieldSizes;

    friend class TDBTableStruct;
    std::unique_ptr<TDateFormatParser> m_dateFormatParser;
};

// A table of a database side, filled from its dictionary and a "where 1=0" statement.
class TDBTableStruct : public TTableStruct {
public:
    void SetFactory(TDBObjectFactory *factory);
    TDBObjectFactory *Factory() const { return m_factory; }
    // DB types of every column of Schema.TableName, then names and kinds of the result.
    void FillStruct();
    // Names and kinds of the result columns of sql (which returns no rows); a name that occurs
    // twice fails.
    void FetchFieldNamesAndTypes(const QString &sql);

private:
    TDBObjectFactory *m_factory = nullptr;
};

} // namespace velmora
