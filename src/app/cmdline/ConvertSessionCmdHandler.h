// Runs one session file unattended: loads it, makes its executor and run-log outputer through
// the session object factory, and runs every item.
#pragma once

#include <QString>

namespace velmora {

class TSessionObjectFactory;

class TConvertSessionCmdHandler {
public:
    explicit TConvertSessionCmdHandler(TSessionObjectFactory *factory) : m_factory(factory) {}

    // True when the session ran and every item ended "Success". Load and run failures raise.
    bool Run(const QString &sessionFileName, const QString &logFileName);

private:
    TSessionObjectFactory *m_factory;
};

} // namespace velmora
