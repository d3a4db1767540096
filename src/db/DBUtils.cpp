/*
 * Formats field values as text, classifies field types and builds parameter and numbered names. It
 * also describes and probes connections, and formats elapsed time, remaining time and date
 * placeholders. The zero-padding helper pad underlies the timestamp, time and placeholder texts.
 * ProbeConnection asks TDBObjectFactory for the dialect's helper and runs its clock query.
 * CheckConnectionAfterFailure combines that probe with ConnectionDescription to log the loss and
 * throw EConnectionLost. Apart from static constants the functions keep no state.
 */
#include "DBUtils.h"

#include "DBHelper.h"
#include "DBObjectFactory.h"
#include "base/log/Log.h"
#include "uni/UniConnection.h"
#include "uni/UniQuery.h"

#include <QDateTime>
#include <cmath>

namespace velmora {

namespace {
// Decimal text left-filled with '0' up to width, e.g. pad(7, 2) gives "07"; a wider number is not
// cut, so pad(12345, 4) gives "12345".
QString pad(int v, int width) {
    return QStringLiteral("%1").arg(v, width, 10, QLatin1Char('0'));
}

// The fraction is appended as a bare number with no padding, so a fraction of 5 gives ".5" and a
// fraction of 500 gives ".500".
QString timeStampText(const TSQLTimeStamp &t) {
    return pad(t.year, 4) + QLatin1Char('-') + pad(t.month, 2) + QLatin1Char('-') + pad(t.day, 2) +
           QLatin1Char(' ') + pad(t.hour, 2) + QLatin1Char(':') + pad(t.minute, 2) +
           QLatin1Char(':') + pad(t.second, 2) + QLatin1Char('.') + QString::number(t.fraction);
}
} // namespace

QString FieldValueAsText(TFieldType type, const QVariant &value) {
    // Null is checked before the type, so a null value of any kind gives an empty text.
    if (value.isNull())
        return QString();
    switch (type) {
    case ftDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case ftTime:
        // An ftTime value may arrive as a full TSQLTimeStamp; only its hour, minute and second are
        // used then.
        if (value.userType() == qMetaTypeId<TSQLTimeStamp>()) {
            const auto t = value.value<TSQLTimeStamp>();
            return pad(t.hour, 2) + QLatin1Char(':') + pad(t.minute, 2) + QLatin1Char(':') +
                   pad(t.second, 2);
        }
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    case ftDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case ftTimeStamp:
        // An ftTimeStamp held in another variant type breaks out of the switch and takes the
        // generic text below.
        if (value.userType() == qMetaTypeId<TSQLTimeStamp>())
            return timeStampText(value.value<TSQLTimeStamp>());
        break;
    case ftTimeStampOffset:
        if (value.userType() == qMetaTypeId<TSQLTimeStampOffset>()) {
            const auto t = value.value<TSQLTimeStampOffset>();
            // The zone is appended after a space as the offset hour and minute, each padded to two
            // digits.
            return timeStampText(t.local) + QLatin1Char(' ') + pad(t.offsetHour, 2) +
                   QLatin1Char(':') + pad(t.offsetMinute, 2);
        }
        break;
    case ftFloat:
    case ftSingle:
    case ftExtended:
        // Fifteen significant digits in 'g' form, so trailing zeros are dropped and very large or
        // small values switch to exponent notation.
        return QString::number(value.toDouble(), 'g', 15);
    case ftBoolean:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        break;
    }
    // Byte arrays are read as Latin-1, one character per byte, so every byte value maps to some
    // character.
    if (value.typeId() == QMetaType::QByteArray)
        return QString::fromLatin1(value.toByteArray());
    return value.toString();
}

QString FieldValueAsText(const TField &field) {
    return FieldValueAsText(field.DataType(), field.Value());
}

bool IsBlobType(TFieldType t) {
    return t == ftVarBytes || t == ftBlob || t == ftGraphic || t == ftOraBlob;
}

bool IsClobType(TFieldType t) {
    return t == ftMemo || t == ftFmtMemo || t == ftOraClob || t == ftWideMemo;
}

bool IsLobType(TFieldType t) {
    return IsBlobType(t) || IsClobType(t);
}

bool IsDateTimeType(TFieldType t) {
    return t == ftDate || t == ftTime || t == ftDateTime || t == ftTimeStamp ||
           t == ftTimeStampOffset;
}

// ftSingle and ftExtended are not in this list, although FieldValueAsText formats them as floats.
bool IsNumericType(TFieldType t) {
    switch (t) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftAutoInc:
    case ftLargeint:
    case ftShortint:
        return true;
    default:
        return false;
    }
}

