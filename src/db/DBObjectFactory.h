// One side of a conversion (source or destination): its DB type and the connection-side
// objects that live as long as that side.
#pragma once

#include "app/RttiUtil.h"

#include <QString>

namespace velmora {

class TDBObjectFactory : public TObject {
public:
    explicit TDBObjectFactory(QString dbTypeName);
    ~TDBObjectFactory() override;

    virtual QString DBTypeName() const { return m_dbTypeName; }

    // Whether this side is logged on, and its server's version text when it is.
    virtual bool IsConnected() const { return false; }
    virtual QString ServerVersion() const { return QString(); }

private:
    QString m_dbTypeName;
};

} // namespace velmora
