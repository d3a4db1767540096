// Creates the readers, writers and date parsers of one side by composed class name.
#pragma once

#include "app/RttiUtil.h"

#include <QString>

namespace velmora {

class TDBObjectFactory;

class TDBConvertObjectFactory : public TObject {
public:
    explicit TDBConvertObjectFactory(QString dbTypeName) : m_dbTypeName(std::move(dbTypeName)) {}
    const QString &DBTypeName() const { return m_dbTypeName; }

    // The side's DB object factory whose connection readers and writers use; may be null.
    void SetDBObjectFactory(TDBObjectFactory *factory) { m_dbObjectFactory = factory; }
    TDBObjectFactory *DBObjectFactory() const { return m_dbObjectFactory; }

private:
    QString m_dbTypeName;
    TDBObjectFactory *m_dbObjectFactory = nullptr;
};

} // namespace velmora
