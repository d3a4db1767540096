/*
 * Rejects a null inner reader at construction, so every forwarding call can use it without a test.
 * Describe nests the inner reader's description.
 */
#include "FilterDataReader.h"

namespace velmora {

TFilterDataReader::TFilterDataReader(TDataReader *inner) : m_inner(inner) {
    if (!inner)
        throw EVelmora(QStringLiteral("Inner reader is nil"));
}

QString TFilterDataReader::Describe() const {
    return QStringLiteral("FilterDataReader class ") + ClassName() + QStringLiteral("\r\n ") +
           m_inner->Describe();
}

} // namespace velmora
