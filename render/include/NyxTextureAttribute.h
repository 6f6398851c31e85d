#pragma once
// Base of the attributes a texture unit holds (environment, coordinate
// generation, the texture itself). Applying one records it in the unit.

#include <cstdint>

#include "NyxObject.h"

class NyxTextureUnit;

class NyxTextureAttribute : public NyxObject {
public:
    static constexpr std::uint32_t Type() { return 0x21; }

    NyxTextureAttribute() { type_ = Type(); }

    virtual void apply(NyxTextureUnit& unit) = 0;
};
