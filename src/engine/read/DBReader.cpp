/*
 * Builds a database reader's description and the path of its file for rejected rows from the
 * source fields. SafeFileNameComponent turns the table name into the one file-name part that
 * BadFileName joins to a folder under the user's documents.
 */
#include "DBReader.h"

#include <QDir>
#include <QStandardPaths>

namespace velmora {

QString TDBReader::SourceDescription() const {
    // Any kind other than "Table" (compared without case) is described as a query. A table with an
    // empty schema drops the "schema." prefix.
    if (m_sourceKind.compare(QLatin1String("Table"), Qt::CaseInsensitive) == 0)
        return m_schema.isEmpty()
                   ? QStringLiteral("From Table: ") + m_tableName
                   : QStringLiteral("From Table: ") + m_schema + QLatin1Char('.') + m_tableName;
    // SQL of 257 characters or more is shortened; SQL of up to 256 characters is shown whole.
    if (m_sql.size() > 256)
        return QStringLiteral("From Query: ") + m_sql.left(40) + QStringLiteral("   ......   ") +
               m_sql.right(20);
    return QStringLiteral("From Query: ") + m_sql;
}

QString TDBReader::SafeFileNameComponent(const QString &tableName) {
    static const QString illegal = QStringLiteral("/\\:*?\"<>|");
    QString name = tableName.toLower();
    for (QChar &c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || illegal.contains(c) ||
            c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line ||
            c.category() == QChar::Separator_Paragraph)
            c = QLatin1Char('_');
    // Keep the whole file name well below the usual 255-byte limit.
    while (name.toUtf8().size() > 180)
        name.chop(name.size() > 1 && name.at(name.size() - 1).isLowSurrogate() ? 2 : 1);
    // Checked after replacing and shortening, so a name of spaces alone also gives "query".
    // Checking it before the dots test keeps an empty name from counting as dots alone.
    if (name.trimmed().isEmpty())
        return QStringLiteral("query");
    bool dotsOnly = true;
    for (QChar c : name)
        dotsOnly = dotsOnly && c == QLatin1Char('.');
    // A name of dots alone, such as "..", would name the folder itself or its parent, so it
    // becomes "__".
    if (dotsOnly)
        name.fill(QLatin1Char('_'));
    return name;
}

QString TDBReader::BadFileName() const {
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Falls back to the home folder when the platform reports no documents location.
    if (documents.isEmpty())
        documents = QDir::homePath();
    const QString folder = documents + QStringLiteral("/Velmora");
    // mkpath also creates missing parent folders, and it runs again on every call.
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + SafeFileNameComponent(m_tableName) +
           QStringLiteral("_bad.csv");
}

} // namespace velmora
