// The bundle of one item being converted: the session's options for it, and the reader, writer
// and bad-row file that Prepare builds from them.
#pragma once

#include "session/ConvertSession.h"

#include <QStringList>
#include <memory>

namespace velmora {

class TBadFileCreator;
class TDataReader;
class TDataWriter;
class TDBTableStruct;
class TTableStruct;
class TPartColumnDataReader;
class TPartRowDataReader;
class TUniDBReader;

class TConvertItem {
public:
    TConvertItem();
    ~TConvertItem();

    // The options of the item a session's ConfigOne selected.
    void SetSetting(const TConvertItemSetting &setting) { m_setting = setting; }
    const TConvertItemSetting &Setting() const { return m_setting; }

    // Builds the reader (with its column and row-range wrappers) and, unless a many-to-one run
    // goes on with the writer of its first item, the destination structure and writer.
    void Prepare();
    // The reader is open: the bad-row file learns of it, the rows selection and the column
    // counts are checked, and a writer that asks for it gets the source's structure.
    void DoAfterDataReaderOpen();

    bool CanConvertData() const;
    int ErrorsToAllow() const;
    // The flags of a many-to-one run, set by its item map.
    bool ManyToOne() const;
    bool ManyToOneFirst() const;
    bool ManyToOneLast() const;

    TDataReader *DataReader() const { return m_dataReader; }
    TDataWriter *DataWriter() const { return m_writer.get(); }
    TBadFileCreator &BadFileCreator() const { return *m_badFileCreator; }
    TDBTableStruct *DestTableStruct() const { return m_destStruct.get(); }

    // An executor a session asks for instead of the writer's own choice (empty: none).
    void SetRequestedStrategy(const QString &name) { m_requestedStrategy = name; }

private:
    void PrepareReader();
    void PrepareWriter();
    void ApplyRowsSelection();
    // The sample rows as the reader delivers them (selected columns, in order).
    QList<QStringList> ReaderSampleRows() const;
    TTableStruct &SourceTableStruct();

    TConvertItemSetting m_setting;
    std::unique_ptr<TUniDBReader> m_reader;
    std::unique_ptr<TPartColumnDataReader> m_columnReader;
    std::unique_ptr<TPartRowDataReader> m_rowReader;
    TDataReader *m_dataReader = nullptr;
    std::unique_ptr<TDBTableStruct> m_destStruct;
    std::unique_ptr<TTableStruct> m_sourceStruct;
    std::unique_ptr<TDataWriter> m_writer;
    std::unique_ptr<TBadFileCreator> m_badFileCreator;
    QString m_requestedStrategy;
};

} // namespace velmora
