/*
 * Default reader behaviours, built only on the reader's virtual members. OpenFirst ignores the row
 * count and opens the whole source.
 */
#include "DataReader.h"

namespace velmora {

QString TDataReader::PositionText() const {
    return QStringLiteral(" Row ") + QString::number(RecNo());
}

QString TDataReader::Describe() const {
    return QStringLiteral("DataReader class ") + ClassName() + QStringLiteral("\r\n Desc: ") +
           SourceDescription();
}

void TDataReader::OpenFirst(int) {
    Open();
}

} // namespace velmora
