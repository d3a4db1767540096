#include "MysqlProviderConnection.h"

#include <mysql.h>

#include <QDateTime>
#include <cmath>

namespace velmora {

namespace {

bool isBinary(const MYSQL_FIELD &f) { return f.charsetnr == 63; }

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
        d.dataType = f.length == 1 ? ftBoolean : (f.length < 64 ? ftLargeint : ftBCD);
        d.dbTypeName = QStringLiteral("bit");
        d.size = int(f.length);
        break;
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_GEOMETRY:
        if (isBinary(f) || f.type == MYSQL_TYPE_GEOMETRY) {
            d.dataType = ftBlob;
            d.dbTypeName = f.type == MYSQL_TYPE_GEOMETRY ? QStringLiteral("geometry")
                                                         : QStringLiteral("blob");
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
    if (isUnsigned && f.type != MYSQL_TYPE_BIT && d.dbTypeName != QLatin1String("decimal"))
        d.dbTypeName += QStringLiteral(" unsigned");
    return d;
}

// "[-]H+:MM:SS[.ffffff]" into hours, minutes, seconds and nanoseconds.
bool parseTime(const QByteArray &text, bool &negative, int &h, int &m, int &s, int &ns) {
    QByteArray t = text;
    negative = t.startsWith('-');
    if (negative)
        t.remove(0, 1);
    const QList<QByteArray> parts = t.split(':');
    if (parts.size() != 3)
        return false;
    bool ok1 = false, ok2 = false, ok3 = false;
    h = parts[0].toInt(&ok1);
    m = parts[1].toInt(&ok2);
    const QList<QByteArray> sec = parts[2].split('.');
    s = sec[0].toInt(&ok3);
    ns = 0;
    if (sec.size() > 1)
        ns = sec[1].left(9).leftJustified(9, '0').toInt();
    return ok1 && ok2 && ok3;
}

QVariant dateTimeValue(const QByteArray &text, TFieldType kind) {
    // "YYYY-MM-DD HH:MM:SS[.ffffff]"; the zero date has no valid value and reads as null.
    const QDate date = QDate::fromString(QString::fromLatin1(text.left(10)), Qt::ISODate);
    if (!date.isValid())
        return QVariant();
    bool negative = false;
    int h = 0, m = 0, s = 0, ns = 0;
    if (text.size() > 11)
        parseTime(text.mid(11), negative, h, m, s, ns);
    if (kind == ftTimeStamp)
        return QVariant::fromValue(
            TSQLTimeStamp{date.year(), date.month(), date.day(), h, m, s, ns});
    return QDateTime(date, QTime(h, m, s, ns / 1000000), Qt::UTC);
}

QVariant timeValue(const QByteArray &text) {
    bool negative = false;
    int h = 0, m = 0, s = 0, ns = 0;
    if (!parseTime(text, negative, h, m, s, ns))
        return QVariant();
    // Outside a day, or finer than milliseconds: a timestamp keeps every part.
    if (negative || h > 23 || ns % 1000000 != 0)
        return QVariant::fromValue(TSQLTimeStamp{0, 0, 0, negative ? -h : h, m, s, ns});
    return QTime(h, m, s, ns / 1000000);
}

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

class TMysqlCursor : public TProviderCursor {
public:
    TMysqlCursor(TMysqlProviderConnection *owner, MYSQL *mysql, MYSQL_RES *res, bool wide)
        : m_owner(owner), m_mysql(mysql), m_res(res) {
        const unsigned int n = mysql_num_fields(res);
        MYSQL_FIELD *fields = mysql_fetch_fields(res);
        for (unsigned int i = 0; i < n; ++i)
            m_fields.append(fieldDef(fields[i], wide));
    }
    ~TMysqlCursor() override { Release(); }

    const QVector<TFieldDef> &Fields() const override { return m_fields; }

