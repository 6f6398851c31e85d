#pragma once
// Base of the textures a unit binds. Applying one binds it on the active
// unit and records it there.

#include <cstdint>

#include "NyxTextureAttribute.h"

class NyxTexture : public NyxTextureAttribute {
public:
    static constexpr std::uint32_t Type() { return 0x1021; }

    NyxTexture() { type_ = Type(); }
};
