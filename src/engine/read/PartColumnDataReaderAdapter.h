// Owns the column wrapper of one source; a new one replaces (and frees) the previous one.
#pragma once

#include "PartColumnDataReader.h"

#include <memory>

namespace velmora {

class TPartColumnDataReaderAdapter : public TObject {
public:
    // Frees the previous wrapper first; the adapter owns the new one.
    TPartColumnDataReader *NewReader(TDataReader *inner, const QStringList &indexes);
    TPartColumnDataReader *NewReader(TDataReader *inner, const QList<int> &indexes);
    TPartColumnDataReader *Reader() const { return m_reader.get(); }

private:
    std::unique_ptr<TPartColumnDataReader> m_reader;
};

} // namespace velmora