bool IsNullText(const QString &text) {
    // Case-sensitive, so "NULL" or "Null" are not null text.
    return text == QLatin1String("null") || text == QLatin1String("(null)");
}

bool IsNoValueText(const QString &text) {
    // Only "N/A" ignores case. Nothing is trimmed, so " " or " - " count as values.
    return text.isEmpty() || text == QLatin1String("-") || text == QLatin1String("--") ||
           text.compare(QLatin1String("N/A"), Qt::CaseInsensitive) == 0;
}

bool IsSizedVarchar(const QString &typeText) {
    // Case-sensitive and order-free: "VARCHAR(10)" is false, while "varchar" with a ')' before the
    // '(' is true.
    return typeText.contains(QLatin1String("varchar")) && typeText.contains(QLatin1Char('(')) &&
           typeText.contains(QLatin1Char(')'));
}

// Newlines and carriage returns are dropped and everything from the first '/' is ignored. Spaces
// and the listed punctuation become '_'. The cut to 28 includes "p_", so the result is at most 30
// characters, e.g. "Order Date" gives "p_Order_Date_0" and "a/b" gives "p_a_0".
QString FieldNameToParamName(const QString &fieldName) {
    static const QString replaced = QStringLiteral(".-:\"\\?|`~!@#$%^&*()[]<>'");
    QString s;
    s.reserve(fieldName.size());
    for (QChar c : fieldName) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            continue;
        if (c == QLatin1Char('/'))
            break;
        s.append(c == QLatin1Char(' ') || replaced.contains(c) ? QChar(u'_') : c);
    }
    return (QStringLiteral("p_") + s).left(28) + QStringLiteral("_0");
}

// The number after the base is read only when the remainder starts with '_' and parses as an
// integer; otherwise numbering starts at 1. With 30 and 4, a 26-character base followed by "_007"
// gives base + "_008", "abc" gives "abc_001", and "abc_x" also gives "abc_001" because "_x" does
// not parse.
QString UniqueNumberedName(const QString &name, int maxLength, int digitCount) {
    const QString base = name.left(maxLength - digitCount);
    int number = 1;
    if (name.size() > base.size()) {
        const QString rest = name.mid(base.size());
        if (rest.startsWith(QLatin1Char('_'))) {
            bool ok = false;
            const int n = rest.mid(1).toInt(&ok);
            number = ok ? n + 1 : 1;
        }
    }
    return base + QLatin1Char('_') +
           QStringLiteral("%1").arg(number, digitCount - 1, 10, QLatin1Char('0'));
}

// Each part is added only when set, and a trailing ':' is chopped when the database is empty, e.g.
// user "sa", server "h", port 1433 and no database give "sa@h:1433".
QString ConnectionDescription(const TUniConnection &connection) {
    QString s;
    if (!connection.Username().isEmpty())
        s += connection.Username() + QLatin1Char('@');
    if (!connection.Server().isEmpty())
        s += connection.Server() + QLatin1Char(':');
    if (connection.Port() > 0)
        s += QString::number(connection.Port()) + QLatin1Char(':');
    s += connection.Database();
    if (s.endsWith(QLatin1Char(':')))
        s.chop(1);
    return s;
}

void ReconnectIfNeeded(TUniConnection &connection) {
    // Only the exact provider name "DBF" is reopened.
    if (connection.ProviderName() == QLatin1String("DBF")) {
        connection.Disconnect();
        connection.Connect();
    }
}

QString ProbeConnection(TUniConnection &connection) {
    // An unconnected connection is reported without running any query.
    if (!connection.Connected())
        return QStringLiteral("Connection is not connected");
    QString clockSql;
    try {
        // A failure to create the helper or get its query is caught and leaves clockSql empty,
        // which the next check treats as answering.
        clockSql = TDBObjectFactory::CreateHelper(connection.ProviderName())->GetClockSql();
    } catch (const std::exception &) {
        // A provider without a helper answers by its state.
    }
    if (clockSql.isEmpty())
        return QString();
    try {
        // A fresh query limited to one fetched row is opened and closed at once; only whether it
        // throws matters.
        TUniQuery query(&connection);
        query.SetFetchRows(1);
        query.SetSQL(clockSql);
        query.Open();
        query.Close();
        return QString();
    } catch (const std::exception &e) {
        const QString message = exceptionMessage(e);
        // A driver exception with an empty message is given a fixed text, so a failed probe never
        // returns empty.
        return message.isEmpty() ? QStringLiteral("The server does not answer") : message;
    }
}

