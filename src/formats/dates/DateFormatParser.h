// Date texts: rewriting a text in a known layout for the destination server, parsing it into a
// date-time, and choosing a column's layout from sample rows.
#pragma once

#include "base/RttiUtil.h"
#include "formats/dates/DateFormatDetector.h"
#include "formats/dates/DateLocaleTranslator.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace velmora {

// A parsed date text. Parts the layout does not carry keep their defaults (1900-01-01,
// 00:00:00).
struct TDateParts {
    int year = 1900;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int nanosecond = 0;
    bool hasDate = false;
    bool hasTime = false;

    // The wall-clock parts at millisecond precision (finer digits are cut), with the UTC time
    // spec so that no daylight-saving gap of the local zone can move them.
    QDateTime ToDateTime() const;
    // ISO 8601, which SQL Server reads the same under every language and DATEFORMAT:
    // "yyyymmdd" for a date alone, "hh:mi:ss[.f]" for a time alone, otherwise
    // "yyyy-mm-ddThh:mi:ss[.f]". The fraction keeps up to 7 digits, trailing zeros dropped.
    QString ToIsoText() const;
};

class TDateFormatParser : public TObject {
public:
    static const QString AutoDetect;      // "Auto Detect"
    static const QString DetectPerRecord; // "detect per record"
    static const QString DefaultFormat;   // "yyyy-mm-dd hh24:mi:ss"

    explicit TDateFormatParser(const QLocale &locale = QLocale());
    ~TDateFormatParser() override;

    // Rewrites value, read with formatSetting (a format name, its dialect form, "detect per
    // record", or "auto detect"/empty/unknown when no format is set), into the text the
    // destination reads. An empty value gives an empty text. Throws EVelmora when the value does
    // not fit the format (or, per record, fits no format) or names an impossible date; the
    // caller rejects the row.
    QString Convert(const QString &value, const QString &formatSetting);

    // Parses value with a format name (or its dialect form). Throws EVelmora when the value does
    // not fit the format or its parts are out of range; an unknown format name also throws.
    QDateTime Parse(const QString &value, const QString &formatName) const;
    TDateParts ParseParts(const QString &value, const QString &formatName) const;

    // The detected format of value in dialect form; the default dialect format when none fits.
    QString DetectDialectFormat(const QString &value) const;
    // "Auto Detect" followed by every dialect format name in detection order.
    QStringList FormatChoices() const;
    QString DefaultDialectFormat() const { return TranslateFormat(DefaultFormat); }
    // The format name of a dialect format name (or of a format name); empty when unknown.
    QString FormatNameOf(const QString &formatSetting) const;

    // A column's format from sample rows (records of field texts). Empty and "N/A" texts, and
    // texts no layout reads, are skipped; the layout of the last remaining text wins. When that
    // layout cannot read another sampled text but one layout reads them all, the first such
    // layout wins, so a day above 12 anywhere in a column decides between dd/mm and mm/dd.
    // Dialect form: the default dialect format when nothing fits.
    QString ColumnFormat(const QList<QStringList> &rows, int column) const;
    // Detector form: the untranslated format name, "CANNOT DETECT" when nothing fits.
    QString ColumnDetectorFormat(const QList<QStringList> &rows, int column) const;

    virtual QString TranslateFormat(const QString &formatName) const;
    // The format string the destination's string-to-date function takes (MySQL); other
    // dialects return the setting unchanged.
    virtual QString DestFormatString(const QString &formatSetting) const;

    // Forgets which formats were seen with month names and AM/PM texts.
    void ClearCaches();

    const TDateFormatDetector &Detector() const { return m_detector; }
    const TDateLocaleTranslator &Translator() const { return m_translator; }
    QStringList PreConversionFormats() const { return m_preConversionFormats; }

protected:
    // Value is not empty and no format is set; the base hands it on unchanged.
    virtual QString ConvertUnformatted(const QString &value);
    // Value is not empty; format is a known format name, not a detection request.
    virtual QString ConvertKnown(const QString &value, const TDateLayout &layout);
    virtual QString PreConvert(const QString &value, const QString &format) const;
    virtual QString PostConvert(const QString &value, const QString &format);

    // Post-conversion steps shared by the dialects.
    QString EnglishMonthNamesStep(const QString &value, const QString &format);
    QString AmPmStep(const QString &value, const QString &format);
    static QString IsoWrapperStep(const QString &value, const QString &format);
    static QString TimeZoneStep(const QString &value, const QString &format);
    static QString DayNameStep(const QString &value, const QString &format);

    TDateParts ParseLayout(const QString &value, const TDateLayout &layout) const;
    // A spreadsheet serial (days since 1899-12-30) as date parts.
    static TDateParts ExcelParts(const QString &value);

    QStringList m_preConversionFormats;

private:
    int ChooseColumnLayout(const QList<QStringList> &rows, int column) const;
    void EnsureDialectTable() const;
    const TDateLayout &ResolveLayout(const QString &formatSetting) const;

    TDateFormatDetector m_detector;
    TDateLocaleTranslator m_translator;
    QSet<QString> m_monthNameFormats;
    QSet<QString> m_amPmFormats;
    mutable QHash<QString, QString> m_dialectToFormat;
    mutable QStringList m_dialectNames;
    // The last resolved setting, so that a column's format is looked up once.
    mutable QString m_lastSetting;
    mutable const TDateLayout *m_lastLayout = nullptr;
};

} // namespace velmora
