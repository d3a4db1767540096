/*
 * Implements a MySQL provider connection on the C client library. It opens handles, runs
 * statements as text with parameters bound inline as literals, streams results through cursors,
 * reads catalog data and bulk-loads rows. Run sends a statement and, for a result set, returns a
 * TMysqlCursor reading unbuffered; until that cursor is released, m_activeCursor makes Query
 * refuse other statements. fieldDef turns column metadata into TFieldDef, and TMysqlRawDecoder
 * turns each column's server text into a QVariant. Parameter values and loader rows go through
 * AppendLiteral. Multi-row execution and loading run inside a transaction or savepoint so that
 * partial work is undone on failure.
 */
#include "MysqlProviderConnection.h"

#include <errmsg.h>
#include <mysql.h>

#include <QDateTime>
#include <charconv>
#include <cstring>
#include <cmath>

namespace velmora {

namespace {

bool isBinary(const MYSQL_FIELD &f) {
    return f.charsetnr == 63;
}

// The server reports a column's length in bytes; dividing by the charset's widest character gives
// characters. For example, a length of 200 with a 4-byte maximum gives 50. An unknown charset or a
// zero width counts as 1 byte per character, and a quotient beyond int range gives 0.
int charLength(const MYSQL_FIELD &f) {
    unsigned int maxLen = 1;
    if (const MARIADB_CHARSET_INFO *cs = mariadb_get_charset_by_nr(f.charsetnr))
        maxLen = cs->char_maxlen ? cs->char_maxlen : 1;
    const unsigned long n = f.length / maxLen;
    return n > 0x7fffffff ? 0 : int(n);
}

// Kind of a result column. Unsigned columns whose range does not fit the signed kind go one
// kind wider (int unsigned -> ftLargeint, bigint unsigned -> ftBCD as exact text).
TFieldDef fieldDef(const MYSQL_FIELD &f, bool wide) {
    TFieldDef d;
    d.name = QString::fromUtf8(f.name, int(f.name_length));
    const bool isUnsigned = f.flags & UNSIGNED_FLAG;
    d.required = f.flags & NOT_NULL_FLAG;
    d.autoIncrement = f.flags & AUTO_INCREMENT_FLAG;
    switch (f.type) {
    case MYSQL_TYPE_TINY:
        d.dataType = ftSmallint;
        d.dbTypeName = QStringLiteral("tinyint");
        break;
    case MYSQL_TYPE_SHORT:
        d.dataType = isUnsigned ? ftWord : ftSmallint;
        d.dbTypeName = QStringLiteral("smallint");
        break;
    case MYSQL_TYPE_YEAR:
        d.dataType = ftSmallint;
        d.dbTypeName = QStringLiteral("year");
        break;
    case MYSQL_TYPE_INT24:
        d.dataType = ftInteger;
        d.dbTypeName = QStringLiteral("mediumint");
        break;
    case MYSQL_TYPE_LONG:
        d.dataType = isUnsigned ? ftLargeint : ftInteger;
        d.dbTypeName = QStringLiteral("int");
        break;
    case MYSQL_TYPE_LONGLONG:
        // An unsigned bigint can exceed the signed 64-bit range, so it is carried as exact decimal
        // text; its maximum has 20 digits.
        d.dataType = isUnsigned ? ftBCD : ftLargeint;
        d.dbTypeName = QStringLiteral("bigint");
        if (isUnsigned)
            d.precision = 20;
        break;
    case MYSQL_TYPE_FLOAT:
        d.dataType = ftFloat;
        d.dbTypeName = QStringLiteral("float");
        break;
    case MYSQL_TYPE_DOUBLE:
        d.dataType = ftFloat;
        d.dbTypeName = QStringLiteral("double");
        break;
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
        d.dataType = ftBCD;
        d.dbTypeName = QStringLiteral("decimal");
        d.scale = int(f.decimals);
        // The display length counts a decimal point and a sign. For example, a signed
        // decimal(10,2) reports 12, and 12 - 1 - 1 gives precision 10. An unsigned column with no
        // decimals subtracts nothing.
        d.precision = int(f.length) - (f.decimals > 0 ? 1 : 0) - (isUnsigned ? 0 : 1);
        break;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
        d.dataType = ftDate;
        d.dbTypeName = QStringLiteral("date");
        break;
    case MYSQL_TYPE_TIME:
        d.dataType = ftTime;
        d.dbTypeName = QStringLiteral("time");
        break;
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
        // Fractional seconds keep every digit as a timestamp.
        d.dataType = f.decimals > 0 && f.decimals <= 6 ? ftTimeStamp : ftDateTime;
        d.dbTypeName = f.type == MYSQL_TYPE_DATETIME ? QStringLiteral("datetime")
                                                     : QStringLiteral("timestamp");
        d.scale = f.decimals <= 6 ? int(f.decimals) : 0;
        break;
    case MYSQL_TYPE_BIT:
        // A 1-bit column is a boolean, and up to 63 bits fit a signed 64-bit integer. A 64-bit
        // column goes as decimal text, so its top bit is never read as a sign.
        d.dataType = f.length == 1 ? ftBoolean : (f.length < 64 ? ftLargeint : ftBCD);
        d.dbTypeName = QStringLiteral("bit");
        d.size = int(f.length);
        break;
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_GEOMETRY:
        // Blobs with the binary charset, and all geometry, stay bytes. Blob types with a text
        // charset are TEXT columns and become memos.
        if (isBinary(f) || f.type == MYSQL_TYPE_GEOMETRY) {
            d.dataType = ftBlob;
            d.dbTypeName =
                f.type == MYSQL_TYPE_GEOMETRY ? QStringLiteral("geometry") : QStringLiteral("blob");
        } else {
            d.dataType = wide ? ftWideMemo : ftMemo;
            d.dbTypeName = QStringLiteral("text");
        }
        break;
    case MYSQL_TYPE_JSON:
        d.dataType = wide ? ftWideMemo : ftMemo;
        d.dbTypeName = QStringLiteral("json");
        break;
    case MYSQL_TYPE_STRING:
        // Enum and set columns can arrive typed as STRING; their flags are tested first so they
        // are not taken for char columns.
        if (f.flags & (ENUM_FLAG | SET_FLAG)) {
            d.dataType = wide ? ftWideString : ftString;
            d.dbTypeName = f.flags & ENUM_FLAG ? QStringLiteral("enum") : QStringLiteral("set");
            d.size = charLength(f);
        } else if (isBinary(f)) {
            d.dataType = ftBytes;
            d.dbTypeName = QStringLiteral("binary");
            d.size = int(f.length);
        } else {
            d.dataType = wide ? ftFixedWideChar : ftFixedChar;
            d.dbTypeName = QStringLiteral("char");
            d.size = charLength(f);
        }
        break;
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_VARCHAR:
    case MYSQL_TYPE_ENUM:
    case MYSQL_TYPE_SET:
    default:
        // Enum and set types never become varbinary, whatever their charset.
        if (isBinary(f) && f.type != MYSQL_TYPE_ENUM && f.type != MYSQL_TYPE_SET) {
            d.dataType = ftVarBytes;
            d.dbTypeName = QStringLiteral("varbinary");
            d.size = int(f.length);
        } else {
            d.dataType = wide ? ftWideString : ftString;
            d.dbTypeName = QStringLiteral("varchar");
            d.size = charLength(f);
        }
        break;
    }
    // Decimal and bit names never get the suffix. For example, an unsigned int becomes "int
    // unsigned", and an unsigned tinyint becomes "tinyint unsigned" while its kind stays
    // ftSmallint.
    if (isUnsigned && f.type != MYSQL_TYPE_BIT && d.dbTypeName != QLatin1String("decimal"))
        d.dbTypeName += QStringLiteral(" unsigned");
    return d;
}

// "[-]H+:MM:SS[.ffffff]" into hours, minutes, seconds and nanoseconds.
bool parseTime(const char *text, qsizetype size, bool &negative, int &h, int &m, int &s, int &ns) {
    // Hours take any number of digits, since durations can pass 24 hours. Minutes and seconds are
    // two digits each at fixed offsets after the first colon, and a negative DigitsAt result
    // counts as unreadable.
    qsizetype i = 0;
    negative = size > 0 && text[0] == '-';
    if (negative)
        ++i;
    h = 0;
    const qsizetype hourStart = i;
    while (i < size && text[i] >= '0' && text[i] <= '9')
        h = h * 10 + (text[i++] - '0');
    // Fails when there are no hour digits, when the text ends after them, or when the next
    // character is not a colon.
    if (i == hourStart || i >= size || text[i] != ':')
        return false;
    m = DigitsAt(text, size, i + 1, 2);
    if (i + 3 >= size || text[i + 3] != ':')
        return false;
    s = DigitsAt(text, size, i + 4, 2);
    if (m < 0 || s < 0)
        return false;
    ns = 0;
    // i moves from the first colon past ":MM:SS" (six characters). For example, in "12:34:56.7", i
    // goes from 2 to 8, where the '.' stands.
    i += 6;
    if (i < size && text[i] == '.') {
        int scale = 100000000;
        // Fraction digits fill nanoseconds from the hundred-millions place down: ".5" gives
        // 500000000 and ".123456" gives 123456000. Digits past the ninth are ignored.
        for (++i; i < size && text[i] >= '0' && text[i] <= '9' && scale > 0; ++i, scale /= 10)
            ns += (text[i] - '0') * scale;
    }
    return true;
}

QDate parseDate(const char *text, qsizetype size) {
    int y = 0, mo = 0, d = 0;
    // A failed IsoDateParts, or parts that QDate rejects such as month 0, give a null QDate.
    return IsoDateParts(text, size, y, mo, d) ? QDate(y, mo, d) : QDate();
}

// The zero date ("0000-00-00", with or without a time) stands for no value. A date with only
// some parts zero ("2024-00-15") is not a value either, but it is not empty: it keeps its text so
// that the row is rejected and filed instead of losing the parts that are known.
QVariant invalidDateValue(const char *text, qsizetype size) {
    // Only the first ten characters are compared, so "0000-00-00 00:00:00" is null too. Any other
    // invalid text, such as "2024-00-15", comes back as a trimmed string.
    if (size >= 10 && std::memcmp(text, "0000-00-00", 10) == 0)
        return QVariant();
    return QString::fromLatin1(text, size).trimmed();
}

QVariant dateTimeValue(const char *text, qsizetype size, TFieldType kind) {
    // "YYYY-MM-DD HH:MM:SS[.ffffff]"
    const QDate date = parseDate(text, size);
    if (!date.isValid())
        return invalidDateValue(text, size);
    bool negative = false;
    int h = 0, m = 0, s = 0, ns = 0;
    // The time part starts at offset 11, after "YYYY-MM-DD ". A bare date of 10 or 11 characters
    // keeps midnight, and an unreadable time makes the whole value null.
    if (size > 11 && !parseTime(text + 11, size - 11, negative, h, m, s, ns))
        return QVariant();
    if (kind == ftTimeStamp)
        return QVariant::fromValue(
            TSQLTimeStamp{date.year(), date.month(), date.day(), h, m, s, ns});
    // QTime keeps only milliseconds, so finer digits are dropped here; fractional columns reach
    // the timestamp branch above instead. The value is marked UTC.
    return QDateTime(date, QTime(h, m, s, ns / 1000000), Qt::UTC);
}

QVariant timeValue(const char *text, qsizetype size) {
    bool negative = false;
    int h = 0, m = 0, s = 0, ns = 0;
    if (!parseTime(text, size, negative, h, m, s, ns))
        return QVariant();
    // A negative duration keeps its own text: the parts cannot carry the sign of -00:00:01.
    if (negative)
        return QString::fromLatin1(text, size).trimmed();
    // Outside a day, or finer than milliseconds: a timestamp keeps every part.
    if (h > 23 || ns % 1000000 != 0)
        return QVariant::fromValue(TSQLTimeStamp{0, 0, 0, negative ? -h : h, m, s, ns});
    return QTime(h, m, s, ns / 1000000);
}

// std::from_chars leaves v at zero when the text does not start with a number, and parses only the
// leading numeric part otherwise.
template <class T> T parseNumber(const char *text, unsigned long length) {
    T v{};
    std::from_chars(text, text + length, v);
    return v;
}

// Bit values arrive as raw bytes, most significant first, rather than as digits. For example,
// bytes 0x01 0x02 give 258.
QVariant bitValue(const char *data, unsigned long length, TFieldType kind) {
    quint64 v = 0;
    for (unsigned long i = 0; i < length; ++i)
        v = (v << 8) | quint8(data[i]);
    if (kind == ftBoolean)
        return v != 0;
    if (kind == ftBCD)
        return QString::number(v);
    return qlonglong(v);
}

} // namespace

// Values of a result's columns from the text the server sends for them.
class TMysqlRawDecoder : public TRawDecoder {
public:
    // Field definitions and a per-column bit flag are built once from the result's metadata. The
    // flag is kept apart because a bit column shares its kind with integers, booleans or decimal
    // text.
    TMysqlRawDecoder(MYSQL_RES *res, bool wide, bool utf8) : m_utf8(utf8) {
        const unsigned int n = mysql_num_fields(res);
        MYSQL_FIELD *fields = mysql_fetch_fields(res);
        for (unsigned int i = 0; i < n; ++i) {
            m_fields.append(fieldDef(fields[i], wide));
            m_bit.append(fields[i].type == MYSQL_TYPE_BIT);
        }
    }

