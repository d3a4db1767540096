/*
 * Passes the field list, write mode and source-sample handling on to the table structure when one
 * is set, and gives empty results or does nothing without one; the statement creator built in the
 * constructor is pointed at that same structure.
 */
#include "DBWriter.h"

#include "engine/sql/SqlCreator.h"
#include "engine/struct/TableStruct.h"

namespace velmora {

TDBWriter::TDBWriter() : m_sqlCreator(std::make_unique<TSqlCreator>()) {}
TDBWriter::~TDBWriter() = default;

QStringList TDBWriter::FieldNames() const {
    return m_tableStruct ? m_tableStruct->FieldNames : QStringList();
}

bool TDBWriter::NeedReadSourceSample() const {
    return m_tableStruct && m_tableStruct->NeedReadSourceSample();
}

void TDBWriter::ReadSourceSample(const QList<QStringList> &samples) {
    if (m_tableStruct)
        m_tableStruct->ReadSourceSample(samples);
}

void TDBWriter::SetTableStruct(TDBTableStruct *structure) {
    m_tableStruct = structure;
    // Keeps the statement creator on the same table as the writer, so its statements match
    // FieldNames and WriteMode.
    m_sqlCreator->SetTableStruct(structure);
}

QString TDBWriter::WriteMode() const {
    return m_tableStruct ? m_tableStruct->WriteMode : QString();
}

} // namespace velmora