    bool Fetch(int maxRows, QVector<TRow> &rows) override {
        if (!m_res)
            return false;
        const int n = int(m_fields.size());
        for (int r = 0; r < maxRows; ++r) {
            MYSQL_ROW row = mysql_fetch_row(m_res);
            if (!row) {
                if (mysql_errno(m_mysql) != 0)
                    m_owner->ThrowError();
                Release();
                return false;
            }
            const unsigned long *lengths = mysql_fetch_lengths(m_res);
            TRow values(n);
            for (int i = 0; i < n; ++i)
                if (row[i])
                    values[i] = Value(i, row[i], lengths[i]);
            rows.append(std::move(values));
        }
        return true;
    }

    // Frees the result (reading what the server still sends) and any further results of a
    // CALL; the connection can run statements again afterwards.
    void Release() {
        if (!m_res)
            return;
        mysql_free_result(m_res);
        m_res = nullptr;
        while (mysql_more_results(m_mysql) && mysql_next_result(m_mysql) == 0)
            if (MYSQL_RES *extra = mysql_use_result(m_mysql))
                mysql_free_result(extra);
        m_owner->CursorClosed(this);
    }

    // The connection closes under an open cursor: make reading fail fast instead of draining.
    void Abandon() {
        if (!m_res)
            return;
        mariadb_cancel(m_mysql);
        mysql_free_result(m_res);
        m_res = nullptr;
    }

private:
    QVariant Value(int i, const char *data, unsigned long length) const {
        const TFieldDef &f = m_fields[i];
        const QByteArray text = QByteArray::fromRawData(data, qsizetype(length));
        switch (f.dataType) {
        case ftSmallint:
        case ftWord:
        case ftInteger:
            return text.toInt();
        case ftLargeint:
            if (f.dbTypeName == QLatin1String("bit"))
                return bitValue(data, length, f.dataType);
            return text.toLongLong();
        case ftBoolean:
            return bitValue(data, length, f.dataType);
        case ftFloat:
            return text.toDouble();
        case ftBCD:
            if (f.dbTypeName == QLatin1String("bit"))
                return bitValue(data, length, f.dataType);
            return QString::fromLatin1(text);
        case ftDate: {
            const QDate d = QDate::fromString(QString::fromLatin1(text), Qt::ISODate);
            return d.isValid() ? QVariant(d) : QVariant();
        }
        case ftTime:
            return timeValue(text);
        case ftDateTime:
        case ftTimeStamp:
            return dateTimeValue(text, f.dataType);
        case ftBytes:
        case ftVarBytes:
        case ftBlob:
            return QByteArray(data, qsizetype(length));
        default:
            return m_owner->Decode(data, length);
        }
    }