void CheckConnectionAfterFailure(TUniConnection *connection, const QString &failure) {
    // A null connection or a server that still answers returns without logging or throwing.
    if (!connection)
        return;
    const QString probe = ProbeConnection(*connection);
    if (probe.isEmpty())
        return;
    TLog::GlobalLogger()->error(QStringLiteral("Lost connection to ") +
                                ConnectionDescription(*connection) + QStringLiteral(": ") + probe);
    // The failed call's message can be a bare "Unknown error"; the probe's says more.
    if (failure.isEmpty() || failure.contains(probe))
        throw EConnectionLost(probe);
    throw EConnectionLost(failure + QStringLiteral("\r\n") + probe);
}

QString ElapsedTimeText(qint64 ms, bool withMilliseconds) {
    // Hours are not wrapped at 24, e.g. 3723456 ms gives "01:02:03.456".
    if (withMilliseconds) {
        const qint64 h = ms / 3600000;
        const qint64 m = (ms % 3600000) / 60000;
        const qint64 s = (ms % 60000) / 1000;
        return QStringLiteral("%1:%2:%3.%4")
            .arg(h, 2, 10, QLatin1Char('0'))
            .arg(m, 2, 10, QLatin1Char('0'))
            .arg(s, 2, 10, QLatin1Char('0'))
            .arg(ms % 1000, 3, 10, QLatin1Char('0'));
    }
    // Round the whole time so 59.6 s reads 00:01:00, not 00:00:60.
    const qint64 total = qint64(std::llround(double(ms) / 1000.0));
    const qint64 rh = total / 3600, rm = (total % 3600) / 60, s = total % 60;
    return QStringLiteral("%1:%2:%3")
        .arg(rh, 2, 10, QLatin1Char('0'))
        .arg(rm, 2, 10, QLatin1Char('0'))
        .arg(s, 2, 10, QLatin1Char('0'));
}

// Scales the elapsed time by the inverse of the done fraction, e.g. 25 of 100 done after 3000
// gives 3000 / 0.25 - 3000 = 9000, in elapsed's unit.
double RemainingTime(qint64 done, qint64 total, double elapsed) {
    if (done == 0 || total == 0)
        return 0;
    return elapsed / (double(done) / double(total)) - elapsed;
}

QString ReplaceDatePlaceholders(const QString &text, const QDateTime &now) {
    // Text without any '#' is returned unchanged, so no replacement runs.
    if (!text.contains(QLatin1Char('#')))
        return text;
    QString s = text;
    const std::pair<const char *, QString> parts[] = {
        {"#yyyy#", QString::number(now.date().year())},
        {"#mm#", pad(now.date().month(), 2)},
        {"#dd#", pad(now.date().day(), 2)},
        {"#hh#", pad(now.time().hour(), 2)},
        {"#mi#", pad(now.time().minute(), 2)},
        {"#ss#", pad(now.time().second(), 2)}};
    for (const auto &[key, value] : parts)
        s.replace(QLatin1String(key), value, Qt::CaseInsensitive);
    return s;
}

} // namespace velmora

#include <QRegularExpression>

namespace velmora {

// Group 1 captures the lead-in: IDENTIFIED, optionally WITH and one word, BY or AS, optionally
// PASSWORD; PASSWORD followed by '=' or '(' and an optional inner PASSWORD(; or PWD=. Group 2 is a
// single- or double-quoted literal allowing backslash escapes and doubled quotes. Only group 1 is
// kept, so "IDENTIFIED BY 'x'" becomes "IDENTIFIED BY '***'" and double-quoted literals also
// become '***'. Unquoted values are not matched.
QString MaskPasswords(const QString &sql) {
    static const QRegularExpression re(
        QStringLiteral(
            R"((identified\s+(?:with\s+\S+\s+)?(?:by|as)(?:\s+password)?\s*|)"
            R"(password\s*(?:=\s*|\(\s*)(?:password\s*\(\s*)?|pwd\s*=\s*)('(?:[^'\\]|\\.|'')*'|"(?:[^"\\]|\\.|"")*"))"),
        QRegularExpression::CaseInsensitiveOption);
    // A copy, because QString::replace changes the string it is called on.
    QString s = sql;
    return s.replace(re, QStringLiteral("\\1'***'"));
}

} // namespace velmora
