// A writer into a table described by a table structure, with the statement creator for it.
#pragma once

#include "DataWriter.h"

#include <memory>

namespace velmora {

class TDBTableStruct;
class TSqlCreator;

class TDBWriter : public TDataWriter {
public:
    TDBWriter();
    ~TDBWriter() override;

    QStringList FieldNames() const override;
    bool NeedInitBySourceTableStruct() const override { return false; }
    bool NeedReadSourceSample() const override;
    void ReadSourceSample(const QList<QStringList> &samples) override;

    // Not owned; the statement creator follows it.
    void SetTableStruct(TDBTableStruct *structure);
    TDBTableStruct *TableStruct() const { return m_tableStruct; }
    TSqlCreator &SqlCreator() const { return *m_sqlCreator; }
    QString WriteMode() const;

protected:
    TDBTableStruct *m_tableStruct = nullptr;
    std::unique_ptr<TSqlCreator> m_sqlCreator;
};

} // namespace velmora
