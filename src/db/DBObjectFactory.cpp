#include "DBObjectFactory.h"

namespace velmora {

TDBObjectFactory::TDBObjectFactory(QString dbTypeName) : m_dbTypeName(std::move(dbTypeName)) {}

TDBObjectFactory::~TDBObjectFactory() = default;

} // namespace velmora
