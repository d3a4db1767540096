/*
 * Writes rejected source rows through a TTxtWriter that SetReader configures. SetReader supplies
 * the reader's bad-file name and column names. The first row written opens the file through
 * EnsureOpen, and Close finishes it and removes it when this item wrote nothing. Each step catches
 * its own exceptions and only logs them.
 */
#include "BadFileCreator.h"

#include "CanWriteFile.h"
#include "TxtWriter.h"
#include "base/DataFolder.h"
#include "base/Exception.h"
#include "base/log/Log.h"
#include "engine/read/DataReader.h"

#include <QFile>
#include <QFileInfo>

namespace velmora {

namespace {

void logDebug(const QString &text) {
    TLog::GlobalLogger()->debug(text);
}

} // namespace

TBadFileCreator::TBadFileCreator() : m_writer(std::make_unique<TTxtWriter>()) {
    m_writer->SetEncoding(QStringLiteral("UTF-8 + BOM"));
}

// Finishes an open file and swallows errors; unlike Close it does not remove a file without rows.
TBadFileCreator::~TBadFileCreator() {
    if (m_opened) {
        try {
            m_writer->AfterWork();
        } catch (const std::exception &) {
        }
    }
}

// Keeps only the last path component and turns control and reserved characters into '_', so
// "a/b:c.csv" becomes "b_c.csv"; an empty or all-dots result becomes "query_bad.csv".
QString TBadFileCreator::SafeFileName(const QString &name) {
    QString safe = QFileInfo(name).fileName();
    for (QChar &c : safe)
        if (c.unicode() < 0x20 || QStringLiteral("\\/:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    safe = safe.trimmed();
    bool dotsOnly = true;
    for (QChar c : safe)
        dotsOnly = dotsOnly && c == QLatin1Char('.');
    if (dotsOnly)
        return QStringLiteral("query_bad.csv");
    return safe;
}

void TBadFileCreator::SetReader(TDataReader *reader) {
    if (m_opened)
        Close();
    m_reader = reader;
    // A null reader leaves no file name and no columns.
    m_fileName = reader ? reader->BadFileName() : QString();
    m_writer->SetDelimiter(QStringLiteral(","));
    m_writer->SetQuoteChar(QStringLiteral("\""));
    m_writer->SetWriteHeader(false); // database readers never ask for a header line
    m_columnCount = reader ? reader->ColumnCount() : 0;
    QStringList names;
    for (int i = 0; i < m_columnCount; ++i)
        names.append(reader->ColumnName(i));
    m_writer->SetFieldNames(names);
    m_writer->SetSourceFieldNames(names);
}

void TBadFileCreator::StartCreate() {
    // Only resets the row flag; the file itself opens on the first rejected row.
    m_hasRows = false;
}

bool TBadFileCreator::EnsureOpen() {
    if (m_opened)
        return true;
    try {
        m_hasRows = false;
        QString error;
        // An empty or unwritable name moves the file to the documents folder; m_fileName is
        // replaced so Close removes the file actually written.
        if (m_fileName.isEmpty() || !CanWriteFile(m_fileName, &error))
            m_fileName = DocumentsFolder() + SafeFileName(m_fileName);
        m_writer->SetFileName(m_fileName);
        m_writer->BeforeWork();
        m_opened = true;
    } catch (const std::exception &e) {
        logDebug(QStringLiteral("Create bad file error: ") + exceptionMessage(e));
    }
    // On failure the row is dropped and only logged.
    return m_opened;
}

void TBadFileCreator::WriteCurrentRow() {
    if (!m_reader || !EnsureOpen())
        return;
    try {
        m_writer->BeginRecord();
        for (int i = 0; i < m_columnCount; ++i)
            m_writer->SetValue(i, m_reader->RawValue(i));
        m_writer->Write();
        m_hasRows = true;
    } catch (const std::exception &e) {
        logDebug(QStringLiteral("Write bad file error: ") + exceptionMessage(e));
    }
}

void TBadFileCreator::WriteRows(const QList<QVector<QVariant>> &rows) {
    if (rows.isEmpty() || !EnsureOpen())
        return;
    try {
        for (const QVector<QVariant> &row : rows) {
            m_writer->BeginRecord();
            // Values go by position, so a row's own length decides how many columns are set.
            for (int i = 0; i < row.size(); ++i)
                m_writer->SetValue(i, row[i]);
            m_writer->Write();
            m_hasRows = true;
        }
    } catch (const std::exception &e) {
        logDebug(QStringLiteral("Write bad file error: ") + exceptionMessage(e));
    }
}

void TBadFileCreator::Close() {
    if (m_opened) {
        try {
            m_writer->AfterWork();
        } catch (const std::exception &e) {
            logDebug(QStringLiteral("Close bad file error: ") + exceptionMessage(e));
        }
        m_opened = false;
    }
    // m_hasRows is reset on each open, so an item whose file received no row leaves none behind.
    if (!m_hasRows && !m_fileName.isEmpty())
        QFile::remove(m_fileName);
}

} // namespace velmora
