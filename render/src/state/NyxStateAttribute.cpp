#include "NyxStateAttribute.h"

KbxRef<NyxStateAttribute> NyxStateAttribute::create(std::uint32_t) { return nullptr; }
