#pragma once
// The blend function: source and destination factors (GL enums).

#include <cstdint>

#include "NyxStateAttribute.h"

class NyxBlendFunc : public NyxStateAttribute {
public:
    static constexpr std::uint32_t Type() { return 0x80011; }

    // GL_ONE, GL_ZERO: blending that changes nothing.
    NyxBlendFunc();
    NyxBlendFunc(std::uint32_t source, std::uint32_t destination);

    void apply() override;
    KbxRef<NyxStateAttribute> cloneType() const override { return new NyxBlendFunc; }
    bool load(NyxObjectIO& stream) override;
    bool save(NyxObjectIO& stream) const override;

    std::uint32_t source_;
    std::uint32_t destination_;

    // GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, shared by every state that
    // blends by alpha.
    static KbxRef<NyxBlendFunc> alpha_blend_;
};
