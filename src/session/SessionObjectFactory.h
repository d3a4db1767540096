// Composes the classes of a convert type by name.
#pragma once

#include "app/RttiUtil.h"

namespace velmora {

class TSessionObjectFactory : public TObject {};

class TConvertSessionObjectFactory : public TSessionObjectFactory {};

// The product's factory.
class TTessaroSessionObjectFactory : public TConvertSessionObjectFactory {};

} // namespace velmora