    TMysqlProviderConnection *m_owner;
    MYSQL *m_mysql;
    MYSQL_RES *m_res;
    QVector<TFieldDef> m_fields;
};

TMysqlProviderConnection::TMysqlProviderConnection() = default;

TMysqlProviderConnection::~TMysqlProviderConnection() { Disconnect(); }

void TMysqlProviderConnection::Connect(const TConnectionSettings &settings) {
    Disconnect();
    MYSQL *mysql = mysql_init(nullptr);
    if (!mysql)
        throw EUniError(QStringLiteral("Out of memory creating a MySQL connection"));
    // Texts always travel as utf8mb4 so no character is lost to a code page; "UseUnicode"
    // chooses the wide field kinds.
    mysql_optionsv(mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    const unsigned int timeout = 15;
    mysql_optionsv(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    const my_bool noLocalInfile = 0;
    mysql_optionsv(mysql, MYSQL_OPT_LOCAL_INFILE, &noLocalInfile);
    const QByteArray host = settings.server.toUtf8();
    const QByteArray user = settings.username.toUtf8();
    const QByteArray password = settings.password.toUtf8();
    const QByteArray database = settings.database.toUtf8();
    const QByteArray socket = settings.specificOptions.value(QStringLiteral("Socket")).toUtf8();
    const unsigned int port = settings.port > 0 ? unsigned(settings.port) : 3306;
    if (!mysql_real_connect(mysql, host.isEmpty() ? nullptr : host.constData(), user.constData(),
                            password.constData(),
                            database.isEmpty() ? nullptr : database.constData(), port,
                            socket.isEmpty() ? nullptr : socket.constData(),
                            CLIENT_MULTI_RESULTS | CLIENT_FOUND_ROWS)) {
        EUniError error(QString::fromUtf8(mysql_error(mysql)), int(mysql_errno(mysql)),
                        QString::fromLatin1(mysql_sqlstate(mysql)));
        mysql_close(mysql);
        throw error;
    }
    m_mysql = mysql;
    m_charsetName = QString::fromLatin1(mysql_character_set_name(mysql));
    m_utf8 = m_charsetName.startsWith(QLatin1String("utf8"));
    m_wide = settings.specificOptions.value(QStringLiteral("UseUnicode"))
                     .compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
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

bool TMysqlProviderConnection::IsConnected() const { return m_mysql != nullptr; }

QString TMysqlProviderConnection::ServerVersion() const {
    if (!m_mysql)
        throw EUniError(QStringLiteral("Connection is not connected"));
    return QString::fromUtf8(mysql_get_server_info(m_mysql));
}

QString TMysqlProviderConnection::CurrentDatabase() const {
    if (!m_mysql)
        return QString();
    const char *schema = nullptr;
    if (mariadb_get_infov(m_mysql, MARIADB_CONNECTION_SCHEMA, &schema) == 0 && schema)
        return QString::fromUtf8(schema);
    return QString();
}

void TMysqlProviderConnection::ThrowError() const {
    throw EUniError(QString::fromUtf8(mysql_error(m_mysql)), int(mysql_errno(m_mysql)),
                    QString::fromLatin1(mysql_sqlstate(m_mysql)));
}

QString TMysqlProviderConnection::Decode(const char *data, unsigned long length) const {
    if (m_utf8)
        return QString::fromUtf8(data, qsizetype(length));
    return QString::fromLatin1(data, qsizetype(length));
}

void TMysqlProviderConnection::CursorClosed(TMysqlCursor *cursor) {
    if (m_activeCursor == cursor)
        m_activeCursor = nullptr;
}

void TMysqlProviderConnection::Query(const QString &sql) {
    if (!m_mysql)
        throw EUniError(QStringLiteral("Connection is not connected"));
    const QByteArray bytes = sql.toUtf8();
    if (mysql_real_query(m_mysql, bytes.constData(), bytes.size()) != 0)
        ThrowError();
}

void TMysqlProviderConnection::StartTransaction() { Query(QStringLiteral("START TRANSACTION")); }

void TMysqlProviderConnection::Commit() { Query(QStringLiteral("COMMIT")); }

void TMysqlProviderConnection::Rollback() { Query(QStringLiteral("ROLLBACK")); }

bool TMysqlProviderConnection::InTransaction() const {
    if (!m_mysql)
        return false;
    unsigned int status = 0;
    mariadb_get_infov(m_mysql, MARIADB_CONNECTION_SERVER_STATUS, &status);
    return status & SERVER_STATUS_IN_TRANS;
}

std::unique_ptr<TProviderCursor> TMysqlProviderConnection::Run(const QString &sql,
                                                              qint64 &rowsAffected) {
    Query(sql);
    if (mysql_field_count(m_mysql) == 0) {
        rowsAffected = qint64(mysql_affected_rows(m_mysql));
        // A CALL ends with a status result; further results are read and dropped.
        while (mysql_more_results(m_mysql)) {
            if (mysql_next_result(m_mysql) > 0)
                ThrowError();
            if (MYSQL_RES *extra = mysql_use_result(m_mysql))
                mysql_free_result(extra);
        }
        return nullptr;
    }
    MYSQL_RES *res = mysql_use_result(m_mysql);
    if (!res)
        ThrowError();
    auto cursor = std::make_unique<TMysqlCursor>(this, m_mysql, res, m_wide);
    m_activeCursor = cursor.get();
    rowsAffected = -1;
    return cursor;
}

std::unique_ptr<TProviderCursor>
TMysqlProviderConnection::Execute(const QString &sql, const QVector<TParamValue> &params,
                                  int /*fetchRows*/, qint64 &rowsAffected) {
    rowsAffected = 0;
    int iters = 1;
    for (const TParamValue &p : params)
        iters = qMax(iters, int(p.values.size()));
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
            Run(BindParams(sql, params, row), affected).reset();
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
        throw;
    }
    return nullptr;
}

QString TMysqlProviderConnection::Literal(const QVariant &value, TFieldType dataType) const {
    if (value.isNull() || !value.isValid())
        return QStringLiteral("NULL");
    auto quoted = [this](const QByteArray &utf8) {
        QByteArray out(utf8.size() * 2 + 1, '\0');
        const unsigned long n =
            mysql_real_escape_string(m_mysql, out.data(), utf8.constData(), utf8.size());
        out.truncate(qsizetype(n));
        return QLatin1Char('\'') + QString::fromUtf8(out) + QLatin1Char('\'');
    };
    const int type = value.userType();
    if (type == qMetaTypeId<TSQLTimeStamp>()) {
        const auto t = value.value<TSQLTimeStamp>();
        if (dataType == ftTime || (t.year == 0 && t.month == 0 && t.day == 0))
            return QStringLiteral("'%1:%2:%3.%4'")
                .arg(t.hour, 2, 10, QLatin1Char('0'))
                .arg(t.minute, 2, 10, QLatin1Char('0'))
                .arg(t.second, 2, 10, QLatin1Char('0'))
                .arg(t.fraction / 1000, 6, 10, QLatin1Char('0'));
        return QStringLiteral("'%1-%2-%3 %4:%5:%6.%7'")
            .arg(t.year, 4, 10, QLatin1Char('0'))
            .arg(t.month, 2, 10, QLatin1Char('0'))
            .arg(t.day, 2, 10, QLatin1Char('0'))
            .arg(t.hour, 2, 10, QLatin1Char('0'))
            .arg(t.minute, 2, 10, QLatin1Char('0'))
            .arg(t.second, 2, 10, QLatin1Char('0'))
            .arg(t.fraction / 1000, 6, 10, QLatin1Char('0'));
    }
    if (type == qMetaTypeId<TSQLTimeStampOffset>()) {
        const auto t = value.value<TSQLTimeStampOffset>();
        return Literal(QVariant::fromValue(t.local), ftTimeStamp);
    }
    switch (type) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return QString::number(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            throw EUniError(QStringLiteral("Invalid floating-point value: ") + value.toString());
        return QString::number(d, 'g', 17);
    }
    case QMetaType::QDate:
        return value.toDate().isValid()
                   ? QLatin1Char('\'') + value.toDate().toString(Qt::ISODate) + QLatin1Char('\'')
                   : QStringLiteral("NULL");
    case QMetaType::QTime:
        return QLatin1Char('\'') + value.toTime().toString(QStringLiteral("HH:mm:ss.zzz")) +
               QLatin1Char('\'');
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        return dt.isValid() ? QLatin1Char('\'') +
                                  dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
                                  QLatin1Char('\'')
                            : QStringLiteral("NULL");
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return QStringLiteral("X'") + QString::fromLatin1(bytes.toHex()) + QLatin1Char('\'');
    }
    default:
        break;
    }
    return quoted(value.toString().toUtf8());
}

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
            int j = sql.indexOf(u'\n', i);
            copyUntil(j < 0 ? n : j);
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const int end = sql.indexOf(QLatin1String("*/"), i + 2);
            copyUntil(end < 0 ? n : end + 2);
        } else if (c == u':') {
            if (i + 1 < n && sql[i + 1] == u':') {
                out += u':';
                i += 2;
                continue;
            }
            int j = i + 1;
            while (j < n && (sql[j].isLetterOrNumber() || sql[j] == u'_'))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
            if (name.isEmpty()) {
                copyUntil(i + 1);
                continue;
            }
            const TParamValue *param = nullptr;
            for (const TParamValue &p : params)
                if (p.name.compare(name, Qt::CaseInsensitive) == 0)
                    param = &p;
            if (!param)
                throw EUniError(QStringLiteral("No value for parameter '%1'").arg(name));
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
        } else if (c == u'#' ||
                   (c == u'-' && i + 1 < n && script[i + 1] == u'-' &&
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

std::unique_ptr<TProviderCursor>
TMysqlProviderConnection::MetaData(const QString &kind, const QMap<QString, QString> &restrictions) {
    // MySQL has one level of namespaces: a schema restriction, else the catalog, else the
    // current database.
    QString schema = restrictions.value(QStringLiteral("TABLE_SCHEMA"));
    if (schema.isEmpty())
        schema = restrictions.value(QStringLiteral("TABLE_CATALOG"));
    const QString schemaExpr = schema.isEmpty() ? QStringLiteral("DATABASE()") : Literal(schema);
    const QString table = restrictions.value(QStringLiteral("TABLE_NAME"));
    const QString tableCond =
        table.isEmpty() ? QString() : QStringLiteral(" AND TABLE_NAME = ") + Literal(table);
    QString sql;
    const QString k = kind.toLower();
    if (k == QLatin1String("tables")) {
        QString type = restrictions.value(QStringLiteral("TABLE_TYPE")).toUpper();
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
        m_prefix = QStringLiteral("INSERT INTO ") + table;
        if (!columns.isEmpty()) {
            QStringList names;
            for (const TFieldDef &c : columns)
                names.append(QLatin1Char('`') + QString(c.name).replace(u'`', QStringLiteral("``")) +
                             QLatin1Char('`'));
            m_prefix += QStringLiteral(" (") + names.join(QLatin1Char(',')) + QLatin1Char(')');
        }
        m_prefix += QStringLiteral(" VALUES ");
    }
    ~TMysqlLoader() override {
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
            m_own = !m_connection->InTransaction();
            m_connection->Query(m_own ? QStringLiteral("START TRANSACTION")
                                      : QStringLiteral("SAVEPOINT velmora_load"));
            m_started = true;
        }
        QString values = m_pending.isEmpty() ? QStringLiteral("(") : QStringLiteral(",(");
        for (int i = 0; i < row.size(); ++i) {
            if (i > 0)
                values += QLatin1Char(',');
            values += m_connection->Literal(
                row[i], i < m_columns.size() ? m_columns[i].dataType : ftUnknown);
        }
        values += QLatin1Char(')');
        m_pending += values;
        ++m_pendingRows;
        if (m_pending.size() > 512 * 1024)
            Flush();
    }

    qint64 Finish() override {
        Flush();
        if (m_started)
            m_connection->Query(m_own ? QStringLiteral("COMMIT")
                                      : QStringLiteral("RELEASE SAVEPOINT velmora_load"));
        m_finished = true;
        return m_loaded;
    }

private:
    void Flush() {
        if (m_pendingRows == 0)
            return;
        m_connection->Query(m_prefix + m_pending);
        m_loaded += m_pendingRows;
        m_pending.clear();
        m_pendingRows = 0;
    }

    TMysqlProviderConnection *m_connection;
    QVector<TFieldDef> m_columns;
    QString m_prefix;
    QString m_pending;
    qint64 m_pendingRows = 0;
    qint64 m_loaded = 0;
    bool m_started = false;
    bool m_own = true;
    bool m_finished = false;
};

} // namespace

std::unique_ptr<TProviderLoader>
TMysqlProviderConnection::CreateLoader(const QString &table, const QVector<TFieldDef> &columns) {
    if (!m_mysql)
        throw EUniError(QStringLiteral("Connection is not connected"));
    return std::make_unique<TMysqlLoader>(this, table, columns);
}

} // namespace velmora
