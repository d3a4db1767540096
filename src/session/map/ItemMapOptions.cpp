/*
 * Base item maps count items through the source set; the many-to-one map also sets the single
 * destination's part flags.
 */
#include "ItemMapOptions.h"

#include "session/dest/DestSetOptions.h"
#include "session/source/SourceSetOptions.h"

namespace velmora {

int TItemMapOptions::ItemCount() const {
    return m_sourceSet ? m_sourceSet->ItemCount() : 0;
}

bool TItemMapOptions::Equals(const TDataConvertModel &other) const {
    SameClass<TItemMapOptions>(other);
    return true;
}

void TNTo1ItemMapOptions::SelectItem(int index) {
    m_sourceSet->SelectItem(index);
    TDestOptions &dest = m_destSet->DestOptions();
    dest.NTo1Part = true;
    dest.NTo1First = index == 0;
    // With 3 items, index 0 is first and index 2 last; one item is both.
    dest.NTo1Last = index + 1 == ItemCount();
}

} // namespace velmora
