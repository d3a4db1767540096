/*
 * Keeps each message both as QString and as UTF-8 bytes, so what() can hand out a pointer that
 * lives as long as the exception.
 */
#include "Exception.h"

namespace velmora {

// m_utf8 is built from m_message, which works only because m_message is declared first.
EVelmora::EVelmora(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

QString exceptionMessage(const std::exception &e) {
    if (auto *v = dynamic_cast<const EVelmora *>(&e))
        return v->message();
    return QString::fromUtf8(e.what());
}

} // namespace velmora
