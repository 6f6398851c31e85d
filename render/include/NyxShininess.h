#pragma once
// The material shininess per face. Not a material colour: its code carries
// no material bit.

#include <cstdint>

#include "NyxStateAttribute.h"

class NyxShininess : public NyxStateAttribute {
public:
    static constexpr std::uint32_t Type() { return 0x40011; }

    NyxShininess() { type_ = Type(); }

    void apply() override;
    KbxRef<NyxStateAttribute> cloneType() const override { return new NyxShininess; }
    bool load(NyxObjectIO& stream) override;
    bool save(NyxObjectIO& stream) const override;

    // The face bits of NyxMaterialAttribute.
    std::uint16_t faces_ = 4;
    float front_ = 0;
    float back_ = 0;
};