    const QVector<TFieldDef> &Fields() const { return m_fields; }

    QVariant Value(int i, const char *data, qsizetype length) const override {
        const TFieldDef &f = m_fields[i];
        const bool bit = m_bit[i];
        switch (f.dataType) {
        case ftSmallint:
        case ftWord:
        case ftInteger:
            // Smallint, word and integer all parse to int; for example, "65535" from an unsigned
            // smallint fits.
            return parseNumber<int>(data, length);
        case ftLargeint:
            return bit ? bitValue(data, length, f.dataType) : parseNumber<qlonglong>(data, length);
        case ftBoolean:
            return bitValue(data, length, f.dataType);
        case ftFloat:
            return parseNumber<double>(data, length);
        case ftBCD:
            // Decimal text passes through unchanged, keeping every digit; only 64-bit bit columns
            // are decoded from bytes.
            return bit ? bitValue(data, length, f.dataType) : QString::fromLatin1(data, length);
        case ftDate: {
            const QDate d = parseDate(data, length);
            return d.isValid() ? QVariant(d) : invalidDateValue(data, length);
        }
        case ftTime:
            return timeValue(data, length);
        case ftDateTime:
        case ftTimeStamp:
            return dateTimeValue(data, length, f.dataType);
        case ftBytes:
        case ftVarBytes:
        case ftBlob:
            return QByteArray(data, length);
        default:
            // Text columns, and any kind not listed above, decode as UTF-8 when the session
            // charset is a utf8 variant and as Latin-1 otherwise.
            return m_utf8 ? QString::fromUtf8(data, length) : QString::fromLatin1(data, length);
        }
    }

