/*
 * A state attribute around one flag, whose constructor stamps its type number into the inherited
 * type_.
 */
#pragma once
// Whether drawing writes the depth buffer.

#include "NyxStateAttribute.h"

class NyxDepthMask : public NyxStateAttribute {
public:
    static constexpr std::uint32_t Type() { return 0x800011; }

    explicit NyxDepthMask(bool flag = true) : flag_(flag) { type_ = Type(); }

    void apply() override;
    // The new object starts with flag_ true, whatever this one holds.
    KbxRef<NyxStateAttribute> cloneType() const override { return new NyxDepthMask; }
    bool load(NyxObjectIO& stream) override;
    bool save(NyxObjectIO& stream) const override;

    bool flag_;
};
