// The bad-row file of a convert item: a CSV file (UTF-8 with byte-order mark, every value
// quoted, no header) of the source rows the destination rejected, opened on the first such row
// and deleted again when an item had none. Its failures are logged, never raised: a problem
// with this file never fails a conversion.
#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVector>
#include <memory>

namespace velmora {

class TDataReader;
class TTxtWriter;

class TBadFileCreator {
public:
    TBadFileCreator();
    ~TBadFileCreator();

    // Takes the reader's BadFileName and columns (the reader is not owned). A file still open
    // from an earlier item is closed first.
    void SetReader(TDataReader *reader);
    void StartCreate();
    // The reader's current row (RawValue of each column).
    void WriteCurrentRow();
    // Rows of a rejected batch, each the values of the reader's columns in order (null →
    // empty, bytes → hex text, else the text), written as CSV lines like WriteCurrentRow.
    void WriteRows(const QList<QVector<QVariant>> &rows);
    // Closes the file; deletes it when this item wrote no row.
    void Close();

    bool HasRows() const { return m_hasRows; }
    bool Opened() const { return m_opened; }
    const QString &FileName() const { return m_fileName; }
    TTxtWriter &Writer() { return *m_writer; }

    // name reduced to one file-name component that is safe in any folder.
    static QString SafeFileName(const QString &name);

private:
    bool EnsureOpen();

    QString m_fileName;
    bool m_hasRows = false;
    TDataReader *m_reader = nullptr;
    std::unique_ptr<TTxtWriter> m_writer;
    int m_columnCount = 0;
    bool m_opened = false;
};

} // namespace velmora