    int Columns() const override { return int(m_fields.size()); }

    // Reports the kind under which a column's raw server text can be taken as it is; ftUnknown
    // means it must go through Value. Bit columns always give ftUnknown because their bytes are
    // not digits, and text kinds count only under a utf8 session charset.
    TFieldType RawKind(int i) const override {
        const TFieldType t = m_fields[i].dataType;
        if (m_bit[i])
            return ftUnknown;
        switch (t) {
        case ftSmallint:
        case ftWord:
        case ftInteger:
        case ftLargeint:
        case ftFloat:
        case ftBCD:
        case ftDate:
        case ftDateTime:
            return t;
        default:
            return IsTextFieldType(t) && m_utf8 ? t : ftUnknown;
        }
    }

private:
    QVector<TFieldDef> m_fields;
    QVector<bool> m_bit;
    bool m_utf8;
};

class TMysqlCursor : public TProviderCursor {
public:
    // The decoder is shared so RawDecoder can hand it out to whoever decodes FetchRaw rows; it
    // also holds the field list that Fields returns.
    TMysqlCursor(TMysqlProviderConnection *owner, MYSQL *mysql, MYSQL_RES *res, bool wide)
        : m_owner(owner), m_mysql(mysql), m_res(res),
          m_decoder(std::make_shared<TMysqlRawDecoder>(res, wide, owner->Utf8())) {}
    // Destroying a cursor that was not read to its end releases it, which frees the result and
    // clears the connection's active cursor.
    ~TMysqlCursor() override { Release(); }

    const QVector<TFieldDef> &Fields() const override { return m_decoder->Fields(); }

    bool Fetch(int maxRows, QVector<TRow> &rows) override {
        const int n = int(Fields().size());
        // A NULL column arrives as a null pointer and leaves its TRow entry as a default QVariant.
        return FetchRows(maxRows, [&](MYSQL_ROW row, const unsigned long *lengths) {
            TRow values(n);
            for (int i = 0; i < n; ++i)
                if (row[i])
                    values[i] = m_decoder->Value(i, row[i], qsizetype(lengths[i]));
            rows.append(std::move(values));
        });
    }

    bool FetchRaw(int maxRows, TRawRows &rows) override {
        const int n = int(Fields().size());
        // Each column's pointer and length go to rows.Add unconverted, a NULL as a null pointer;
        // count rises once per row.
        return FetchRows(maxRows, [&](MYSQL_ROW row, const unsigned long *lengths) {
            for (int i = 0; i < n; ++i)
                rows.Add(row[i], qsizetype(lengths[i]));
            ++rows.count;
        });
    }

    std::shared_ptr<const TRawDecoder> RawDecoder() const override { return m_decoder; }

    // Frees the result (reading what the server still sends) and any further results of a
    // CALL; the connection can run statements again afterwards. A large result closed before
    // its end is stopped on the server first: reading it to its end could take as long as the
    // whole conversion would have (a stopped run, an error limit).
    void Release() {
        // Later calls find m_res null and return, so an explicit Release followed by the
        // destructor frees nothing twice.
        if (!m_res)
            return;
        // A result is interrupted only when it was left after 1000 or more rows; a shorter one is
        // drained by the free below. If the kill fails, the free reads the result to its end.
        if (!m_drained && m_fetched >= kInterruptAfterRows)
            m_owner->InterruptRunningQuery();
        // Freeing an unbuffered result reads whatever rows the server still sends, and this must
        // finish before the handle can fetch another result.
        mysql_free_result(m_res);
        m_res = nullptr;
        // Each further result of a CALL is fetched and freed, stopping at the first error, so the
        // handle can accept statements again.
        while (mysql_more_results(m_mysql) && mysql_next_result(m_mysql) == 0)
            if (MYSQL_RES *extra = mysql_use_result(m_mysql))
                mysql_free_result(extra);
        m_owner->CursorClosed(this);
    }

    // The connection closes under an open cursor: make reading fail fast instead of draining.
    void Abandon() {
        if (!m_res)
            return;
        // Called only from Disconnect, just before mysql_close; the connection clears its pointer
        // itself, so CursorClosed is not called. m_res becomes null, which makes a later Release
        // return at once.
        mariadb_cancel(m_mysql);
        mysql_free_result(m_res);
        m_res = nullptr;
    }

private:
    // Hands up to maxRows rows to take; false once the result is exhausted.
    template <class Take> bool FetchRows(int maxRows, Take take) {
        if (!m_res)
            return false;
        // Reads at most maxRows rows. True means more may follow, even when the last row read
        // happened to be the final one; the next call then returns false.
        for (int r = 0; r < maxRows; ++r) {
            MYSQL_ROW row = mysql_fetch_row(m_res);
            if (!row) {
                // A null row is either the end or a read error, and a nonzero errno marks an
                // error, which is thrown with the server's message.
                if (mysql_errno(m_mysql) != 0)
                    m_owner->ThrowError();
                // Set before Release so that a result read to its end is never interrupted.
                m_drained = true;
                Release();
                return false;
            }
            ++m_fetched;
            take(row, mysql_fetch_lengths(m_res));
        }
        return true;
    }

