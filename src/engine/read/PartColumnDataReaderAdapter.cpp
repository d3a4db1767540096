/*
 * Keeps at most one column wrapper. A pointer returned by NewReader becomes invalid after the next
 * NewReader call or when the adapter is destroyed.
 */
#include "PartColumnDataReaderAdapter.h"

namespace velmora {

TPartColumnDataReader *TPartColumnDataReaderAdapter::NewReader(TDataReader *inner,
                                                               const QStringList &indexes) {
    // Freed before the new one is built, so if the constructor throws on a bad index text, the
    // adapter is left with no wrapper.
    m_reader.reset();
    m_reader = std::make_unique<TPartColumnDataReader>(inner, indexes);
    return m_reader.get();
}

TPartColumnDataReader *TPartColumnDataReaderAdapter::NewReader(TDataReader *inner,
                                                               const QList<int> &indexes) {
    m_reader.reset();
    m_reader = std::make_unique<TPartColumnDataReader>(inner, indexes);
    return m_reader.get();
}

} // namespace velmora
