// Decides for which fields a date layout is wanted and proposes one from sample rows.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace velmora {

class TDateFormatParser;

class TDateFormatMatcher {
public:
    explicit TDateFormatMatcher(TDateFormatParser *parser = nullptr) : m_parser(parser) {}
    virtual ~TDateFormatMatcher() = default;

    // The parser to use (not owned); the base returns the one it was given.
    virtual TDateFormatParser *Parser() const { return m_parser; }
    // The parser's column detection in dialect form.
    virtual QString MatchColumn(const QList<QStringList> &rows, int column) const;
    virtual bool Enabled() const { return false; }
    virtual bool IsDateField(const QString &fieldName) const;

    // The proposed format of a field; empty unless enabled, a date field and a parser exists.
    QString Match(const QString &fieldName, int column, const QList<QStringList> &rows) const;

private:
    TDateFormatParser *m_parser;
};

// Bound to a table structure: enabled, and a field is a date field when the structure says its
// field kind is a date/time kind. The structure supplies its parser and that test.
class TTableDateFormatMatcher : public TDateFormatMatcher {
public:
    using TIsDateField = std::function<bool(const QString &fieldName)>;
    TTableDateFormatMatcher(TDateFormatParser *parser, TIsDateField isDateField)
        : TDateFormatMatcher(parser), m_isDateField(std::move(isDateField)) {}

    bool Enabled() const override { return true; }
    bool IsDateField(const QString &fieldName) const override {
        return m_isDateField && m_isDateField(fieldName);
    }

private:
    TIsDateField m_isDateField;
};

} // namespace velmora