    TMysqlProviderConnection *m_owner;
    MYSQL *m_mysql;
    MYSQL_RES *m_res;
    std::shared_ptr<const TMysqlRawDecoder> m_decoder;
    // Rows read so far, and whether the result was read to its end.
    static constexpr qint64 kInterruptAfterRows = 1000;
    qint64 m_fetched = 0;
    bool m_drained = false;
};

TMysqlProviderConnection::TMysqlProviderConnection() = default;

TMysqlProviderConnection::~TMysqlProviderConnection() {
    // Any open cursor is abandoned before the handle is closed.
    Disconnect();
}

namespace {

// A new handle logged on with settings; throws the server's error.
MYSQL *openHandle(const TConnectionSettings &settings, bool withDatabase) {
    MYSQL *mysql = mysql_init(nullptr);
    if (!mysql)
        throw EUniError(QStringLiteral("Out of memory creating a MySQL connection"));
    // Texts always travel as utf8mb4 so no character is lost to a code page; "UseUnicode"
    // chooses the wide field kinds.
    mysql_optionsv(mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    // Limits the time spent establishing the connection to 15 seconds.
    const unsigned int timeout = 15;
    mysql_optionsv(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    const unsigned int noLocalInfile = 0; // LOAD DATA LOCAL could read client files
    mysql_optionsv(mysql, MYSQL_OPT_LOCAL_INFILE, &noLocalInfile);
    const QByteArray host = settings.server.toUtf8();
    const QByteArray user = settings.username.toUtf8();
    const QByteArray password = settings.password.toUtf8();
    // Without a database (as for the side handle that sends KILL QUERY), the session starts with
    // none selected.
    const QByteArray database = withDatabase ? settings.database.toUtf8() : QByteArray();
    const QByteArray socket = settings.specificOptions.value(QStringLiteral("Socket")).toUtf8();
    // A port of zero or less means 3306.
    const unsigned int port = settings.port > 0 ? unsigned(settings.port) : 3306;
    // An empty host or socket goes as null so the library uses its defaults. CLIENT_MULTI_RESULTS
    // lets CALL return result sets, and CLIENT_FOUND_ROWS makes affected counts report matched
    // rows rather than changed ones.
    if (!mysql_real_connect(mysql, host.isEmpty() ? nullptr : host.constData(), user.constData(),
                            password.constData(),
                            database.isEmpty() ? nullptr : database.constData(), port,
                            socket.isEmpty() ? nullptr : socket.constData(),
                            CLIENT_MULTI_RESULTS | CLIENT_FOUND_ROWS)) {
        // The error is copied out before mysql_close frees the handle that holds its text.
        EUniError error(QString::fromUtf8(mysql_error(mysql)), int(mysql_errno(mysql)),
                        QString::fromLatin1(mysql_sqlstate(mysql)));
        mysql_close(mysql);
        throw error;
    }
    return mysql;
}

} // namespace

void TMysqlProviderConnection::Connect(const TConnectionSettings &settings) {
    // Any previous handle, and any cursor on it, is dropped first.
    Disconnect();
    MYSQL *mysql = openHandle(settings, true);
    m_mysql = mysql;
    // The settings are kept so InterruptRunningQuery can open a second handle with the same logon.
    m_settings = settings;
    m_charsetName = QString::fromLatin1(mysql_character_set_name(mysql));
    // m_utf8 follows the charset the session reports after connecting, such as "utf8mb4", not the
    // one that was requested.
    m_utf8 = m_charsetName.startsWith(QLatin1String("utf8"));
    // Only "True", in any case, selects wide field kinds; any other text, an empty value included,
    // keeps narrow kinds.
    m_wide = settings.specificOptions.value(QStringLiteral("UseUnicode"))
                 .compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
}

// Stops the statement running on this handle's server thread by sending KILL QUERY from a
// separate, short-lived handle, because the main handle is busy streaming. Returns false when not
// connected, when the side handle cannot log on, or when the KILL fails.
bool TMysqlProviderConnection::InterruptRunningQuery() {
    if (!m_mysql)
        return false;
    try {
        MYSQL *side = openHandle(m_settings, false);
        const QByteArray kill = "KILL QUERY " + QByteArray::number(qulonglong(mysql_thread_id(m_mysql)));
        const bool ok = mysql_real_query(side, kill.constData(), kill.size()) == 0;
        mysql_close(side);
        return ok;
    } catch (const EUniError &) {
        return false; // the result is then read to its end
    }
}

void TMysqlProviderConnection::Disconnect() {
    if (!m_mysql)
        return;
    if (m_activeCursor) {
        m_activeCursor->Abandon();
        m_activeCursor = nullptr;
    }
    mysql_close(m_mysql);
    m_mysql = nullptr;
}

bool TMysqlProviderConnection::IsConnected() const {
    return m_mysql != nullptr;
}

QString TMysqlProviderConnection::ServerVersion() const {
    if (!m_mysql)
        throw EUniError(QStringLiteral("Connection is not connected"));
    return QString::fromUtf8(mysql_get_server_info(m_mysql));
}

QString TMysqlProviderConnection::CurrentDatabase() const {
    if (!m_mysql)
        return QString();
    const char *schema = nullptr;
    // Empty when no database is selected or when the info call fails.
    if (mariadb_get_infov(m_mysql, MARIADB_CONNECTION_SCHEMA, &schema) == 0 && schema)
        return QString::fromUtf8(schema);
    return QString();
}

void TMysqlProviderConnection::ThrowError() const {
    // Always throws, using the handle's current error text, number and SQLSTATE.
    throw EUniError(QString::fromUtf8(mysql_error(m_mysql)), int(mysql_errno(m_mysql)),
                    QString::fromLatin1(mysql_sqlstate(m_mysql)));
}

void TMysqlProviderConnection::CursorClosed(TMysqlCursor *cursor) {
    if (m_activeCursor == cursor)
        m_activeCursor = nullptr;
}

void TMysqlProviderConnection::Query(const QString &sql) {
    Query(sql.toUtf8());
}

void TMysqlProviderConnection::Query(const QByteArray &sql) {
    if (!m_mysql)
        throw EUniError(QStringLiteral("Connection is not connected"));
    // An unbuffered result must be read or released before the handle can send another command.
    // This check reports that as the library's out-of-sync error before anything is sent.
    if (m_activeCursor)
        throw EUniError(QStringLiteral("A result of this connection is still being read; close "
                                       "it before running another statement"),
                        CR_COMMANDS_OUT_OF_SYNC, QStringLiteral("HY000"));
    // Passing the byte length sends the whole statement, even one containing NUL bytes.
    if (mysql_real_query(m_mysql, sql.constData(), sql.size()) != 0)
        ThrowError();
}

void TMysqlProviderConnection::StartTransaction() {
    Query(QStringLiteral("START TRANSACTION"));
}

void TMysqlProviderConnection::Commit() {
    Query(QStringLiteral("COMMIT"));
}

void TMysqlProviderConnection::Rollback() {
    Query(QStringLiteral("ROLLBACK"));
}

bool TMysqlProviderConnection::InTransaction() const {
    if (!m_mysql)
        return false;
    unsigned int status = 0;
    // Reads the in-transaction flag from the status of the last reply, so it follows START
    // TRANSACTION, COMMIT and similar statements sent on this handle.
    mariadb_get_infov(m_mysql, MARIADB_CONNECTION_SERVER_STATUS, &status);
    return status & SERVER_STATUS_IN_TRANS;
}

std::unique_ptr<TProviderCursor> TMysqlProviderConnection::Run(const QString &sql,
                                                               qint64 &rowsAffected) {
    Query(sql);
    // A field count of zero means the statement produced no result set, as with INSERT, UPDATE or
    // the status that ends a CALL.
    if (mysql_field_count(m_mysql) == 0) {
        rowsAffected = qint64(mysql_affected_rows(m_mysql));
        // A CALL ends with a status result; further results are read and dropped.
        while (mysql_more_results(m_mysql)) {
            // mysql_next_result returns 0 when another result follows, -1 when none does and above
            // 0 on error.
            if (mysql_next_result(m_mysql) > 0)
                ThrowError();
            if (MYSQL_RES *extra = mysql_use_result(m_mysql))
                mysql_free_result(extra);
        }
        return nullptr;
    }
    // Unbuffered: rows stream as the cursor fetches them, so the cursor becomes the active one and
    // blocks other statements until it is released.
    MYSQL_RES *res = mysql_use_result(m_mysql);
    if (!res)
        ThrowError();
    auto cursor = std::make_unique<TMysqlCursor>(this, m_mysql, res, m_wide);
    m_activeCursor = cursor.get();
    // -1 marks a result set, for which no affected count applies.
    rowsAffected = -1;
    return cursor;
}

std::unique_ptr<TProviderCursor>
TMysqlProviderConnection::Execute(const QString &sql, const QVector<TParamValue> &params,
                                  int fetchRows, qint64 &rowsAffected) {
    // Parameters given as columns are converted, and the call starts again with the converted
    // list.
    if (HasParamColumns(params))
        return Execute(sql, WithVariantValues(params), fetchRows, rowsAffected);
    rowsAffected = 0;
    // The number of runs is the longest value list. For example, parameters with 3 values and 1
    // value give 3 runs, and the single-valued one repeats its first value (see BindParams).
    int iters = 1;
    for (const TParamValue &p : params)
        iters = qMax(iters, int(p.values.size()));
    // No parameters: the SQL is sent as written, with any ":name" in it left as text.
    if (params.isEmpty())
        return Run(sql, rowsAffected);
    if (iters == 1)
        return Run(BindParams(sql, params, 0), rowsAffected);

    // Array execution: every row or none. Inside a caller's transaction a savepoint undoes
    // the partial work; otherwise a transaction of its own.
    const bool own = !InTransaction();
    Query(own ? QStringLiteral("START TRANSACTION") : QStringLiteral("SAVEPOINT velmora_array"));
    try {
        qint64 total = 0;
        for (int row = 0; row < iters; ++row) {
            qint64 affected = 0;
            // Any cursor a run returns is destroyed at once, which releases it before the next row
            // runs.
            Run(BindParams(sql, params, row), affected).reset();
            // A run that returned a result set reports -1, which counts as 0 here.
            total += qMax<qint64>(affected, 0);
        }
        Query(own ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE SAVEPOINT velmora_array"));
        rowsAffected = total;
    } catch (...) {
        try {
            Query(own ? QStringLiteral("ROLLBACK")
                      : QStringLiteral("ROLLBACK TO SAVEPOINT velmora_array"));
        } catch (...) {
            // The statement's own error is the one to report.
        }
        // Rethrows the statement's original exception after the rollback attempt.
        throw;
    }
    // Array execution never returns a cursor.
    return nullptr;
}

namespace {

// Writes v with at least width digits, zero-padded after any sign. For example, (7, 2) gives "07",
// (-5, 3) gives "-005" and (12345, 4) gives "12345". The 24-character buffer holds the digits of
// any 64-bit magnitude.
void appendPadded(QByteArray &out, qint64 v, int width) {
    char buf[24];
    const bool negative = v < 0;
    quint64 u = negative ? quint64(-v) : quint64(v);
    int n = 0;
    do {
        buf[n++] = char('0' + u % 10);
        u /= 10;
    } while (u);
    if (negative)
        out += '-';
    for (int i = n; i < width; ++i)
        out += '0';
    while (n)
        out += buf[--n];
}

// Always writes six fraction digits; for example, 9:05:03 with 250000 microseconds gives
// "09:05:03.250000".
void appendTime(QByteArray &out, int h, int m, int s, int micro) {
    appendPadded(out, h, 2);
    out += ':';
    appendPadded(out, m, 2);
    out += ':';
    appendPadded(out, s, 2);
    out += '.';
    appendPadded(out, micro, 6);
}

void appendDate(QByteArray &out, int y, int m, int d) {
    appendPadded(out, y, 4);
    out += '-';
    appendPadded(out, m, 2);
    out += '-';
    appendPadded(out, d, 2);
}

} // namespace

// Returns the same text AppendLiteral would append, converted to a QString.
QString TMysqlProviderConnection::Literal(const QVariant &value, TFieldType dataType) const {
    QByteArray out;
    AppendLiteral(out, value, dataType);
    return QString::fromUtf8(out);
}

void TMysqlProviderConnection::AppendLiteral(QByteArray &out, const QVariant &value,
                                             TFieldType dataType) const {
    // A null or invalid variant becomes the keyword NULL, unquoted.
    if (value.isNull() || !value.isValid()) {
        out += "NULL";
        return;
    }
    const int type = value.userType();
    if (type == qMetaTypeId<TSQLTimeStamp>()) {
        const auto t = value.value<TSQLTimeStamp>();
        out += '\'';
        // The date part is left out for a time column, or when year, month and day are all zero,
        // so times of day and durations go as 'HH:MM:SS.ffffff'. Nanoseconds become microseconds.
        if (!(dataType == ftTime || (t.year == 0 && t.month == 0 && t.day == 0))) {
            appendDate(out, t.year, t.month, t.day);
            out += ' ';
        }
        appendTime(out, t.hour, t.minute, t.second, t.fraction / 1000);
        out += '\'';
        return;
    }
    if (type == qMetaTypeId<TSQLTimeStampOffset>()) {
        // Only the local part of an offset timestamp is written, formatted as a timestamp; the
        // offset itself is dropped.
        AppendLiteral(out, QVariant::fromValue(value.value<TSQLTimeStampOffset>().local),
                      ftTimeStamp);
        return;
    }
    switch (type) {
    case QMetaType::Bool:
        // Booleans are written as 1 and 0.
        out += value.toBool() ? '1' : '0';
        return;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
        out += QByteArray::number(value.toLongLong());
        return;
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        out += QByteArray::number(value.toULongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            throw EUniError(QStringLiteral("Invalid floating-point value: ") + value.toString());
        char buf[32];
        // Infinite and NaN values are refused above because SQL has no literal for them. The
        // 32-byte buffer holds any shortest form of a double.
        const auto r = std::to_chars(buf, buf + sizeof buf, d); // shortest exact form
        out.append(buf, r.ptr - buf);
        return;
    }
    case QMetaType::QDate: {
        const QDate d = value.toDate();
        // An invalid date goes as NULL, as an invalid QDateTime does below.
        if (!d.isValid()) {
            out += "NULL";
            return;
        }
        out += '\'';
        appendDate(out, d.year(), d.month(), d.day());
        out += '\'';
        return;
    }
    case QMetaType::QTime: {
        const QTime t = value.toTime();
        out += '\'';
        // QTime holds milliseconds, so 250 ms becomes 250000 microseconds.
        appendTime(out, t.hour(), t.minute(), t.second(), t.msec() * 1000);
        out += '\'';
        return;
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        if (!dt.isValid()) {
            out += "NULL";
            return;
        }
        const QDate d = dt.date();
        const QTime t = dt.time();
        out += '\'';
        appendDate(out, d.year(), d.month(), d.day());
        out += ' ';
        // The date-time's own date and time are written as they stand; no time-zone conversion is
        // applied here.
        appendTime(out, t.hour(), t.minute(), t.second(), t.msec() * 1000);
        out += '\'';
        return;
    }
    case QMetaType::QByteArray:
        // Bytes are written as a hex literal, which needs no escaping; for example, {0x01, 0xAB}
        // gives X'01ab'.
        out += "X'";
        out += value.toByteArray().toHex();
        out += '\'';
        return;
    default:
        break;
    }
    // Every other type, strings included, is written through its text form as an escaped, quoted
    // string.
    const QByteArray utf8 = value.toString().toUtf8();
    const qsizetype at = out.size();
    // mysql_real_escape_string needs up to twice the input plus one byte for its NUL, and two more
    // bytes hold the quotes. For example, it's (4 bytes) reserves 11, escapes to it\'s (5 bytes),
    // and the literal is cut to 7. Escaping follows the handle's charset, so the handle must be
    // open.
    out.resize(at + utf8.size() * 2 + 3);
    out[at] = '\'';
    const unsigned long n =
        mysql_real_escape_string(m_mysql, out.data() + at + 1, utf8.constData(), utf8.size());
    out[at + 1 + qsizetype(n)] = '\'';
    out.truncate(at + 2 + qsizetype(n));
}

// Replaces each :name that stands outside quotes and comments with the literal of that parameter's
// value for the given row; all other text is copied unchanged.
QString TMysqlProviderConnection::BindParams(const QString &sql, const QVector<TParamValue> &params,
                                             int row) const {
    QString out;
    out.reserve(sql.size() + 64);
    const int n = int(sql.size());
    int i = 0;
    auto copyUntil = [&](int end) {
        out += QStringView(sql).mid(i, end - i);
        i = end;
    };
    while (i < n) {
        const QChar c = sql[i];
        // Quoted text is copied whole. A backslash skips the next character except inside
        // backquotes, a doubled quote stays inside, and an unclosed quote runs to the end.
        if (c == u'\'' || c == u'"' || c == u'`') {
            int j = i + 1;
            while (j < n) {
                if (sql[j] == u'\\' && c != u'`') {
                    j += 2;
                    continue;
                }
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            copyUntil(qMin(n, j + 1));
        } else if ((c == u'-' && i + 2 < n && sql[i + 1] == u'-' && sql[i + 2].isSpace()) ||
                   c == u'#') {
            // A "-- " comment (two dashes, then whitespace) or a '#' comment is copied up to, but
            // not including, its newline, so a ":name" inside it is not bound.
            int j = sql.indexOf(u'\n', i);
            copyUntil(j < 0 ? n : j);
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const int end = sql.indexOf(QLatin1String("*/"), i + 2);
            copyUntil(end < 0 ? n : end + 2);
        } else if (c == u':') {
            // "::" is written as a single ':' and never starts a parameter; for example, a::b
            // becomes a:b.
            if (i + 1 < n && sql[i + 1] == u':') {
                out += u':';
                i += 2;
                continue;
            }
            int j = i + 1;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == u'_'))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
            // A colon not followed by a letter, digit or underscore is copied as plain text.
            if (name.isEmpty()) {
                copyUntil(i + 1);
                continue;
            }
            const TParamValue *param = nullptr;
            // Names match without regard to case, and when several parameters share a name the
            // last one wins.
            for (const TParamValue &p : params)
                if (p.name.compare(name, Qt::CaseInsensitive) == 0)
                    param = &p;
            if (!param)
                throw EUniError(QStringLiteral("No value for parameter '%1'").arg(name));
            // A row beyond a parameter's values reuses its first value. A parameter with no values
            // gives an invalid variant, which is written as NULL.
            const QVariant value =
                row < param->values.size() ? param->values[row] : param->values.value(0);
            out += Literal(value, param->dataType);
            i = j;
        } else {
            ++i;
            out += c;
        }
    }
    return out;
}

QStringList TMysqlProviderConnection::SplitScript(const QString &script) const {
    // The splitting itself is the free function SplitMysqlScript, which uses no connection state.
    return SplitMysqlScript(script);
}

namespace {

bool onlyCommentsOrBlank(const QString &s) {
    const int n = int(s.size());
    int i = 0;
    while (i < n) {
        if (s[i].isSpace()) {
            ++i;
        } else if (s[i] == u'#' || (s[i] == u'-' && i + 1 < n && s[i + 1] == u'-')) {
            const int e = s.indexOf(u'\n', i);
            i = e < 0 ? n : e + 1;
        } else if (s[i] == u'/' && i + 1 < n && s[i + 1] == u'*' &&
                   !(i + 2 < n && s[i + 2] == u'!')) {
            const int e = s.indexOf(QLatin1String("*/"), i + 2);
            i = e < 0 ? n : e + 2;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

// Splits a script on the current delimiter while skipping quotes and comments, and obeys DELIMITER
// lines that change it. For example, after "DELIMITER //", a procedure body with inner ';' stays
// one statement up to "//". Each statement is trimmed, the delimiter is not kept, and pieces that
// hold only comments or blanks are dropped.
QStringList SplitMysqlScript(const QString &script) {
    QStringList statements;
    QString delimiter = QStringLiteral(";");
    const int n = int(script.size());
    int start = 0;
    int i = 0;
    auto finish = [&](int end) {
        const QString statement = script.mid(start, end - start).trimmed();
        if (!onlyCommentsOrBlank(statement))
            statements.append(statement);
    };
    bool lineStart = true;
    while (i < n) {
        const QChar c = script[i];
        if (lineStart) {
            // "DELIMITER x" on a line of its own, between statements.
            int j = i;
            while (j < n && (script[j] == u' ' || script[j] == u'\t'))
                ++j;
            // DELIMITER counts only at a line start, and only when nothing but comments or blanks
            // has come since the last statement. The new delimiter is the rest of the line,
            // trimmed, and an empty one keeps the old. The DELIMITER line itself never becomes
            // part of a statement.
            if (script.mid(j, 10).compare(QLatin1String("delimiter "), Qt::CaseInsensitive) == 0 &&
                onlyCommentsOrBlank(script.mid(start, i - start))) {
                int e = script.indexOf(u'\n', j);
                if (e < 0)
                    e = n;
                const QString d = script.mid(j + 10, e - j - 10).trimmed();
                if (!d.isEmpty())
                    delimiter = d;
                i = e;
                start = i;
                continue;
            }
        }
        lineStart = false;
        if (c == u'\n') {
            lineStart = true;
            ++i;
        } else if (c == u'\'' || c == u'"' || c == u'`') {
            int j = i + 1;
            while (j < n) {
                if (script[j] == u'\\' && c != u'`') {
                    j += 2;
                    continue;
                }
                if (script[j] == c) {
                    if (j + 1 < n && script[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            i = qMin(n, j + 1);
        } else if (c == u'#' || (c == u'-' && i + 1 < n && script[i + 1] == u'-' &&
                                 (i + 2 >= n || script[i + 2].isSpace()))) {
            const int e = script.indexOf(u'\n', i);
            i = e < 0 ? n : e;
        } else if (c == u'/' && i + 1 < n && script[i + 1] == u'*') {
            const int e = script.indexOf(QLatin1String("*/"), i + 2);
            i = e < 0 ? n : e + 2;
        } else if (script.mid(i, delimiter.size()) == delimiter) {
            finish(i);
            i += int(delimiter.size());
            start = i;
        } else {
            ++i;
        }
    }
    // Text after the last delimiter counts as a statement too, unless it holds only comments or
    // blanks.
    finish(n);
    return statements;
}

} // namespace velmora

namespace velmora {

namespace {

// Rows of a catalog query, read whole (catalog results are small) so the connection is free
// again for the caller's next statement.
class TBufferedCursor : public TProviderCursor {
public:
    TBufferedCursor(QVector<TFieldDef> fields, QVector<TRow> rows)
        : m_fields(std::move(fields)), m_rows(std::move(rows)) {}
    const QVector<TFieldDef> &Fields() const override { return m_fields; }
    bool Fetch(int maxRows, QVector<TRow> &rows) override {
        // Copies up to maxRows stored rows; true while rows remain, as with a streaming cursor.
        while (maxRows-- > 0 && m_pos < m_rows.size())
            rows.append(m_rows[m_pos++]);
        return m_pos < m_rows.size();
    }
    qint64 RecordCount() const override { return m_rows.size(); }

private:
    QVector<TFieldDef> m_fields;
    QVector<TRow> m_rows;
    int m_pos = 0;
};

} // namespace

// Builds an INFORMATION_SCHEMA query for one of four kinds, reporting the schema in both
// TABLE_CATALOG and TABLE_SCHEMA, and returns the whole result as a buffered cursor. Any other
// kind throws.
std::unique_ptr<TProviderCursor>
TMysqlProviderConnection::MetaData(const QString &kind,
                                   const QMap<QString, QString> &restrictions) {
    // MySQL has one level of namespaces: a schema restriction, else the catalog, else the
    // current database.
    QString schema = restrictions.value(QStringLiteral("TABLE_SCHEMA"));
    if (schema.isEmpty())
        schema = restrictions.value(QStringLiteral("TABLE_CATALOG"));
    // Schema and table restrictions go in as escaped literals; with no schema, DATABASE() selects
    // the session's current one.
    const QString schemaExpr = schema.isEmpty() ? QStringLiteral("DATABASE()") : Literal(schema);
    const QString table = restrictions.value(QStringLiteral("TABLE_NAME"));
    const QString tableCond =
        table.isEmpty() ? QString() : QStringLiteral(" AND TABLE_NAME = ") + Literal(table);
    QString sql;
    const QString k = kind.toLower();
    if (k == QLatin1String("tables")) {
        QString type = restrictions.value(QStringLiteral("TABLE_TYPE")).toUpper();
        // A TABLE_TYPE of TABLE is sent as BASE TABLE; any other type is sent upper-cased, as
        // given.
        if (type == QLatin1String("TABLE"))
            type = QStringLiteral("BASE TABLE");
        sql = QStringLiteral("SELECT TABLE_SCHEMA AS TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, "
                             "TABLE_TYPE FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_SCHEMA = ") +
              schemaExpr + tableCond +
              (type.isEmpty() ? QString() : QStringLiteral(" AND TABLE_TYPE = ") + Literal(type)) +
              QStringLiteral(" ORDER BY TABLE_NAME");
    } else if (k == QLatin1String("columns")) {
        sql = QStringLiteral(
                  "SELECT TABLE_SCHEMA AS TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, COLUMN_NAME, "
                  "ORDINAL_POSITION AS POSITION, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH AS "
                  "DATA_LENGTH, NUMERIC_PRECISION AS DATA_PRECISION, NUMERIC_SCALE AS DATA_SCALE, "
                  "IF(IS_NULLABLE = 'YES', 1, 0) AS NULLABLE, COLUMN_DEFAULT AS DEFAULT_VALUE "
                  "FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA = ") +
              schemaExpr + tableCond + QStringLiteral(" ORDER BY TABLE_NAME, ORDINAL_POSITION");
    } else if (k == QLatin1String("indexes")) {
        // An index is unique when none of its rows has NON_UNIQUE set, so the minimum over its
        // columns is 0.
        sql = QStringLiteral("SELECT TABLE_SCHEMA AS TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, "
                             "INDEX_NAME, MIN(NON_UNIQUE) = 0 AS `UNIQUE` "
                             "FROM INFORMATION_SCHEMA.STATISTICS WHERE TABLE_SCHEMA = ") +
              schemaExpr + tableCond +
              QStringLiteral(" GROUP BY TABLE_SCHEMA, TABLE_NAME, INDEX_NAME ORDER BY TABLE_NAME, "
                             "INDEX_NAME");
    } else if (k == QLatin1String("indexcolumns")) {
        sql = QStringLiteral("SELECT TABLE_SCHEMA AS TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, "
                             "INDEX_NAME, COLUMN_NAME, SEQ_IN_INDEX AS COLUMN_POSITION "
                             "FROM INFORMATION_SCHEMA.STATISTICS WHERE TABLE_SCHEMA = ") +
              schemaExpr + tableCond +
              QStringLiteral(" ORDER BY TABLE_NAME, INDEX_NAME, SEQ_IN_INDEX");
    } else {
        throw EUniError(QStringLiteral("Unsupported metadata kind: ") + kind);
    }
    qint64 affected = 0;
    std::unique_ptr<TProviderCursor> cursor = Run(sql, affected);
    QVector<TRow> rows;
    // Reads the result in chunks of 256. The last Fetch returns false after releasing the
    // streaming cursor, so the handle is free again before the buffered cursor is returned.
    while (cursor->Fetch(256, rows)) {
    }
    return std::make_unique<TBufferedCursor>(cursor->Fields(), std::move(rows));
}

namespace {

// Rows go out as multi-row INSERTs of about 1 MB inside one transaction; Finish commits, and
// a loader dropped without Finish (or failing) rolls everything back.
class TMysqlLoader : public TProviderLoader {
public:
    TMysqlLoader(TMysqlProviderConnection *connection, const QString &table,
                 const QVector<TFieldDef> &columns)
        : m_connection(connection), m_columns(columns) {
        // The table name goes in exactly as given. Column names are backquoted with inner
        // backquotes doubled, so a`b becomes `a``b`. With no columns, values must follow the
        // table's own column order.
        QString prefix = QStringLiteral("INSERT INTO ") + table;
        if (!columns.isEmpty()) {
            QStringList names;
            for (const TFieldDef &c : columns)
                names.append(QLatin1Char('`') +
                             QString(c.name).replace(u'`', QStringLiteral("``")) +
                             QLatin1Char('`'));
            prefix += QStringLiteral(" (") + names.join(QLatin1Char(',')) + QLatin1Char(')');
        }
        m_prefix = (prefix + QStringLiteral(" VALUES ")).toUtf8();
    }
    ~TMysqlLoader() override {
        // A loader that was started but not finished undoes all its rows, including batches
        // already sent.
        if (m_started && !m_finished) {
            try {
                m_connection->Query(m_own ? QStringLiteral("ROLLBACK")
                                          : QStringLiteral("ROLLBACK TO SAVEPOINT velmora_load"));
            } catch (...) {
                // The load already failed; its error is the one reported.
            }
        }
    }

    void AddRow(const TRow &row) override {
        if (!m_started) {
            // The transaction or savepoint opens with the first row, so a loader that receives no
            // rows sends nothing, and Finish then sends no COMMIT.
            m_own = !m_connection->InTransaction();
            m_connection->Query(m_own ? QStringLiteral("START TRANSACTION")
                                      : QStringLiteral("SAVEPOINT velmora_load"));
            m_started = true;
        }
        m_pending += m_pendingRows == 0 ? "(" : ",(";
        for (int i = 0; i < row.size(); ++i) {
            if (i > 0)
                m_pending += ',';
            // Each value is formatted by the kind of the column at the same position; values
            // beyond the column list get ftUnknown.
            m_connection->AppendLiteral(m_pending, row[i],
                                        i < m_columns.size() ? m_columns[i].dataType : ftUnknown);
        }
        m_pending += ')';
        ++m_pendingRows;
        // A batch is sent once its pending values pass 512 KiB, so one INSERT holds about that
        // much plus the last row and the prefix.
        if (m_pending.size() > 512 * 1024)
            Flush();
    }

    qint64 Finish() override {
        // Sends the remaining rows before committing. If that INSERT throws, m_finished stays
        // false and the destructor rolls back.
        Flush();
        if (m_started)
            m_connection->Query(m_own ? QStringLiteral("COMMIT")
                                      : QStringLiteral("RELEASE SAVEPOINT velmora_load"));
        m_finished = true;
        // The count covers only rows sent in INSERTs that succeeded.
        return m_loaded;
    }

private:
    void Flush() {
        if (m_pendingRows == 0)
            return;
        // The prefix is prepended to each batch, so each INSERT is complete on its own.
        m_connection->Query(m_prefix + m_pending);
        m_loaded += m_pendingRows;
        m_pending.clear();
        m_pendingRows = 0;
    }

    TMysqlProviderConnection *m_connection;
    QVector<TFieldDef> m_columns;
    QByteArray m_prefix;
    QByteArray m_pending;
    qint64 m_pendingRows = 0;
    qint64 m_loaded = 0;
    bool m_started = false;
    bool m_own = true;
    bool m_finished = false;
};

} // namespace

std::unique_ptr<TProviderLoader>
TMysqlProviderConnection::CreateLoader(const QString &table, const QVector<TFieldDef> &columns,
                                       QVector<TFieldDef> &) {
    // The loader keeps a raw pointer to this connection, so the connection must outlive it.
    if (!m_mysql)
        throw EUniError(QStringLiteral("Connection is not connected"));
    return std::make_unique<TMysqlLoader>(this, table, columns);
}

} // namespace velmora
