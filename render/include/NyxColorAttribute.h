/*
 * Holds one float colour and offers it through the common attribute operations, so it can be
 * applied, stored and loaded like other state.
 */
#pragma once
// The current GL colour as a state attribute.

#include "NyxColor.h"
#include "NyxStateAttribute.h"

class NyxColorAttribute : public NyxStateAttribute {
public:
    static constexpr std::uint32_t Type() { return 0x2011; }

    NyxColorAttribute() { type_ = Type(); }
    explicit NyxColorAttribute(NyxColor4f const& color) : color_(color) { type_ = Type(); }

    void apply() override;
    // Same class with default white, not color_.
    KbxRef<NyxStateAttribute> cloneType() const override { return new NyxColorAttribute; }
    bool load(NyxObjectIO& stream) override;
    bool save(NyxObjectIO& stream) const override;

    NyxColor4f color_{1, 1, 1, 1};
};
